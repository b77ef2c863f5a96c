/*
 * Drives the sign-in as a chain of requests and answers, with m_step naming the answer awaited.
 * SignIn leads to two parallel questions, this computer's identity and the account's sets;
 * ChooseSet waits for both, then selects a matching set or has one created and selects that. A
 * refusal at any step goes through Refused, which returns to IDLE and unlocks the page. Answers
 * that do not fit the current step are dropped, since the slots hear every emission of the shared
 * behaviours.
 */
#include "gui/shell/C_KVBackupInstallMultiBehavior.h"

#include "behavior/C_KVBehaviorAccountInfo.h"
#include "behavior/C_KVBehaviorLogin.h"
#include "behavior/C_KVBehaviorManager.h"
#include "core/C_KVLocalConfig.h"
#include "foundation/I_KVCentreAccess.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/shell/C_KVBackupInstallMultiPanel.h"
#include "selection/C_KVBackupSelection.h"

#include <QSysInfo>

namespace {

// Turns a login error into the page's text. An error without a case shows its number, so a value
// of 42 reads "The sign-in failed (42)."
QString LoginRefusal(e_KVLoginError error)
{
    switch (error) {
    case KVLOGIN_FAILED:
        return QObject::tr("Your e-mail or password is incorrect.");
    case KVLOGIN_NO_INTERNET:
        return QObject::tr("No Internet connection.");
    case KVLOGIN_MAINTENANCE:
        return QObject::tr("The service is under maintenance. Please try again later.");
    case KVLOGIN_REFUSED_177:
        return QObject::tr("This account cannot be used with this application.");
    default:
        return QObject::tr("The sign-in failed (%1).").arg(int(error));
    }
}

// Serves both the creation and the selection of a set; errors without a case show their number.
QString AccountRefusal(e_KVAccountError error)
{
    switch (error) {
    case KVACCOUNT_NAME_EXISTS:
        return QObject::tr("A backup of that name exists already.");
    case KVACCOUNT_NO_INTERNET:
        return QObject::tr("No Internet connection.");
    case KVACCOUNT_MAINTENANCE:
        return QObject::tr("The service is under maintenance. Please try again later.");
    default:
        return QObject::tr("The backup of this computer could not be set up (%1).").arg(int(error));
    }
}

} // namespace

C_KVBackupInstallMultiBehavior::C_KVBackupInstallMultiBehavior() = default;

C_KVBackupInstallMultiPanel* C_KVBackupInstallMultiBehavior::Panel() const
{
    // An unchecked cast: the panel attached to this controller must be a
    // C_KVBackupInstallMultiPanel, or null.
    return static_cast<C_KVBackupInstallMultiPanel*>(m_panel);
}

bool C_KVBackupInstallMultiBehavior::Init()
{
    C_KVBehaviorManager* core = GetKVBehaviorManager();
    // Without a manager nothing is connected, yet Init still succeeds.
    if (!core)
        return true;
    C_KVBehaviorLogin* login = core->GetBehaviorLogin();
    C_KVBehaviorAccountInfo* account = core->GetBehaviorAccountInfo();
    connect(login, &C_KVBehaviorLogin::Ret_SetCurrentUser, this, &C_KVBackupInstallMultiBehavior::Ret_SetCurrentUser);
    connect(login, &C_KVBehaviorLogin::Ret_AskAccountList, this, &C_KVBackupInstallMultiBehavior::Ret_AskAccountList);
    connect(account, &C_KVBehaviorAccountInfo::Ret_AskThisComputerInfo, this,
        &C_KVBackupInstallMultiBehavior::Ret_AskThisComputerInfo);
    connect(account, &C_KVBehaviorAccountInfo::Ret_AddAccount, this, &C_KVBackupInstallMultiBehavior::Ret_AddAccount);
    connect(account, &C_KVBehaviorAccountInfo::Ret_SetCurrentAccount, this,
        &C_KVBackupInstallMultiBehavior::Ret_SetCurrentAccount);
    return true;
}

void C_KVBackupInstallMultiBehavior::SignIn(const QString& email, const QString& password)
{
    C_KVBehaviorManager* core = GetKVBehaviorManager();
    // One sign-in at a time: a call made while another is under way is ignored.
    if (!core || m_step != IDLE)
        return;
    // Set before the request goes out, because an answer delivered during the call would otherwise
    // find IDLE and be dropped.
    m_step = SIGNING_IN;
    // Forgets the previous attempt, so ChooseSet cannot pair a new answer with an old account's
    // sets.
    m_haveComputer = false;
    m_haveList = false;
    m_sets.clear();
    if (Panel()) {
        Panel()->SetBusy(true);
        Panel()->SetMessage(tr("Signing in..."));
    }
    s_KVLoginInfo info;
    info.login = email;
    info.email = email;
    info.password = password;
    core->GetBehaviorLogin()->SetCurrentUser(info);
}

void C_KVBackupInstallMultiBehavior::Refused(const QString& text)
{
    // Back to IDLE even without a panel, otherwise SignIn would ignore every later attempt. An
    // empty text clears the message line.
    m_step = IDLE;
    if (!Panel())
        return;
    Panel()->SetBusy(false);
    Panel()->SetMessage(text);
}

