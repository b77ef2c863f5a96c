/*
 * Turns the wizard's requests into calls on the core's login and account behaviours and routes
 * their answers back to the panel. A sign-in runs CheckLogin, Ret_SetCurrentUser, AskAccountList,
 * Ret_AskAccountList, after which the panel shows its list. An ending runs CreateAccount or
 * RestoreAccount, Ret_AddAccount, SetCurrentAccount, Ret_SetCurrentAccount, which picks the next
 * tab. The core's signals also reach this object for requests it did not make, so m_ending and the
 * panel's Busy() decide which successes move the wizard on.
 */
#include "gui/install/C_KVBackupInstallMonoSessionBehavior.h"

#include "behavior/C_KVBehaviorAccountInfo.h"
#include "behavior/C_KVBehaviorLogin.h"
#include "behavior/C_KVBehaviorManager.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/install/C_KVBackupInstallMonoSessionPanel.h"
#include "gui/install/KVInstallAutomaticMode.h"
#include "gui/install/KVInstallKit.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"

C_KVBackupInstallMonoSessionBehavior::C_KVBackupInstallMonoSessionBehavior()
{
    C_KVBehaviorManager* core = GetKVBehaviorManager();
    // Without both behaviours nothing is connected, and no answer will ever reach this object.
    if (!core || !core->GetBehaviorLogin() || !core->GetBehaviorAccountInfo())
        return;
    C_KVBehaviorLogin* login = core->GetBehaviorLogin();
    C_KVBehaviorAccountInfo* account = core->GetBehaviorAccountInfo();
    using Self = C_KVBackupInstallMonoSessionBehavior;
    connect(login, &C_KVBehaviorLogin::Ret_SetCurrentUser, this, &Self::Ret_SetCurrentUser);
    connect(login, &C_KVBehaviorLogin::Ret_AskPassword, this, &Self::Ret_AskPassword);
    connect(login, &C_KVBehaviorLogin::Ret_AskAccountList, this, &Self::Ret_AskAccountList);
    connect(account, &C_KVBehaviorAccountInfo::Ret_SetCurrentAccount, this, &Self::Ret_SetCurrentAccount);
    connect(account, &C_KVBehaviorAccountInfo::Ret_AddAccount, this, &Self::Ret_AddAccount);
    connect(account, &C_KVBehaviorAccountInfo::Ret_UpdateAccount, this, &Self::Ret_UpdateAccount);
}

C_KVBackupInstallMonoSessionPanel* C_KVBackupInstallMonoSessionBehavior::Panel() const
{
    // The cast is unchecked: the attached panel must be the single-session one. A null m_panel
    // stays null, which is why the slots test Panel() first.
    return static_cast<C_KVBackupInstallMonoSessionPanel*>(m_panel);
}

void C_KVBackupInstallMonoSessionBehavior::SetState(E_KVBackupGUIState state)
{
    if (m_panel)
        m_panel->setVisible(state == KVGUISTATE_INSTALL);
}

void C_KVBackupInstallMonoSessionBehavior::CheckLogin(const QString& login, const QString& password)
{
    s_KVLoginInfo info;
    // The wizard signs in with an e-mail address, so the one typed text fills both fields.
    info.login = login;
    info.email = login;
    info.password = password;
    if (C_KVBehaviorManager* core = GetKVBehaviorManager())
        core->GetBehaviorLogin()->SetCurrentUser(info);
}

void C_KVBackupInstallMonoSessionBehavior::AskPassword(const QString& email)
{
    // The answer carries only an error code, so the address is kept here for the message in
    // Ret_AskPassword.
    m_lostEmail = email;
    if (C_KVBehaviorManager* core = GetKVBehaviorManager())
        core->GetBehaviorLogin()->AskPassword(email);
}

void C_KVBackupInstallMonoSessionBehavior::CreateAccount(const s_KVBackupInfo& info, bool automatic)
{
    // Both flags are set before the request, because Ret_AddAccount drops an answer that finds
    // m_ending false, even one that comes before AddAccount returns.
    m_newSet = true;
    m_ending = true;
    // Applied once the set exists (Ret_AddAccount): the engine takes the new set's selection then.
    m_automatic = automatic;
    if (C_KVBehaviorManager* core = GetKVBehaviorManager())
        core->GetBehaviorAccountInfo()->AddAccount(info);
}

