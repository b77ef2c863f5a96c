// Installs what the mail sources give the selection model (the mail-client detector). Called once at
// start-up.
#pragma once

// False (with an error line) when a part was installed already.
bool KVInstallMailSources();
