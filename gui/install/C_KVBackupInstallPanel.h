// The base of the three install wizards' panels: the start-message line with its text for each
// engine start result, and the one-shot retry while the service merges or unmerges the account.
#pragma once

#include "behavior/KVBridgeRecords.h"
#include "gui/shell/I_KVShellPanel.h"
#include "gui/widgets/C_KVMessageBox.h"
#include "gui/widgets/C_KVPanel.h"

class C_KVBackupGUI;
class C_KVBackupInstallPanelBehavior;
class C_KVLabel;
class QTimer;

class C_KVBackupInstallPanel : public C_KVPanel, public I_KVShellPanel
{
    Q_OBJECT
public:
    static constexpr int kRetryMs = 30000;

    C_KVBackupInstallPanel();

    bool Init(C_KVBackupGUI* gui) override = 0;
    void LoadPanelConfig() override { }
    virtual void SetInitState(e_KVStart start) = 0;
    virtual void SetPanelEnabled(bool enabled) = 0;
    virtual void Popup(const QString& text, e_KVMessageBoxIcon icon) = 0;
    virtual void RetryLogin() = 0;

    void SetInstallMessageError(e_KVStart start);

    C_KVLabel* MessageLine() const { return m_messageLine; }
    QTimer* RetryTimer() const { return m_retryTimer; }
    e_KVStart StartReason() const { return m_startReason; }

    C_KVBackupGUI* m_gui = nullptr;
    C_KVLabel* m_messageLine = nullptr;
    C_KVBackupInstallPanelBehavior* m_behavior = nullptr;

public slots:
    void RetryLoginOnError();

protected:
    e_KVStart m_startReason = KVSTART_OK;
    QTimer* m_retryTimer = nullptr;
};
