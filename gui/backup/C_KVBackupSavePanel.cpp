#include "gui/backup/C_KVBackupSavePanel.h"

C_KVBackupSavePanel::C_KVBackupSavePanel()
{
    setObjectName(QStringLiteral("IDPANEL_SAVE"));
}

bool C_KVBackupSavePanel::Init(C_KVBackupGUI* gui)
{
    const bool ok = C_KVBackupSaveRestoPanel::Init();
    SetGUI(gui);
    BuildStateWidgets(QRect(5, 8, 245, 30), QRect(24, 5, 245, 30), QStringLiteral("IDFONT_KVFONT_SECURIZEDELTFONT"));
    return ok;
}

void C_KVBackupSavePanel::ShowStatusWithMaskedCategories(bool show)
{
    Q_UNUSED(show);
}

void C_KVBackupSavePanel::UpdateStatusWithMaskedCategories(float usedPercent, quint64 quota, quint64 free)
{
    Q_UNUSED(usedPercent);
    Q_UNUSED(quota);
    Q_UNUSED(free);
}