void C_KVBackupInstallMonoSessionBehavior::RestoreAccount(const s_KVBackupInfo& info)
{
    m_newSet = false;
    m_ending = true;
    // The set goes in unchanged as both arguments; the answer, in Ret_UpdateAccount, is what
    // carries the take-over on to SetCurrentAccount.
    if (C_KVBehaviorManager* core = GetKVBehaviorManager())
        core->GetBehaviorAccountInfo()->UpdateAccount(info, info);
}

void C_KVBackupInstallMonoSessionBehavior::Ret_SetCurrentUser(e_KVLoginError error, const s_KVLoginInfo&)
{
    if (error != KVLOGIN_OK) {
        if (Panel())
            Panel()->Error(error, KVACCOUNT_OK);
        return;
    }
    // A success that arrives with m_relogin set uses up the flag and leaves the wizard's page as
    // it is.
    if (m_relogin) {
        m_relogin = false;
        return;
    }
    // Only this wizard's own sign-in goes on to the list.
    if (!Panel() || !Panel()->Busy())
        return;
    if (C_KVBehaviorManager* core = GetKVBehaviorManager())
        core->GetBehaviorLogin()->AskAccountList();
}

void C_KVBackupInstallMonoSessionBehavior::Ret_AskAccountList(
    e_KVLoginError error, const QList<s_KVBackupInfo>& sets, int, bool, ulong64, ulong64)
{
    if (!Panel())
        return;
    if (error != KVLOGIN_OK) {
        Panel()->Error(error, KVACCOUNT_OK);
        return;
    }
    // NewAccount only appends, so the old list must go first. The sets must all be in before
    // NextState, which builds the tiles from them.
    Panel()->ClearAccounts();
    for (const s_KVBackupInfo& set : sets)
        Panel()->NewAccount(set);
    Panel()->NextState(KVINSTALLMONO_LIST);
}

void C_KVBackupInstallMonoSessionBehavior::Ret_AddAccount(e_KVAccountError error, s_KVBackupInfo set)
{
    if (!m_ending)
        return;
    if (error != KVACCOUNT_OK) {
        // The ending is called off: a current-set answer that arrives later no longer changes the
        // tab.
        m_ending = false;
        if (Panel())
            Panel()->Error(KVLOGIN_OK, error);
        return;
    }
    // A set taken over keeps its selection mode. m_ending stays true here, since the wizard ends
    // only when SetCurrentAccount is answered.
    if (m_newSet)
        kvinstall::SetGlobalAutomaticMode(m_manager, m_automatic);
    if (C_KVBehaviorManager* core = GetKVBehaviorManager())
        core->GetBehaviorAccountInfo()->SetCurrentAccount(std::move(set), false);
}

void C_KVBackupInstallMonoSessionBehavior::Ret_UpdateAccount(e_KVAccountError error, s_KVBackupInfo set)
{
    // From here a take-over follows the same path as a creation; m_newSet keeps them apart.
    Ret_AddAccount(error, std::move(set));
}

void C_KVBackupInstallMonoSessionBehavior::Ret_SetCurrentAccount(e_KVAccountError error, const s_KVBackupInfo& set)
{
    if (!m_ending)
        return;
    // Cleared on success and failure alike, so one request ends the wizard at most once.
    m_ending = false;
    if (error != KVACCOUNT_OK) {
        if (Panel())
            Panel()->Error(KVLOGIN_OK, error);
        return;
    }
    if (!m_manager)
        return;
    // A new set goes to Backup, and so does a set taken over with 0 files, as it has nothing to
    // restore. One with 120 files goes to Restore, with the notice below.
    if (m_newSet || set.nbFiles == 0) {
        m_manager->SetState(KVGUISTATE_BACKUP);
        return;
    }
    m_manager->SetState(KVGUISTATE_RESTORE);
    const QString days = GetGUICenter() ? GetGUICenter()->GetConf("PurgeNbdays") : QString();
    if (Panel())
        Panel()->Popup(tr("Install_Restore_Else_Delete").replace("%1", days), KVMSGBOX_INFORMATION);
}

void C_KVBackupInstallMonoSessionBehavior::Ret_AskPassword(e_KVLoginError error)
{
    if (!Panel())
        return;
    // The helper chooses text and icon; the lambda only passes them to this panel's popup.
    kvinstall::TellPasswordAnswer([this](const QString& text, e_KVMessageBoxIcon icon) { Panel()->Popup(text, icon); },
        error, m_lostEmail, "C_KVBackupInstallMonoSessionPanel::");
}
