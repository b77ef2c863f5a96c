// The main panel's controller: the tab buttons shown for each interface state, the pause display,
// the account's storage figures kept in the GUI settings, and the footer and header texts the other
// controllers hand on to the panel.
#pragma once

#include "behavior/KVBridgeRecords.h"
#include "gui/shell/C_KVBackupPanelBehavior.h"

#include <QObject>

class C_KVBackupBehaviorManager;
class C_KVBackupMainPanel;

class C_KVBackupMainPanelBehavior : public QObject, public C_KVBackupPanelBehavior
{
    Q_OBJECT
public:
    C_KVBackupMainPanelBehavior();

    void SetState(E_KVBackupGUIState state) override;
    bool Init() override;

    void SetAccountInfo(const s_KVBackupInfo& info);
    void SetLicenseUnlimited(bool unlimited);
    // Runs the insufficient-space check once the account's figures are known.
    void CheckAvailableSpace();
    void LaunchCleanup();
    // The account's figures came from the engine (now or in an earlier session).
    bool FiguresKnown() const { return m_figuresKnown; }
    void SetAppliState(E_KVBackupGUIState state);
    void SetGUIModalMode(bool on);
    void MinimizeGUI();
    void SetFooterLabelText(const QString& text);
    void SetFooterSpeedLabelText(const QString& text);
    void SetAnimState(int state);
    void SetHeaderLoginText(const QString& login, const QString& backupName);
    void MainPanelClose();

    quint64 Used() const { return m_used; }
    quint64 Quota() const { return m_quota; }
    quint64 Free() const { return m_free; }
    bool Unlimited() const { return m_unlimited; }

    C_KVBackupMainPanel* m_panel = nullptr;
    C_KVBackupBehaviorManager* m_manager = nullptr;

private slots:
    void BackupPaused();
    void BackupResumed();

private:
    quint64 m_used = 0;
    quint64 m_quota = 1;
    quint64 m_free = 0;
    bool m_unlimited = false;
    bool m_figuresKnown = false;
};
