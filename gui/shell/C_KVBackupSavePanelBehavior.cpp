#include "gui/shell/C_KVBackupSavePanelBehavior.h"

C_KVBackupSavePanelBehavior::C_KVBackupSavePanelBehavior()
    : C_KVBackupSaveRestoPanelBehavior(KVGUITYPE_SAVE, KVGUISTATE_BACKUP)
{
}

quint64 C_KVBackupSavePanelBehavior::QueueGetPendingSize(int& count) const
{
    // The backup tab reads the upload queue; until it comes nothing is counted as waiting.
    count = 0;
    return 0;
}
