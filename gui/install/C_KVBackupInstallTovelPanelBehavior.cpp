/*
 * Takes a user through account creation or sign-in and on to the first tab shown afterwards.
 * CreateAccount asks the service for a new account, and its successful reply issues the same
 * SetCurrentUser request that RestoreAccount sends directly, so both roads meet in
 * Ret_SetCurrentUser. That slot runs the options dialog, raises m_reinstallPending on the shared
 * manager and calls ReinstallEnded, which hands over to the engine. Update_BackupInfo then uses
 * the flag once to choose the tab. m_reinstall remembers across these asynchronous replies which
 * road was taken.
 */
#include "gui/install/C_KVBackupInstallTovelPanelBehavior.h"

#include "behavior/C_KVBehaviorAccountInfo.h"
#include "behavior/C_KVBehaviorLogin.h"
#include "behavior/C_KVBehaviorManager.h"
#include "behavior/C_KVPrivateBehaviorAccountInfo.h"
#include "behavior/C_KVPrivateBehaviorManager.h"
#include "gui/backup/C_KVBackupSavePanelBehavior.h"
#include "gui/install/C_KVBackupInstallTovelPanel.h"
#include "gui/install/C_KVBackupOptionsDlg.h"
#include "gui/install/KVInstallKit.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/shell/C_KVBackupMainPanelBehavior.h"

#include <QLineEdit>

namespace {

// Null covers both a missing manager and a controller of another type, so callers need a single
// test.
C_KVBackupSavePanelBehavior* BackupTab(C_KVBackupBehaviorManager* manager)
{
    return manager ? dynamic_cast<C_KVBackupSavePanelBehavior*>(manager->GetBehaviorByType(KVGUITYPE_SAVE)) : nullptr;
}

C_KVBackupMainPanelBehavior* MainController(C_KVBackupBehaviorManager* manager)
{
    return manager ? dynamic_cast<C_KVBackupMainPanelBehavior*>(manager->GetBehaviorByType(KVGUITYPE_MAIN)) : nullptr;
}

} // namespace

C_KVBackupInstallTovelPanelBehavior::C_KVBackupInstallTovelPanelBehavior() = default;

// The cast is unchecked: m_panel has to be null or this wizard's own panel. Null passes through,
// which is why callers test the result.
C_KVBackupInstallTovelPanel* C_KVBackupInstallTovelPanelBehavior::Panel() const
{
    return static_cast<C_KVBackupInstallTovelPanel*>(m_panel);
}

bool C_KVBackupInstallTovelPanelBehavior::Init()
{
    // A repeated Init must not connect again, or each reply would run its slot twice.
    if (m_connected)
        return true;
    C_KVBehaviorManager* core = GetKVBehaviorManager();
    // Later methods call through these two objects without testing them again, so Init has to
    // succeed before any request is made.
    if (!core || !core->GetBehaviorLogin() || !core->GetBehaviorAccountInfo())
        return false;
    using Self = C_KVBackupInstallTovelPanelBehavior;
    // The &= form does not short-circuit: all three connections are attempted even after one
    // fails, and the result is true only when all hold.
    bool ok = bool(connect(
        core->GetBehaviorAccountInfo(), &C_KVBehaviorAccountInfo::Update_BackupInfo, this, &Self::Update_BackupInfo));
    ok &= bool(
        connect(core->GetBehaviorLogin(), &C_KVBehaviorLogin::Ret_SetCurrentUser, this, &Self::Ret_SetCurrentUser));
    ok &= bool(connect(core->GetBehaviorLogin(), &C_KVBehaviorLogin::Ret_AddUser, this, &Self::Ret_AddUser));
    m_connected = ok;
    return ok;
}

void C_KVBackupInstallTovelPanelBehavior::SetState(E_KVBackupGUIState state)
{
    if (!Panel())
        return;
    Panel()->setVisible(state == KVGUISTATE_INSTALL);
    Panel()->SetPanelEnabled(state == KVGUISTATE_INSTALL);
}

// Clears m_reinstall now because it is read only after the sign-in has ended. Automatic mode goes
// off as well; the options dialog shown later sets it from the user's choice.
void C_KVBackupInstallTovelPanelBehavior::CreateAccount(
    const QString& login, const QString& password, const QString& email)
{
    m_reinstall = false;
    if (C_KVBackupSavePanelBehavior* tab = BackupTab(m_manager))
        tab->SetGlobalAutomaticMode(false);
    s_KVLoginInfo record;
    record.login = login;
    record.password = password;
    record.email = email;
    if (C_KVBehaviorManager* core = GetKVBehaviorManager())
        core->GetBehaviorLogin()->AddUser(record);
}

