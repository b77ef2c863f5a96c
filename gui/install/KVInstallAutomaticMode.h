// The selection mode a wizard leaves the backup categories in once it ends: automatic protects the
// documents and pictures (music when the customisation says so) and lets the user pick mail and
// other files; manual selects nothing.
#pragma once

class C_KVBackupBehaviorManager;

namespace kvinstall {

void SetGlobalAutomaticMode(C_KVBackupBehaviorManager* manager, bool automatic);

} // namespace kvinstall
