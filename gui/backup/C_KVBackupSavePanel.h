// The Backup tab's view on the common tab base.
#pragma once

#include "gui/backup/C_KVBackupSaveRestoPanel.h"

class C_KVBackupSavePanel : public C_KVBackupSaveRestoPanel
{
    Q_OBJECT
public:
    C_KVBackupSavePanel();

    bool Init(C_KVBackupGUI* gui) override;
    void ShowStatusWithMaskedCategories(bool show) override;
    void UpdateStatusWithMaskedCategories(float usedPercent, quint64 quota, quint64 free) override;
};
