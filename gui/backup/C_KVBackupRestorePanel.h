// The Restore tab's view on the common tab base, as far as the other tabs need it: its two restore
// buttons, which the cleanup dialog disables while it runs.
#pragma once

#include "gui/backup/C_KVBackupSaveRestoPanel.h"
#include "gui/shell/I_KVRestorePopup.h"

class C_KVBackupRestorePanel : public C_KVBackupSaveRestoPanel, public I_KVRestorePopup
{
    Q_OBJECT
public:
    C_KVBackupRestorePanel();

    bool Init(C_KVBackupGUI* gui) override;
    void ShowStatusWithMaskedCategories(bool show) override;
    void UpdateStatusWithMaskedCategories(float usedPercent, quint64 quota, quint64 free) override;
    void PopupShow() override { }
    void PopupHide() override { }

    void SetRestoreAllButtonEnabled(bool enabled) { m_restoreAllEnabled = enabled; }
    void SetRestoreButtonEnabled(bool enabled) { m_restoreEnabled = enabled; }
    bool IsRestoreAllButtonEnabled() const { return m_restoreAllEnabled; }
    bool IsRestoreButtonEnabled() const { return m_restoreEnabled; }

private:
    bool m_restoreAllEnabled = true;
    bool m_restoreEnabled = true;
};
