/*
 * Carries login requests from the interface to the service workers and their answers back as
 * signals. A request method puts what the answer will need into the pending fields, sends a
 * command and returns; ReceiveCommand later gets the matching answer, maps its code through
 * GetLoginError and emits the result. The pending login and new password are shared by both
 * directions under one mutex, so they must be written before the command is sent. A refusal
 * reported at start-up sets m_relogin, which changes how the next sign-in, its answer and the
 * backup-set list are handled. UserInfo and LoginInfo are the two stored logins kept in step here.
 */
#include "behavior/C_KVPrivateBehaviorLogin.h"

#include "behavior/C_KVPrivateBehaviorAccountInfo.h"
#include "behavior/C_KVPrivateBehaviorManager.h"
#include "behavior/KVBehaviorBus.h"
#include "behavior/KVBridgeConverters.h"
#include "core/command/C_KVCommand.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "engine/KVEngine.h"
#include "foundation/KVCommandID.h"
#include "service/C_KVCookiesManager.h"

#include <QMetaType>

namespace {

// Second parameter of the CMD_ACTION_BACKUP_INIT that OnLogin sends after a successful repeated
// sign-in.
constexpr uint32_t kSignedInAgain = 47;

// Qt needs these types registered by name before a signal carrying them can be queued to a
// receiver in another thread; otherwise that delivery fails at run time.
void RegisterMetaTypes()
{
    qRegisterMetaType<e_KVUser_Type>("e_KVUser_Type");
    qRegisterMetaType<e_KVLoginError>("e_KVLoginError");
    qRegisterMetaType<s_KVLoginInfo>("s_KVLoginInfo");
    qRegisterMetaType<QList<s_KVBackupInfo>>("QList<s_KVBackupInfo>");
}

// Only puts the serialized record into the configuration under the key. Callers finish with
// SaveConf, so that several records can be changed before one save.
void StoreLogin(const char* key, const C_KVDataLoginInfo& login, e_KVConfType kind)
{
    kvbehavior::SetConf(key, login.Serialize(), kind);
}

} // namespace

// The identifiers attached here match the cases of ReceiveCommand; a new answer has to be added in
// both places.
C_KVPrivateBehaviorLogin::C_KVPrivateBehaviorLogin()
{
    kvbehavior::Attach(this,
        { CMD_TOOL_RET_ACCOUNT_LIST, CMD_TOOL_RET_WHEREISMYPASS, CMD_TOOL_START_LOGIN_ERROR, CMD_TOOL_RET_LOGIN,
            CMD_TOOL_RET_CREATEACCOUNT, CMD_TOOL_RET_CHANGEPASSWORD, CMD_TOOL_CONF_CHANGED });
    RegisterMetaTypes();
}

// Detaches in the destructor body, while the members that ReceiveCommand uses still exist.
C_KVPrivateBehaviorLogin::~C_KVPrivateBehaviorLogin()
{
    kvbehavior::Detach(this);
}

// Known codes are mapped first; for one that says nothing specific, the current network status
// decides. Code 1, the starting value in the answer handlers, is not listed: with status 0 or 2 it
// gives KVLOGIN_NO_INTERNET, with 3 KVLOGIN_MAINTENANCE, otherwise KVLOGIN_FAILED. It therefore
// never counts as a success.
e_KVLoginError C_KVPrivateBehaviorLogin::GetLoginError(e_KVNetResult result)
{
    switch (result) {
    case 0:
    case 147:
        return KVLOGIN_OK;
    case 8:
        return KVLOGIN_NO_INTERNET;
    case 15:
        return KVLOGIN_MAINTENANCE;
    case 17:
    case 57:
    case 58:
    case 71:
        return KVLOGIN_FAILED;
    case 59:
        return KVLOGIN_EXISTS;
    case 51:
    case 60:
        return KVLOGIN_EMAIL_USED;
    case 177:
        return KVLOGIN_REFUSED_177;
    default:
        break;
    }
    const int status = kvbehavior::NetworkStatus();
    if (status == 2 || status == 0)
        return KVLOGIN_NO_INTERNET;
    if (status == 3)
        return KVLOGIN_MAINTENANCE;
    return KVLOGIN_FAILED;
}

// Reports the account that AddUser left pending, since only the result code is read from the
// answer.
void C_KVPrivateBehaviorLogin::SetCreateAccountResult(e_KVNetResult result)
{
    s_KVLoginInfo pending;
    {
        // Copies under the lock and emits after releasing it: a directly connected slot may call
        // SetCurrentUser or AddUser, which lock the same non-recursive mutex.
        QMutexLocker locker(&m_mutex);
        pending = m_pending;
    }
    emit Ret_AddUser(GetLoginError(result), pending);
}

