#include "gui/backup/C_KVBackupRestorePanel.h"

C_KVBackupRestorePanel::C_KVBackupRestorePanel()
{
    setObjectName(QStringLiteral("IDPANEL_RESTORE"));
}

bool C_KVBackupRestorePanel::Init(C_KVBackupGUI* gui)
{
    const bool ok = C_KVBackupSaveRestoPanel::Init();
    SetGUI(gui);
    BuildStateWidgets(QRect(5, 8, 245, 30), QRect(24, 5, 245, 30), QStringLiteral("IDFONT_KVFONT_SECURIZEDELTFONT"));
    return ok;
}

void C_KVBackupRestorePanel::ShowStatusWithMaskedCategories(bool show)
{
    Q_UNUSED(show);
}

void C_KVBackupRestorePanel::UpdateStatusWithMaskedCategories(float usedPercent, quint64 quota, quint64 free)
{
    Q_UNUSED(usedPercent);
    Q_UNUSED(quota);
    Q_UNUSED(free);
}
