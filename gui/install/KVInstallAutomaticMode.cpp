#include "gui/install/KVInstallAutomaticMode.h"

#include "core/C_KVLocalConfig.h"
#include "foundation/I_KVCentreAccess.h"
#include "gui/install/KVInstallKit.h"
#include "selection/C_KVBackupSelection.h"

namespace kvinstall {

// The Backup tab keeps these settings through its category mirrors; until it is built here they are
// written where those mirrors save them, so the engine's next selection reads them.
void SetGlobalAutomaticMode(C_KVBackupBehaviorManager*, bool automatic)
{
    I_KVCentreAccess* centre = GetCentreAccess();
    if (!centre)
        return;
    const bool music = Switch("BACKUP_MUSIC_IN_AUTOMATIC");
    const struct {
        int category;
        int automaticMode;
    } table[] = {
        { KVCATEGORY_DOCUMENTS, KVSELECT_AUTOMATIC },
        { KVCATEGORY_PICTURES, KVSELECT_AUTOMATIC },
        { KVCATEGORY_MUSIC, music ? KVSELECT_AUTOMATIC : 0 },
        { KVCATEGORY_MAIL, KVSELECT_MANUAL },
        { KVCATEGORY_FILES, KVSELECT_MANUAL },
    };
    for (const auto& one : table) {
        const QString key = C_KVBackupSelection::GetConfKeyForMode(KVSELECTMODE_BACKUP, one.category);
        centre->SetConfValue(key, QString::number(automatic ? one.automaticMode : 0), KVCONF_LOCAL);
    }
}

} // namespace kvinstall