// Marks the request with this object's receiver ID. ReceiveCommand compares that ID on
// CMD_TOOL_RET_LOGIN and ignores sign-in answers meant for others.
void C_KVPrivateBehaviorLogin::AskLogin(const I_KVSerialize& login)
{
    C_KVCommand ask(CMD_TOOL_ASK_LOGIN);
    ask.AddParam(&login);
    ask.SetReceiverID(kvbehavior::ReceiverID(this));
    kvbehavior::Send(ask);
}

// Has three outcomes: a repeated sign-in based on the stored record, an immediate failure when
// that record can't be read, or a first sign-in with the given login. The first and last end in
// OnLogin.
void C_KVPrivateBehaviorLogin::SetCurrentUser(s_KVLoginInfo login)
{
    if (m_relogin) {
        // Read separately from the record, because a null StoredLogin alone doesn't tell a missing
        // login from an unreadable one.
        const bool stored = !kvbehavior::Conf("LoginInfo").isEmpty();
        if (std::unique_ptr<C_KVDataLoginInfo> record = kvbehavior::StoredLogin("LoginInfo")) {
            {
                QMutexLocker locker(&m_mutex);
                m_pending = DataLoginToStruct(record.get());
            }
            // Only the login and password are replaced; whatever else the stored record holds goes
            // out with the request.
            record->SetLogin(login.login);
            record->SetPass(login.password);
            AskLogin(*record);
            return;
        }
        if (stored) {
            // An unreadable stored login can never be sent: say so rather than leave the interface waiting.
            kvbehavior::Error(QStringLiteral("C_KVPrivateBehaviorLogin::SetCurrentUser() > unreadable LoginInfo"));
            emit Ret_SetCurrentUser(KVLOGIN_FAILED, login);
            return;
        }
        // Nothing stored to sign in again: a refusal before this one was the wizard's own, and this
        // sign-in is a first one, whose success the wizard's chosen set completes.
        m_relogin = false;
    }
    {
        QMutexLocker locker(&m_mutex);
        m_pending = login;
    }
    const std::unique_ptr<C_KVDataLoginInfo> record(StructToDataLogin(login));
    AskLogin(*record);
}

// Keeps the login pending before sending, for SetCreateAccountResult to hand back with the result.
void C_KVPrivateBehaviorLogin::AddUser(s_KVLoginInfo login)
{
    {
        QMutexLocker locker(&m_mutex);
        m_pending = login;
    }
    // The service workers read login, password and e-mail from the first parameter on: a leading empty
    // text would make them create an account named after the password.
    C_KVCommand create(CMD_TOOL_ASK_CREATEACCOUNT);
    create.AddParam(login.login);
    create.AddParam(login.password);
    create.AddParam(login.email);
    kvbehavior::Send(create);
}

// Answers at once with KVLOGIN_NOT_AVAILABLE; no command is sent.
void C_KVPrivateBehaviorLogin::RemoveUser(s_KVLoginInfo login)
{
    emit Ret_RemoveUser(KVLOGIN_NOT_AVAILABLE, login);
}

void C_KVPrivateBehaviorLogin::AskPassword(QString par_email)
{
    // The workers read the address as the first parameter.
    C_KVCommand ask(CMD_TOOL_ASK_WHEREISMYPASS);
    ask.AddParam(par_email);
    kvbehavior::Send(ask);
}

// An empty old or new password is refused here without asking the service. Otherwise the new one
// is kept until OnChangePassword, which writes it to the stored login only after the service has
// accepted it.
void C_KVPrivateBehaviorLogin::ChangePassword(QString par_oldpsw, QString par_newpsw)
{
    if (par_oldpsw.isEmpty() || par_newpsw.isEmpty()) {
        emit Ret_ChangePassword(KVLOGIN_FAILED);
        return;
    }
    {
        QMutexLocker locker(&m_mutex);
        m_newPassword = par_newpsw;
    }
    C_KVCommand change(CMD_TOOL_ASK_CHANGEPASSWORD);
    change.AddParam(par_oldpsw);
    change.AddParam(par_newpsw);
    kvbehavior::Send(change);
}

void C_KVPrivateBehaviorLogin::ChangeEmail(QString) { }

void C_KVPrivateBehaviorLogin::ChangeEmailConfirm(QString) { }