// True means only that the request was sent; success or refusal arrives later in
// Ret_SetCurrentUser. The road and the automatic mode are already changed when an empty field
// makes it return false.
bool C_KVBackupInstallTovelPanelBehavior::RestoreAccount()
{
    m_reinstall = true;
    if (C_KVBackupSavePanelBehavior* tab = BackupTab(m_manager))
        tab->SetGlobalAutomaticMode(false);
    if (!Panel())
        return false;
    s_KVLoginInfo record;
    record.login = Panel()->LoginField()->text();
    record.password = Panel()->PasswordField()->text();
    const bool domain = kvinstall::Switch("SHOW_DOMAIN");
    // The domain counts only under SHOW_DOMAIN. With the switch on and login and password filled,
    // an empty or absent domain field still stops the request; with it off, the same two values
    // are sent.
    if (domain && Panel()->DomainField())
        record.domain = Panel()->DomainField()->text();
    if (record.login.isEmpty() || record.password.isEmpty() || (domain && record.domain.isEmpty()))
        return false;
    C_KVBehaviorManager* core = GetKVBehaviorManager();
    if (!core)
        return false;
    core->GetBehaviorLogin()->SetCurrentUser(record);
    return true;
}

// Success leaves the page alone, since the wizard is still busy: the new account is signed in at
// once with the record the reply carried. Only a failure shows its error and gives the page back
// for another try.
void C_KVBackupInstallTovelPanelBehavior::Ret_AddUser(e_KVLoginError error, s_KVLoginInfo login)
{
    if (error == KVLOGIN_OK) {
        if (C_KVBehaviorManager* core = GetKVBehaviorManager())
            core->GetBehaviorLogin()->SetCurrentUser(std::move(login));
        return;
    }
    if (!Panel())
        return;
    Panel()->LoginError(error);
    Panel()->SetPanelEnabled(true);
}

void C_KVBackupInstallTovelPanelBehavior::Ret_SetCurrentUser(e_KVLoginError error, const s_KVLoginInfo&)
{
    if (error != KVLOGIN_OK) {
        if (Panel()) {
            Panel()->LoginError(error);
            Panel()->setEnabled(true);
            Panel()->SetPanelEnabled(true);
        }
        return;
    }
    // The shell's own re-login dialog signed in again: the account and its set stay as they were.
    if (m_relogin) {
        // Good for one sign-in: left set, it would make the next one skip the options and the tab
        // switch. A refused sign-in returns earlier and leaves the flag as it is.
        m_relogin = false;
        return;
    }
    C_KVBackupGUI* gui = m_manager ? m_manager->GetMainWindow() : nullptr;
    C_KVBackupMainPanelBehavior* main = MainController(m_manager);
    if (gui)
        gui->SetGUIModalMode(true);
    if (main)
        main->SetGUIModalMode(true);
    {
        // exec() runs its own event loop, so other slots may be called while the dialog is open.
        // m_reinstallPending is still down then, so a set announced meanwhile switches no tab. The
        // inner scope destroys the dialog before modal mode is lifted.
        C_KVBackupOptionsDlg options(nullptr, gui);
        options.setModal(true);
        options.exec();
    }
    if (main)
        main->SetGUIModalMode(false);
    if (gui)
        gui->SetGUIModalMode(false);
    if (C_KVBackupSavePanelBehavior* tab = BackupTab(m_manager))
        tab->SetAutomaticSelection(false);
    if (main) {
        main->SetFooterLabelText(QString());
        // Raised before ReinstallEnded, so that a set announced from within SetCurrentAccount
        // already finds it.
        if (m_manager)
            m_manager->m_reinstallPending = true;
    }
    ReinstallEnded();
}

void C_KVBackupInstallTovelPanelBehavior::ReinstallEnded()
{
    kvinstall::Log(QStringLiteral("End of the reinstall"));
    C_KVBehaviorManager* core = GetKVBehaviorManager();
    if (!core)
        return;
    // Every sign-in marks the set as taken up again, which holds the first backup back for ten
    // minutes; an account made a moment ago has nothing to take up, so its first backup starts now.
    if (!m_reinstall)
        if (auto* manager = dynamic_cast<C_KVPrivateBehaviorManager*>(core))
            if (C_KVPrivateBehaviorAccountInfo* account = manager->AccountInfo())
                account->SetRestore(false);
    // Comes after SetRestore(false), so a new account's mark is already cleared when the set is
    // made current.
    core->GetBehaviorAccountInfo()->SetCurrentAccount(s_KVBackupInfo(), false);
}

void C_KVBackupInstallTovelPanelBehavior::Update_BackupInfo(const s_KVBackupInfo& info)
{
    C_KVBackupMainPanelBehavior* main = MainController(m_manager);
    // Only the end of this wizard switches tabs: a set announced before the sign-in ended (the
    // account's figures at start, another wizard's set) leaves the wizard where it is.
    if (!main || !m_manager || !m_manager->m_reinstallPending)
        return;
    // Lowered before the switch, so later updates of the figures do not pull the user to another
    // tab.
    m_manager->m_reinstallPending = false;
    // With the switch off, a reinstalled account holding 12 files opens on Restore and one holding
    // 0 on Backup. A new account goes to Backup whatever the count.
    const bool restore = !kvinstall::Switch("REINSTALL_DONT_SWITCH_TO_RESTORE") && m_reinstall && info.nbFiles != 0;
    main->SetAppliState(restore ? KVGUISTATE_RESTORE : KVGUISTATE_BACKUP);
}