void C_KVBackupInstallMultiBehavior::Ret_SetCurrentUser(e_KVLoginError error, s_KVLoginInfo)
{
    // Tested before the step, so the flag is used up by exactly one answer even when this page is
    // idle.
    if (m_relogin) {
        // The answer to the manager's log-in dialog, not to this page.
        m_relogin = false;
        return;
    }
    if (m_step != SIGNING_IN)
        return;
    if (error != KVLOGIN_OK) {
        Refused(LoginRefusal(error));
        return;
    }
    C_KVBehaviorManager* core = GetKVBehaviorManager();
    if (!core) {
        Refused(QString());
        return;
    }
    // The step changes before both questions are asked; their answers may come in either order,
    // and the second one lets ChooseSet act.
    m_step = LISTING;
    if (Panel())
        Panel()->SetMessage(tr("Looking for the backup of this computer..."));
    core->GetBehaviorAccountInfo()->AskThisComputerInfo();
    core->GetBehaviorLogin()->AskAccountList();
}

void C_KVBackupInstallMultiBehavior::Ret_AskThisComputerInfo(s_computerInfo computer)
{
    // Stored at any step; ChooseSet itself checks whether the time has come.
    m_computer = computer;
    m_haveComputer = true;
    ChooseSet();
}

void C_KVBackupInstallMultiBehavior::Ret_AskAccountList(
    e_KVLoginError error, QList<s_KVBackupInfo> sets, int, bool, ulong64, ulong64)
{
    if (m_step != LISTING)
        return;
    if (error != KVLOGIN_OK) {
        Refused(LoginRefusal(error));
        return;
    }
    m_sets = sets;
    m_haveList = true;
    ChooseSet();
}

// Called after each of the two answers and does nothing until both are in. With machine ID "A1"
// and sets of "B2" and "A1", the second set is taken over; with "B2" alone, a new set is created.
void C_KVBackupInstallMultiBehavior::ChooseSet()
{
    C_KVBehaviorManager* core = GetKVBehaviorManager();
    if (m_step != LISTING || !m_haveComputer || !m_haveList || !core)
        return;
    for (const s_KVBackupInfo& set : m_sets) {
        // An empty machine ID matches nothing, otherwise it would take over any set that has no ID
        // either. If several sets match, the first wins.
        if (!m_computer.machineID.isEmpty() && set.computer.machineID == m_computer.machineID) {
            m_step = CHOOSING;
            // Done before the set becomes current, so the categories are already in the
            // configuration by then.
            SelectDefaultCategories();
            core->GetBehaviorAccountInfo()->SetCurrentAccount(set);
            return;
        }
    }
    s_KVBackupInfo created;
    // The name falls back from the reported computer name to the system's host name, then to a
    // fixed text, so it is not left empty.
    created.name = m_computer.computerName.isEmpty() ? QSysInfo::machineHostName() : m_computer.computerName;
    if (created.name.isEmpty())
        created.name = tr("My computer");
    created.computer = m_computer;
    // Leaving LISTING closes the gate above: a repeated answer can no longer create a second set.
    m_step = CREATING;
    if (Panel())
        Panel()->SetMessage(tr("Creating the backup of this computer..."));
    core->GetBehaviorAccountInfo()->AddAccount(created);
}

void C_KVBackupInstallMultiBehavior::Ret_AddAccount(e_KVAccountError error, s_KVBackupInfo set)
{
    C_KVBehaviorManager* core = GetKVBehaviorManager();
    if (m_step != CREATING)
        return;
    if (error != KVACCOUNT_OK || !core) {
        Refused(AccountRefusal(error));
        return;
    }
    m_step = CHOOSING;
    SelectDefaultCategories();
    // Selects the set that came back with the answer, not the one that was sent.
    core->GetBehaviorAccountInfo()->SetCurrentAccount(set);
}

void C_KVBackupInstallMultiBehavior::Ret_SetCurrentAccount(e_KVAccountError error, s_KVBackupInfo)
{
    if (m_step != CHOOSING)
        return;
    if (error != KVACCOUNT_OK) {
        Refused(AccountRefusal(error));
        return;
    }
    // The chain ends here, and the controller accepts a new SignIn.
    m_step = IDLE;
    if (Panel()) {
        Panel()->SetBusy(false);
        Panel()->SetMessage(tr("Signed in: the backup starts."));
    }
}

// A new backup protects the user's documents, pictures, music and videos automatically; a choice
// the user made already stays.
void C_KVBackupInstallMultiBehavior::SelectDefaultCategories()
{
    I_KVCentreAccess* centre = GetCentreAccess();
    if (!centre)
        return;
    for (const int category : { KVCATEGORY_DOCUMENTS, KVCATEGORY_PICTURES, KVCATEGORY_MUSIC, KVCATEGORY_VIDEOS }) {
        const QString key = C_KVBackupSelection::GetConfKeyForMode(KVSELECTMODE_BACKUP, category);
        // Only keys without a value are written: if documents already has one, just pictures,
        // music and videos become automatic.
        if (centre->GetConfValue(key).isEmpty())
            centre->SetConfValue(key, QString::number(KVSELECT_AUTOMATIC), KVCONF_LOCAL);
    }
}