// Asks nothing while a refused login waits to be signed in again. OnAccountList has the
// counterpart: it drops a failed list answer that arrives in that state.
void C_KVPrivateBehaviorLogin::AskAccountList()
{
    if (m_relogin)
        return;
    C_KVCommand ask(CMD_TOOL_ASK_ACCOUNT_LIST);
    kvbehavior::Send(ask);
}

// Returns false only for a null command; identifiers without a case are ignored and still give
// true.
bool C_KVPrivateBehaviorLogin::ReceiveCommand(I_KVCommand* command)
{
    if (!command)
        return false;
    switch (command->GetCommandID()) {
    case CMD_TOOL_RET_LOGIN:
        // The sign-in answer is the only one filtered by receiver.
        if (command->GetReceiverID() == kvbehavior::ReceiverID(this))
            OnLogin(command);
        break;
    case CMD_TOOL_RET_CREATEACCOUNT: {
        uint16_t result = 1;
        command->GetParam(0, &result);
        SetCreateAccountResult(result);
        break;
    }
    case CMD_TOOL_CONF_CHANGED:
        OnConfChanged(command);
        break;
    case CMD_TOOL_RET_WHEREISMYPASS: {
        uint16_t result = 1;
        command->GetParam(0, &result);
        emit Ret_AskPassword(GetLoginError(result));
        break;
    }
    case CMD_TOOL_RET_CHANGEPASSWORD:
        OnChangePassword(command);
        break;
    case CMD_TOOL_START_LOGIN_ERROR: {
        uint16_t result = 1;
        command->GetParam(0, &result);
        // Only these two refusals call for a repeated sign-in; other start-up errors leave
        // m_relogin as it was.
        if (result == 17 || result == 58)
            m_relogin = true;
        break;
    }
    case CMD_TOOL_RET_ACCOUNT_LIST:
        OnAccountList(command);
        break;
    default:
        break;
    }
    return true;
}

// On success the two kinds of sign-in part: a repeated one restarts the backup initialisation, a
// first one stores UserInfo and turns on the restore choice in the account information. On failure
// nothing is stored and m_relogin stays set, so the next attempt is again a repeated one.
void C_KVPrivateBehaviorLogin::OnLogin(I_KVCommand* command)
{
    uint16_t result = 1;
    command->GetParam(0, &result);
    const e_KVLoginError error = GetLoginError(result);
    const std::unique_ptr<C_KVDataLoginInfo> record = kvbehavior::RecordParam<C_KVDataLoginInfo>(*command, 1);
    if (error == KVLOGIN_OK && m_relogin) {
        C_KVCommand init(CMD_ACTION_BACKUP_INIT);
        // An empty text takes the record's place when there is none, so that kSignedInAgain stays
        // the second parameter.
        if (record)
            init.AddParam(static_cast<const I_KVSerialize*>(record.get()));
        else
            init.AddParam(QString());
        init.AddParam(kSignedInAgain);
        kvbehavior::Send(init);
        m_relogin = false;
    } else if (error == KVLOGIN_OK) {
        if (record) {
            StoreLogin("UserInfo", *record, KVCONF_LOCAL);
            kvbehavior::SaveConf();
        }
        if (auto* manager = dynamic_cast<C_KVPrivateBehaviorManager*>(GetBehaviorManager())) {
            if (C_KVPrivateBehaviorAccountInfo* accountInfo = manager->AccountInfo())
                accountInfo->SetRestore(true);
        }
    }
    s_KVLoginInfo pending;
    {
        QMutexLocker locker(&m_mutex);
        // After a success the record from the answer replaces the login that was asked for, so the
        // interface gets the service's data; after a failure it gets the pending one.
        if (error == KVLOGIN_OK && record)
            m_pending = DataLoginToStruct(record.get());
        pending = m_pending;
    }
    emit Ret_SetCurrentUser(error, pending);
}

void C_KVPrivateBehaviorLogin::OnChangePassword(I_KVCommand* command)
{
    uint32_t result = 1;
    command->GetParam(0, &result);
    const e_KVLoginError error = GetLoginError(static_cast<e_KVNetResult>(result));
    if (error == KVLOGIN_OK) {
        // Updates the stored login with the accepted password, so that a later sign-in from it
        // doesn't use the old one. Without a stored login there is nothing to update.
        if (std::unique_ptr<C_KVDataLoginInfo> stored = kvbehavior::StoredLogin("LoginInfo")) {
            QMutexLocker locker(&m_mutex);
            stored->SetPass(m_newPassword);
            StoreLogin("LoginInfo", *stored, KVCONF_KEEP);
        }
        kvbehavior::SaveConf();
    }
    emit Ret_ChangePassword(error);
}

