// The view base of the Backup and Restore tabs: the connection state with its animation, the
// activity text and icon that repeat the footer, the pause button, the login text and the Cleanup
// button with the one cleanup dialog the whole interface may have open.
#pragma once

#include "behavior/KVBridgeRecords.h"
#include "gui/shell/I_KVBackupTab.h"
#include "gui/shell/I_KVShellPanel.h"
#include "gui/widgets/C_KVPanel.h"
#include "selection/C_KVBackupSelection.h"

#include <QList>
#include <QPointer>

class C_KVActivityLabel;
class C_KVAnimatedLabel;
class C_KVBackupCleanupDlg;
class C_KVBackupGUI;
class C_KVBackupSaveRestoPanelBehavior;
class C_KVButton;
class C_KVLabel;
class C_KVPauseButton;

class C_KVBackupSaveRestoPanel : public C_KVPanel, public I_KVShellPanel, public I_KVBackupTab
{
    Q_OBJECT
public:
    C_KVBackupSaveRestoPanel();
    ~C_KVBackupSaveRestoPanel() override;

    // Builds the common widgets; true when every customisation and the connection succeeded.
    bool Init() override;
    using I_KVShellPanel::Init;

    // Nothing before the tab has made its state label.
    void SetStateLabel(e_KVNetworkStatus status) override;
    // Each line too wide for the label is cut alone and ends in "..."; the tooltip then holds it all.
    void SetLoginText(const QString& text) override;
    void SetActivityLabelText(const QString& text) override;
    void SetActivityPrevText() override;
    void SetActivityAnimState(int state) override;
    void SetActivityPrevState() override;
    void SetGUItoPause(bool paused) override;
    void GreyCleanUp(bool grey);
    // Forwarded to the main controller.
    void SetGUIModalMode(bool on);

    bool CleanupOpen() const override { return IsCleaningUp(); }
    static bool IsCleaningUp();

    // Top to bottom: other files, documents, pictures, music, e-mail and contacts.
    const QList<e_KVBackupCategory>& TileOrder() const { return m_tileOrder; }
    C_KVLabel* StateLabel() const { return m_stateLabel; }
    C_KVAnimatedLabel* StateAnimation() const { return m_stateAnimation; }
    C_KVButton* CleanupButton() const { return m_cleanupButton; }
    C_KVPauseButton* PauseButton() const { return m_pause; }
    C_KVActivityLabel* ActivityLabel() const { return m_activity; }
    C_KVAnimatedLabel* ActivityIcon() const { return m_activityIcon; }
    int ActivityAnimState() const { return m_activityState; }
    C_KVLabel* LoginLabel() const { return m_login; }
    C_KVBackupGUI* GUI() const { return m_gui; }

    C_KVBackupSaveRestoPanelBehavior* m_behavior = nullptr;

public slots:
    // Runs the cleanup dialog modally; nothing while one is already open.
    void CleanupClicked() override;

protected:
    // The tab's own Init, after the base's: the state label and its animation, showing "Online".
    void BuildStateWidgets(const QRect& animation, const QRect& label, const QString& fontId);
    void SetGUI(C_KVBackupGUI* gui) { m_gui = gui; }

private:
    void ApplyPauseRule();

    C_KVLabel* m_stateLabel = nullptr;
    C_KVAnimatedLabel* m_stateAnimation = nullptr;
    C_KVButton* m_cleanupButton = nullptr;
    C_KVBackupGUI* m_gui = nullptr;
    C_KVPauseButton* m_pause = nullptr;
    C_KVActivityLabel* m_activity = nullptr;
    C_KVAnimatedLabel* m_activityIcon = nullptr;
    int m_activityState = 0;
    int m_activityPrevState = 0;
    C_KVLabel* m_login = nullptr;
    QList<e_KVBackupCategory> m_tileOrder;

    // The open cleanup dialog of the whole interface; null when none is open.
    static QPointer<C_KVBackupCleanupDlg> s_cleanup;
};
