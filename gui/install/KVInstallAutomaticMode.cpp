#include "gui/install/KVInstallAutomaticMode.h"

#include "core/C_KVLocalConfig.h"
#include "foundation/I_KVCentreAccess.h"
#include "gui/install/KVInstallKit.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/C_KVBackupPanelBehavior.h"
#include "selection/C_KVBackupSelection.h"

#include <QMetaObject>
#include <QObject>

namespace kvinstall {

// The Backup tab's controller sets them through its category mirrors, so that its tiles show them;
// without that tab they are written where those mirrors save them, for the engine's next selection.
void SetGlobalAutomaticMode(C_KVBackupBehaviorManager* manager, bool automatic)
{
    auto* save = manager ? dynamic_cast<QObject*>(manager->GetBehaviorByType(KVGUITYPE_SAVE)) : nullptr;
    if (save && save->metaObject()->indexOfMethod("SetGlobalAutomaticMode(bool)") >= 0
        && QMetaObject::invokeMethod(save, "SetGlobalAutomaticMode", Q_ARG(bool, automatic)))
        return;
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