// Parameters 0 to 5 hold the result and the totals; the set records start at 6, so a count of 2
// reads parameters 6 and 7.
void C_KVPrivateBehaviorLogin::OnAccountList(I_KVCommand* command)
{
    uint16_t result = 1;
    command->GetParam(0, &result);
    // A cancelled request ends without a signal.
    if (result == KVNET_CANCELLED)
        return;
    const e_KVLoginError error = GetLoginError(result);
    if (error != KVLOGIN_OK && m_relogin)
        return;
    uint32_t maximum = 0;
    uint32_t count = 0;
    uint64_t quota = 0;
    uint64_t free = 0;
    bool unlimited = false;
    command->GetParam(1, &maximum);
    command->GetParam(2, &count);
    command->GetParam(3, &quota);
    command->GetParam(4, &free);
    command->GetParam(5, &unlimited);
    QList<s_KVBackupInfo> sets;
    // The second bound keeps a count larger than the command itself from driving the loop. Records
    // that can't be read are skipped, so the list may be shorter than the count.
    for (uint32_t index = 0; index < count && index < command->GetNbParam(); ++index) {
        if (const std::unique_ptr<C_KVDataBackupInfo> set
            = kvbehavior::RecordParam<C_KVDataBackupInfo>(*command, 6 + index))
            sets << BackupInfoToStruct(set.get());
    }
    emit Ret_AskAccountList(error, sets, static_cast<int>(maximum), unlimited, quota, free);
}

void C_KVPrivateBehaviorLogin::OnConfChanged(I_KVCommand* command)
{
    QString key;
    QString value;
    bool found = false;
    QString login;
    // Parameters come as key and value pairs: 0 with 1, 2 with 3. The loop stops at the first
    // incomplete pair, and if the key occurs twice the last value wins.
    for (unsigned index = 0; command->GetParam(index, &key) && command->GetParam(index + 1, &value); index += 2) {
        if (key == QLatin1String("sso_user_login")) {
            login = value;
            found = true;
        }
    }
    if (!found)
        return;
    // Both stored logins are renamed, but the interface is told once, with UserInfo preferred over
    // LoginInfo.
    bool emitted = false;
    if (std::unique_ptr<C_KVDataLoginInfo> user = kvbehavior::StoredLogin("UserInfo")) {
        user->SetLogin(login);
        user->SetEmail(login);
        StoreLogin("UserInfo", *user, KVCONF_KEEP);
        emit Update_CurrentUser(DataLoginToStruct(user.get()));
        emitted = true;
    }
    if (std::unique_ptr<C_KVDataLoginInfo> stored = kvbehavior::StoredLogin("LoginInfo")) {
        stored->SetLogin(login);
        stored->SetEmail(login);
        StoreLogin("LoginInfo", *stored, KVCONF_KEEP);
        if (!emitted)
            emit Update_CurrentUser(DataLoginToStruct(stored.get()));
    }
    kvbehavior::SaveConf();
}

// Gives a newly attached interface its starting login: UserInfo if it is set, else LoginInfo, else
// the browser's cookies.
void C_KVPrivateBehaviorLogin::UIConnected()
{
    const QString log = QStringLiteral("C_KVPrivateBehaviorLogin::UIConnected()");
    const bool noUser = kvbehavior::Conf("UserInfo").isEmpty();
    if (noUser) {
        if (std::unique_ptr<C_KVDataLoginInfo> stored = kvbehavior::StoredLogin("LoginInfo")) {
            emit Update_CurrentUser(DataLoginToStruct(stored.get()));
            kvbehavior::Log(log);
            return;
        }
        // A first start: the sign-in the browser remembers is offered, never stored or logged here.
        const QString domain = kvbehavior::CoreOption("URL_COOKIES_DOMAIN");
        s_KVLoginInfo offered;
        offered.login = C_KVCookiesManager::GetCookie(domain, kvbehavior::CoreOption("COOKIE_NAME"));
        offered.password = C_KVCookiesManager::GetCookie(domain, kvbehavior::CoreOption("COOKIE_PASSWORD"));
        offered.email = C_KVCookiesManager::GetCookie(domain, kvbehavior::CoreOption("COOKIE_EMAIL"));
        // Offered only when all three parts were found.
        if (!offered.login.isEmpty() && !offered.password.isEmpty() && !offered.email.isEmpty())
            emit Update_CurrentUser(offered);
    } else if (std::unique_ptr<C_KVDataLoginInfo> user = kvbehavior::StoredLogin("UserInfo")) {
        emit Update_CurrentUser(DataLoginToStruct(user.get()));
    }
    kvbehavior::Log(log);
}
