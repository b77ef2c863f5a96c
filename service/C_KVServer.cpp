/*
 * Sends requests to the remote service over HTTP, turns the replies into e_KVNetResult codes and
 * keeps the program's sign-in. Requests take one of two routes: Req_Http posts numbered form
 * fields through Post, while the command methods build one request text that PostFLU and
 * RequestFLU send in a single field. Both routes use a C_KVNet opened for the request and finish
 * in AfterLostSession, which may sign in again through Req_LOGIN and repeat the request once. The
 * stored login record, the crypt key and the session versions are static and so shared by all
 * instances, with a mutex for each. Session versions decide the format of several commands, so
 * they have to be set before those commands run.
 */
#include "service/C_KVServer.h"

#include "core/command/C_KVCommand.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "foundation/C_IDDravonix.h"
#include "foundation/C_KVFLU.h"
#include "foundation/I_KVCentreAccess.h"
#include "foundation/I_KVCommandReceive.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVMachineID.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"
#include "service/C_KVDeepwynRequest.h"
#include "service/C_KVDeepwynResult.h"
#include "service/C_KVInternetCheckConnexion.h"
#include "service/C_KVNet.h"
#include "service/I_KVExternalLogin.h"
#include "service/I_KVUploadSource.h"
#include "service/KVServiceAccess.h"

#include <QDateTime>
#include <QFile>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>

#include <cstring>
#include <limits>
#include <memory>

// Guards m_sessionVersions, which requests on different threads read while a version may be set.
QMutex C_KVServer::m_versionLock;
QMap<QString, int> C_KVServer::m_sessionVersions;
// Copy of the "default" entry of the map above, written together with it under the same lock.
std::atomic<int> C_KVServer::m_sessionVersion { 0 };
// Number of repeats Retry allows after a busy answer, not counting the first send.
std::atomic<short> C_KVServer::m_maxRetry { C_KVServer::kDefaultMaxRetry };
// While this is true, Retry waits as long as the service asked; the maxWait its caller passes
// counts once this is false.
std::atomic<bool> C_KVServer::m_retry { true };
// Held for the whole of a sign-in, network requests included. Where m_backupInfoLock is needed as
// well, this one is taken first; the opposite order could deadlock two threads.
QMutex C_KVServer::m_loginMutex;
QMutex C_KVServer::m_backupInfoLock;
// Owned copy of the login record of the last stored sign-in, null when there is none. Read,
// replace or delete it under m_backupInfoLock, and hand out copies instead of this pointer.
C_KVDataLoginInfo* C_KVServer::m_backupInfo = nullptr;
// When set, Req_LOGIN goes through this object instead of the SSO or the normal sign-in. It is not
// deleted here, so whoever sets it has to keep it alive while sign-ins can run.
std::atomic<I_KVExternalLogin*> C_KVServer::m_externalLogin { nullptr };
std::atomic<bool> C_KVServer::m_autoLogin { false };
// Holds a usable key only while m_keyHeld is true; otherwise the zero bytes mean nothing.
unsigned char C_KVServer::m_key[16] = {};
std::atomic<bool> C_KVServer::m_keyHeld { false };
// Counts key requests for the current account. The value 5 closes the fetch, whether it was
// reached by five failures or set after a success.
std::atomic<int> C_KVServer::m_NbGetCryptKeyRetry { 0 };

namespace {
constexpr unsigned long kTopicNetwork = 128;
constexpr unsigned long kTopicError = 2048;
// What of a reply kept in memory is read for a service error.
constexpr int kBodyHead = 1024;
constexpr unsigned char kIdentityApp = 5;
// Used when no session version is known, that is when GetSessionVersion gives 0.
constexpr int kDefaultIdentityVersion = 3;

constexpr const char* kMask = "****";
constexpr const char* kDateFormat = "yyyy-MM-dd hh:mm:ss";

// Set while this thread holds the sign-in lock: its own requests never start a re-login, which
// would wait for that lock forever.
thread_local int t_signingIn = 0;

// The count belongs to the calling thread. A request on another thread still gets false during
// this sign-in, so it may go on to Req_LOGIN and wait there for its turn.
bool IsSigningIn()
{
    return t_signingIn > 0;
}

// The key buffer is written by one request and read by every transfer.
QMutex g_keyLock;

// The line is written as it comes, so a password has to be masked before it gets here. The
// caller's text is built even when the report level then drops it.
void Trace(const QString& line)
{
    if (KVReportLevel() > KVREPORT_FULL_ERROR)
        KVReport(QLatin1Char(' ') + line, KVREPORT_SECONDARY, kTopicNetwork, 1);
}

void Error(const QString& text)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, kTopicError);
}

void SendNotice(uint32_t id, int16_t value)
{
    C_KVCommand command(id);
    command.AddParam(value);
    SendServiceCommand(&command);
}

// Gives an empty string for a null record, a record without a backup set and a set without a name
// alike, so callers need one isEmpty() test for the three cases.
QString BackupName(const C_KVDataLoginInfo* record)
{
    const C_KVDataBackupInfo* set = record ? record->GetBackupInfo() : nullptr;
    return set ? set->m_name : QString();
}

// A plain request record, each parameter a key of its own; with masked set, every password value
// reads "****" (the text for the log).
QString PlainRequest(const QString& command, const QList<QPair<QString, QString>>& params, bool masked)
{
    C_KVFLU record;
    record.SetCommand(command);
    for (const auto& param : params) {
        // The test looks for "password" anywhere in the key, in lower case, so "old_password"
        // would be masked too. An empty value stays empty, which lets the log show that no
        // password was given.
        const bool secret = masked && param.first.contains(QLatin1String("password")) && !param.second.isEmpty();
        record.AddParam(param.first, secret ? QString::fromLatin1(kMask) : param.second);
    }
    return record.GetFLUString();
}

// An empty text counts as not hexadecimal. Req_GETCRYPTKEY depends on this check because
// toULongLong returns 0 for bad text, and that 0 would pass for key bytes.
bool IsHexText(const QString& text)
{
    for (const QChar c : text)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
                || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    return !text.isEmpty();
}

// Works on its own copy of the value, so the caller's list keeps its backslashes.
QString Slashed(QString value)
{
    return value.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// Turns the first four bytes of the identity buffer into one character each. The version is
// narrowed to a byte first, so 260 would go out as 4.
QString IdentityText(int version)
{
    const C_IDDravonix identity(kIdentityApp, static_cast<unsigned char>(version));
    QString text;
    for (int i = 0; i < 4; ++i)
        text.append(QChar(identity.GetBuffer()[i]));
    return text;
}
} // namespace

C_KVServer::C_KVServer()
{
    if (KVReportLevel() > KVREPORT_SECONDARY)
        KVReport(QStringLiteral(" C_KVServer::C_KVServer()"), KVREPORT_FULL, kTopicNetwork);
}

C_KVServer::~C_KVServer()
{
    if (KVReportLevel() > KVREPORT_SECONDARY)
        KVReport(QStringLiteral(" C_KVServer::~C_KVServer()"), KVREPORT_FULL, kTopicNetwork);
}

// A net gets the receiver when OpenNet creates it, so nets already open keep the earlier one. The
// pointer is not owned here.
void C_KVServer::SetReceive(I_KVCommandReceive* receiver)
{
    m_receive = receiver;
}

// Registers a net so that Pause, Resume, Cancel_old and UnCancel reach it. The list does not own
// the net; CloseNet deletes it.
void C_KVServer::AddNet(C_KVNet* net)
{
    if (!net)
        return;
    QMutexLocker locker(&m_lock);
    m_nets.append(net);
    // A net opened during a pause has to start paused, as Pause has already gone through the list.
    // Both run under m_lock, so no net can slip in between.
    if (m_holding)
        net->Pause(0);
}

// Has to run before the net is deleted, or the loops over m_nets would call into freed memory.
// Once it returns, no loop can still be using the net, since they hold the same lock.
void C_KVServer::RemoveNet(C_KVNet* net)
{
    if (!net)
        return;
    QMutexLocker locker(&m_lock);
    m_nets.removeAll(net);
}

// Passes on the transaction number alone. Unlike Cancel_old it neither sets m_cancelled nor goes
// through the open nets.
void C_KVServer::Cancel(uint64_t transaction)
{
    C_KVCancel::Cancel(transaction);
}

// The transaction number goes to C_KVCancel, but the registered nets are all paused with 0,
// whichever transaction they serve. m_holding stays set for nets opened later.
void C_KVServer::Pause(uint64_t transaction)
{
    C_KVCancel::Pause(transaction);
    QMutexLocker locker(&m_lock);
    m_holding = true;
    for (C_KVNet* net : qAsConst(m_nets))
        net->Pause(0);
}

// Clears m_holding under the same lock that AddNet takes, so a net being added is either never
// paused or resumed by this loop.
void C_KVServer::Resume(uint64_t transaction)
{
    C_KVCancel::Resume(transaction);
    QMutexLocker locker(&m_lock);
    m_holding = false;
    for (C_KVNet* net : qAsConst(m_nets))
        net->Resume(0);
}

// Stops the running work and refuses new work: m_cancelled stays true until UnCancel, and until
// then Post and RequestFLU return KVNET_CANCELLED without posting. Retry also looks at the flag
// between the seconds of its wait.
void C_KVServer::Cancel_old(unsigned char)
{
    QMutexLocker locker(&m_lock);
    m_crypt.Cancel_old(0);
    m_decrypt.Cancel_old(0);
    m_cancelled = true;
    for (C_KVNet* net : qAsConst(m_nets))
        net->Cancel_old(0);
}

// Needed after Cancel_old before this object can post again. It undoes the same set of things:
// both crypt helpers, the flag and the nets still open.
void C_KVServer::UnCancel()
{
    QMutexLocker locker(&m_lock);
    m_crypt.UnCancel();
    m_decrypt.UnCancel();
    m_cancelled = false;
    for (C_KVNet* net : qAsConst(m_nets))
        net->UnCancel();
}

void C_KVServer::SendToReceiver(uint32_t commandID)
{
    if (!m_receive)
        return;
    C_KVCommand command(commandID);
    m_receive->ReceiveCommand(&command);
}

// Decides whether the caller sends the same request again, and does the waiting itself. True means
// send again; on false, result holds the final code, which may have been changed here. The caller
// starts attempts at 0 and keeps it between calls. With m_maxRetry at 3, three repeats follow the
// first send, and a fourth busy answer becomes KVNET_RETRIES_EXHAUSTED.
bool C_KVServer::Retry(e_KVNetResult& result, unsigned long maxWait, long& attempts)
{
    if (result != KVNET_SERVICE_BUSY)
        return false;
    if (attempts >= m_maxRetry) {
        result = KVNET_RETRIES_EXHAUSTED;
        return false;
    }
    // Seconds the service asked for in its last answer, stored by Post or RequestFLU right after
    // posting. With m_retry false, a wait of 30 and a maxWait of 1 gives 1.
    unsigned long wait = m_retryWait;
    if (!m_retry && maxWait < wait)
        wait = maxWait;
    if (wait > 0) {
        // The begin notice is sent for waits of 5 seconds or more, the end notice after any wait,
        // so a receiver has to accept an end without a begin.
        if (wait > 4)
            SendToReceiver(CMD_TOOL_RETRY_WAIT_BEGIN);
        // Sleeping one second at a time lets a cancel end a long wait within about a second.
        for (unsigned long i = 0; i < wait; ++i) {
            QThread::sleep(1);
            if (m_cancelled) {
                SendToReceiver(CMD_TOOL_RETRY_WAIT_END);
                result = KVNET_CANCELLED;
                return false;
            }
        }
        SendToReceiver(CMD_TOOL_RETRY_WAIT_END);
    }
    ++attempts;
    return true;
}

// Stores the version for one command name. The name "default" also sets the version C_KVFLU uses
// and serves as the fallback in GetSessionVersion.
void C_KVServer::SetSessionVersion(int version, const QString& name)
{
    QMutexLocker locker(&m_versionLock);
    m_sessionVersions.insert(name, version);
    if (name == QLatin1String("default")) {
        m_sessionVersion = version;
        C_KVFLU::m_version = version;
    }
}

// Looks up the name, then "default", then gives 0. With "default" at 7 and "LOGIN" at 3, "LOGIN"
// gives 3 and "SETCONF" gives 7. Callers comparing with a limit therefore treat an unknown version
// as an old one.
int C_KVServer::GetSessionVersion(const QString& name)
{
    QMutexLocker locker(&m_versionLock);
    auto found = m_sessionVersions.constFind(name);
    if (found != m_sessionVersions.constEnd())
        return found.value();
    return m_sessionVersions.value(QStringLiteral("default"), 0);
}

// Lookups give 0 from here on until versions are set again, which selects the older format
// wherever a command tests for a minimum version.
void C_KVServer::ClearSessionVersions()
{
    QMutexLocker locker(&m_versionLock);
    m_sessionVersions.clear();
    m_sessionVersion = 0;
}

// Both -1 and values above the cap become the cap. With 0, the first busy answer already ends in
// KVNET_RETRIES_EXHAUSTED.
void C_KVServer::SetMaxRetryOn503(short n)
{
    m_maxRetry = (n == -1 || n > kMaxRetryCap) ? kMaxRetryCap : n;
}

// Builds the form fields and the matching log line in one pass. The first entry of params is the
// command, the others become param1, param2 and so on, and options become option1 onwards: {
// "LOGIN", "user1", "pw" } gives command=LOGIN, param1=user1, param2=pw. showParams hides
// parameter values in the log, never option values. Empty params give no fields and leave logLine
// alone.
QMap<QString, QString> C_KVServer::BuildHttpFields(const QList<QString>& params, const QList<QString>& options,
    long init, bool showParams, bool signIn, const QString& url, QString& logLine)
{
    QMap<QString, QString> fields;
    if (params.isEmpty())
        return fields;
    // The version is looked up by command name, so a single command can be sent with another
    // version than the rest.
    int version = GetSessionVersion(params.first());
    if (version == 0)
        version = kDefaultIdentityVersion;
    fields.insert(QStringLiteral("ZORMIT"), IdentityText(version));
    fields.insert(QStringLiteral("command"), params.first());
    logLine = QStringLiteral("C_KVVault::Req_Http() ") + url + QStringLiteral(" > command=") + params.first()
        + QStringLiteral(" v") + QString::number(version) + QStringLiteral(" > ");
    // Starting at 1 skips the command and makes the field number equal to the list position.
    // Backslashes in values become slashes, so "docs\a.txt" is sent as "docs/a.txt".
    for (int i = 1; i < params.size(); ++i) {
        const QString name = QStringLiteral("param") + QString::number(i);
        const QString value = Slashed(params.at(i));
        fields.insert(name, value);
        logLine += name + QLatin1Char('=') + (showParams ? value : QStringLiteral("XXXXXXXX")) + QStringLiteral(" > ");
    }
    for (int i = 0; i < options.size(); ++i) {
        const QString name = QStringLiteral("option") + QString::number(i + 1);
        const QString value = Slashed(options.at(i));
        fields.insert(name, value);
        logLine += name + QLatin1Char('=') + value + QStringLiteral(" > ");
    }
    // The test is for exactly 1. When no "init" version was set, the lookup falls back to the
    // default version, so a default of 1 would add the field as well.
    if (!signIn && GetSessionVersion(QStringLiteral("init")) == 1) {
        const QString text = QString::number(static_cast<qint64>(init));
        fields.insert(QStringLiteral("init"), text);
        logLine += QStringLiteral("init=") + text;
    }
    return fields;
}

// Reads the first line alone, enough to spot a service error however large the downloaded file is.
// reply keeps its old text if the file can't be opened.
e_KVNetResult C_KVServer::ReadReplyFile(const QString& path, QString& reply)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return KVNET_LOCAL_FILE_ERROR;
    reply = FirstLine(file.readLine());
    return KVNET_OK;
}

// Keeps the line end in the result. A line that starts with "KV" and has at least four characters
// loses its first four, counting the line end: "KV12OK" becomes "OK", and "KV1" followed by a line
// feed becomes empty.
QString C_KVServer::FirstLine(const QByteArray& body)
{
    const int end = body.indexOf('\n');
    QString line = QString::fromUtf8(end < 0 ? body : body.left(end + 1));
    if (line.startsWith(QLatin1String("KV")) && line.size() > 3)
        line.remove(0, 4);
    return line;
}

bool C_KVServer::IsSessionLost(e_KVNetResult result)
{
    return result == KVNET_SESSION_LOST || result == KVNET_SESSION_LOST_2 || result == KVNET_SESSION_LOST_3;
}

e_KVNetResult C_KVServer::Req_Http(quint64 transaction, const QList<QString>& params, const QString& replyFile,
    const QString& uploadFile, QString& reply, long init, bool showParams, bool signIn, const QString& url)
{
    return Req_Http(transaction, params, QList<QString>(), replyFile, uploadFile, reply, init, showParams, signIn, url);
}

e_KVNetResult C_KVServer::Req_Http(quint64 transaction, const QList<QString>& params, const QList<QString>& options,
    const QString& replyFile, const QString& uploadFile, QString& reply, long init, bool showParams, bool signIn,
    const QString& url)
{
    return Post(
        transaction, params, options, replyFile, uploadFile, nullptr, nullptr, reply, init, showParams, signIn, url);
}

// Keeps the reply in memory: body receives all of it, while reply gets the first line, taken from
// the head of body.
e_KVNetResult C_KVServer::Req_Http(quint64 transaction, const QList<QString>& params, const QList<QString>& options,
    QByteArray& body, QString& reply, long init)
{
    return Post(
        transaction, params, options, QString(), QString(), nullptr, &body, reply, init, true, false, QString());
}

// Sends content produced by source instead of a file on disk. The source must be able to rewind,
// as the post may be made a second time.
e_KVNetResult C_KVServer::Req_Http(quint64 transaction, const QList<QString>& params, const QList<QString>& options,
    I_KVUploadSource& source, QString& reply, long init)
{
    return Post(
        transaction, params, options, QString(), QString(), &source, nullptr, reply, init, true, false, QString());
}

// Common end of the Req_Http overloads: it builds the fields, posts, checks the reply for a
// service error and repeats once after a new sign-in if the session was lost. A busy answer is not
// repeated here; it is returned with m_retryWait set, so a caller who wants repeats runs its own
// loop around Retry.
e_KVNetResult C_KVServer::Post(quint64 transaction, const QList<QString>& params, const QList<QString>& options,
    const QString& replyFile, const QString& uploadFile, I_KVUploadSource* source, QByteArray* body, QString& reply,
    long init, bool showParams, bool signIn, const QString& url)
{
    if (params.isEmpty())
        return KVNET_BAD_PARAMETER;
    QMap<QString, QString> files;
    if (!uploadFile.isEmpty())
        files.insert(QStringLiteral("file"), uploadFile);
    const bool progress = !uploadFile.isEmpty() || !replyFile.isEmpty() || source || body;
    // An explicit url takes precedence over both gates; signIn then has no say in the target.
    const QString target = url.isEmpty() ? GetServiceUrl(signIn ? e_KVGate(7) : e_KVGate(0)) : url;

    QString logLine;
    QMap<QString, QString> fields = BuildHttpFields(params, options, init, showParams, signIn, target, logLine);
    // The line of a sign-in request is never written, not even with its values hidden.
    if (!signIn && KVReportLevel() > KVREPORT_FULL_ERROR)
        KVReport(QLatin1Char(' ') + logLine, KVREPORT_SECONDARY, kTopicNetwork);

    if (m_cancelled)
        return KVNET_CANCELLED;
    C_KVNet* net = OpenNet(progress);
    net->m_source = source;
    // For a download the net is told the expected size in advance, taken from m_expectedDownload.
    if (params.first() == QLatin1String("GET"))
        net->m_downloadTotal = m_expectedDownload.load();
    e_KVNetResult result = KVNET_CANCELLED;
    // Asked a second time because a cancel that came between the first test and AddNet did not
    // find this net in the list. In that case result keeps KVNET_CANCELLED and nothing is posted.
    if (!m_cancelled) {
        // Kept as a function so that AfterLostSession can run exactly the same post again after
        // the sign-in, with the same fields and files.
        auto post = [&]() {
            // Each post sends the made part from its first byte.
            if (source && !source->Rewind())
                return KVNET_LOCAL_FILE_ERROR;
            const QMap<QString, QString>* parts = files.isEmpty() ? nullptr : &files;
            e_KVNetResult posted = KVNET_OK;
            // The body may be large, so its first kBodyHead bytes are enough for finding an error
            // line.
            if (body) {
                posted = net->RequestForm(transaction, target, parts, &fields, QString(), *body, QString(), signIn);
                reply = FirstLine(body->left(kBodyHead));
            } else {
                posted = net->RequestForm(transaction, target, parts, &fields, replyFile, reply, QString(), signIn);
            }
            // A negative value would turn into a huge wait when cast to unsigned, so it is raised
            // to 0.
            m_retryWait = static_cast<unsigned int>(qMax(0, net->GetRetryAfter()));
            // With a reply file the answer is on disk, so its first line is read back for the
            // error check. After a local file error there is nothing worth reading. A failed read
            // replaces the result of the post.
            if (!replyFile.isEmpty() && posted != KVNET_LOCAL_FILE_ERROR) {
                const e_KVNetResult read = ReadReplyFile(replyFile, reply);
                if (read != KVNET_OK)
                    posted = read;
            }
            // A post that went through can still carry a refusal in its text, so success is
            // decided by the reply and not by the transfer alone.
            if (posted == KVNET_OK)
                posted = IsResultError(reply);
            return posted;
        };
        result = AfterLostSession(post(), signIn, QStringLiteral(" C_KVVault::Req_Http() Retry - ") + logLine, post);
    }
    // After a failure the file may hold part of the data or the text of an error, which must not
    // be taken for the requested content. This also covers a cancel noticed after the net was
    // opened.
    if (result != KVNET_OK && !replyFile.isEmpty()) {
        // The removal stands first in the condition so that it happens at any report level; the
        // level affects the log line alone.
        if (QFile::remove(replyFile) && KVReportLevel() >= KVREPORT_FULL)
            KVReport(QStringLiteral(" FS > C_KVVault::Req_Http DelFile : ") + replyFile, KVREPORT_FULL, kTopicNetwork);
    }
    CloseNet(net);
    return result;
}

// Sends a request made of ready fields, repeats it while the service is busy, then checks the
// reply and handles a lost session. files may be null; when it isn't, the net reports progress.
// secretReply is passed on to the net. The fields have to stay valid until the return, as they can
// be posted several times.
e_KVNetResult C_KVServer::RequestFLU(quint64 transaction, QMap<QString, QString>* files, QMap<QString, QString>* fields,
    QString& reply, bool signIn, bool secretReply)
{
    C_KVNet* net = OpenNet(files != nullptr);
    net->m_secretReply = secretReply;
    const QString target = GetServiceUrl(signIn ? e_KVGate(7) : e_KVGate(0));

    e_KVNetResult result = KVNET_OK;
    long attempts = 0;
    // Checking m_cancelled at the top of each round keeps a cancel that came during the last post
    // or wait from being followed by another post.
    for (;;) {
        if (m_cancelled) {
            result = KVNET_CANCELLED;
            break;
        }
        result = net->RequestForm(transaction, target, files, fields, QString(), reply, QString(), signIn);
        m_retryWait = static_cast<unsigned int>(qMax(0, net->GetRetryAfter()));
        // The largest possible maxWait means the service's wait is used in full, whatever m_retry
        // says.
        if (!Retry(result, std::numeric_limits<unsigned long>::max(), attempts))
            break;
    }
    // Done after the loop, so a busy code found in the reply text does not start another round.
    if (result == KVNET_OK)
        result = IsResultError(reply);
    // The repeat after a new sign-in is one plain post: a busy answer to it goes back to the
    // caller.
    result = AfterLostSession(result, signIn, QStringLiteral(" C_KVVault::RequestFLU() Retry"), [&] {
        const e_KVNetResult again
            = net->RequestForm(transaction, target, files, fields, QString(), reply, QString(), signIn);
        return again == KVNET_OK ? IsResultError(reply) : again;
    });
    CloseNet(net);
    return result;
}

// Creates a net and registers it at once, so that a pause or cancel can reach it from the start.
// Each net opened here must go back through CloseNet.
C_KVNet* C_KVServer::OpenNet(bool progress)
{
    auto* net = new C_KVNet;
    AddNet(net);
    net->SetReceive(m_receive);
    net->m_progress = progress;
    return net;
}

// Unregistering comes first: under m_lock, Cancel_old or Pause might otherwise call a net that is
// being deleted.
void C_KVServer::CloseNet(C_KVNet* net)
{
    RemoveNet(net);
    delete net;
}

// Passes on a result that has nothing to do with the session; for a lost one it signs in again and
// runs the request once more through again. The outcome of that second run is final, so a session
// lost twice in a row goes back to the caller instead of looping.
e_KVNetResult C_KVServer::AfterLostSession(
    e_KVNetResult result, bool signIn, const QString& retryLine, const std::function<e_KVNetResult()>& again)
{
    // A sign-in reports a lost session as refused and never starts a re-login: it holds the sign-in
    // lock itself.
    if (signIn && IsSessionLost(result))
        return KVNET_LOGIN_REFUSED;
    // signIn alone does not cover this case: the SSO and automatic sign-ins post with signIn false
    // while their thread holds the sign-in lock. For them a lost session is returned unchanged.
    if (!IsSessionLost(result) || IsSigningIn())
        return result;
    result = SignInAgain();
    if (result != KVNET_OK)
        return result;
    if (KVReportLevel() > KVREPORT_FULL_ERROR)
        KVReport(retryLine, KVREPORT_SECONDARY, kTopicNetwork);
    // A sign-in can take long, so a cancel that arrived meanwhile is honoured before the request
    // is repeated.
    return m_cancelled ? KVNET_CANCELLED : again();
}

// Announces the lost session, then tries at most twice with the stored login record, which is what
// a null record means to Req_LOGIN. The code of the last try is returned and replaces that of the
// failed request.
e_KVNetResult C_KVServer::SignInAgain()
{
    C_KVCommand expired(CMD_TOOL_SESSION_EXPIRED);
    SendServiceCommand(&expired);
    e_KVNetResult result = Req_LOGIN(nullptr);
    if (result != KVNET_OK)
        result = Req_LOGIN(nullptr);
    return result;
}

// Reads the service's verdict from a reply. Text of the form ERROR:tag:code is decoded here;
// anything else, empty text included, is left to C_KVDeepwynResult. So "ERROR:KVVDP1:E5" gives 5 +
// 16 = 21, while code 0 means success. An unknown tag gives KVNET_BAD_REPLY, and a code that is no
// number or lies above the last mapped one gives KVNET_FAILURE.
e_KVNetResult C_KVServer::IsResultError(const QString& reply)
{
    if (!reply.isEmpty()) {
        const QStringList parts = Split(reply, QLatin1Char(':'));
        if (parts.size() >= 3 && parts.at(0) == QLatin1String("ERROR")) {
            const QString& tag = parts.at(1);
            if (tag != QLatin1String("KVVDP1") && !tag.startsWith(QLatin1String("KVXRP_5_"))) {
                KVReport(QString::fromLatin1(KVREPORT_ERROR_PREFIX)
                        + QStringLiteral("C_KVVault::IsResultError() > Unknow protocol version : ") + tag,
                    KVREPORT_ERROR, kTopicError);
                return KVNET_BAD_REPLY;
            }
            QString code = parts.at(2);
            if (code.startsWith(QLatin1Char('E')))
                code.remove(0, 1);
            if (code.endsWith(QLatin1Char(':')) && code.size() > 1)
                code.chop(1);
            if (IsInt(code)) {
                const long long value = code.toLongLong();
                if (value == 0)
                    return KVNET_OK;
                // Service codes are shifted by 16 so that they don't collide with the low codes of
                // e_KVNetResult; service code 1 becomes 17.
                const long long mapped = value + 16;
                if (mapped <= C_KVDeepwynResult::kLastMappedCode)
                    return static_cast<e_KVNetResult>(mapped);
            }
            return KVNET_FAILURE;
        }
    }
    C_KVDeepwynResult parsed;
    parsed.SetResultString(reply);
    const e_KVNetResult result = parsed.GetErrorResult();
    return result == 132 ? KVNET_LOGIN_REFUSED : result;
}

// Finds the first part between '#' signs whose name equals key and collects every second element
// of its value. For key "ERROR_CODE", the text "A=1#ERROR_CODE=a|0|b|5" gives "0" and "5". values
// is emptied in any case. True means the key was found, even when the list stays empty because
// there was no '|'.
bool C_KVServer::ExtractFromBack(QList<QString>& values, const QString& key, const QString& text)
{
    values.clear();
    if (key.isEmpty() || text.isEmpty())
        return false;
    const QStringList parts = text.split(QLatin1Char('#'));
    for (const QString& part : parts) {
        const int equal = part.indexOf(QLatin1Char('='));
        if (equal < 0 || part.left(equal) != key)
            continue;
        const QStringList elements = part.mid(equal + 1).split(QLatin1Char('|'));
        for (int i = 1; i < elements.size(); i += 2)
            values.append(elements.at(i));
        return true;
    }
    return false;
}

// Appends to results without clearing it, one entry per value: "0" becomes KVNET_OK, anything else
// KVNET_FAILURE. The values "0" and "5" thus add a success and a failure. The return value says
// whether the key was there, not whether the operations succeeded.
bool C_KVServer::ExtractErrorsFromBack(QList<e_KVNetResult>& results, const QString& text)
{
    QList<QString> values;
    if (!ExtractFromBack(values, QStringLiteral("ERROR_CODE"), text))
        return false;
    for (const QString& value : qAsConst(values))
        results.append(value == QLatin1String("0") ? KVNET_OK : KVNET_FAILURE);
    return true;
}

// Puts the whole request text into one form field and sends it without files, under transaction 0.
// Nothing is logged here, so text holding a password can be passed.
e_KVNetResult C_KVServer::PostFLU(const QString& text, QString& reply, bool signIn, bool secretReply)
{
    QMap<QString, QString> fields { { QStringLiteral("ZORMIT"), text } };
    return RequestFLU(0, nullptr, &fields, reply, signIn, secretReply);
}

// Two checks in a row: the code from reading the text comes first, and if that is fine, the
// overall result the service put in the reply. parsed must outlive the records taken from it.
e_KVNetResult C_KVServer::ParseReply(const QString& reply, C_KVDeepwynResult& parsed)
{
    const e_KVNetResult result = parsed.SetResultString(reply);
    return result != KVNET_OK ? result : parsed.GetGlobalResult();
}

// Writes the log line and gives the code in one step, so callers can return it directly.
e_KVNetResult C_KVServer::NotOneMeta(const QString& operation)
{
    Error(operation + QStringLiteral(" > not 1 META"));
    return KVNET_FAILURE;
}

// Full round trip for commands answered by exactly one META record. After KVNET_OK, the caller may
// take GetMETA().first() without checking. An empty reply counts as an HTTP error here, whereas
// ParseOneMeta hands it to the parser.
e_KVNetResult C_KVServer::AskOneMeta(
    const QString& operation, const C_KVDeepwynRequest& request, C_KVDeepwynResult& parsed)
{
    QString reply;
    e_KVNetResult result = PostTraced(operation + QStringLiteral(" > "), request, reply);
    if (result != KVNET_OK)
        return result;
    result = ParseFilledReply(reply, parsed);
    if (result != KVNET_OK)
        return result;
    return parsed.GetMETA().size() == 1 ? KVNET_OK : NotOneMeta(operation);
}

// The request text goes to the log in full; secretReply covers the reply, not the request.
// Requests holding a password therefore write a trace of their own and call PostFLU directly.
e_KVNetResult C_KVServer::PostTraced(
    const QString& traceHead, const C_KVDeepwynRequest& request, QString& reply, bool secretReply)
{
    const QString text = request.GetZORMITString();
    Trace(traceHead + text);
    return PostFLU(text, reply, false, secretReply);
}

// Builds the request twice from the same parameters, masked for the log and in clear for the
// service.
e_KVNetResult C_KVServer::PostPlain(
    const QString& traceHead, const QString& command, const QList<QPair<QString, QString>>& params, QString& reply)
{
    Trace(traceHead + PlainRequest(command, params, true));
    return PostFLU(PlainRequest(command, params, false), reply);
}

e_KVNetResult C_KVServer::ParseOneMeta(const QString& operation, const QString& reply, C_KVDeepwynResult& parsed)
{
    const e_KVNetResult result = ParseReply(reply, parsed);
    if (result != KVNET_OK)
        return result;
    return parsed.GetMETA().size() == 1 ? KVNET_OK : NotOneMeta(operation);
}

// Use this where an empty reply means that something went wrong on the way; it is then noted on
// the connection checker and never reaches the parser.
e_KVNetResult C_KVServer::ParseFilledReply(const QString& reply, C_KVDeepwynResult& parsed)
{
    if (reply.isEmpty()) {
        SetEmptyReplyStatus();
        return KVNET_HTTP_ERROR;
    }
    return ParseReply(reply, parsed);
}

// Records the problem on the checker that TestBadLogin later asks whether the connection is up.
// Without a checker nothing happens.
void C_KVServer::SetEmptyReplyStatus()
{
    if (C_KVInternetCheckConnexion* checker = GetInternetCheckConnexion())
        checker->SetStatus(KVCHECK_HTTP_ERROR);
}

// Login and domain decide, not the password. A null on either side gives false, so the first
// sign-in counts as a change of account.
bool C_KVServer::SameAccount(const C_KVDataLoginInfo* a, const C_KVDataLoginInfo* b)
{
    return a && b && a->GetLogin() == b->GetLogin() && a->GetDomain() == b->GetDomain();
}

// Stricter than SameAccount: password, SSO mode and backup set name must match too. Req_LOGIN
// needs this to decide whether another thread's sign-in can stand in for its own.
bool C_KVServer::SameCredentials(const C_KVDataLoginInfo* a, const C_KVDataLoginInfo* b)
{
    return SameAccount(a, b) && a->GetPass() == b->GetPass() && a->GetSSOMode() == b->GetSSOMode()
        && BackupName(a) == BackupName(b);
}

// Passing null brings back the built-in sign-in. Req_LOGIN reads the pointer once per call, so a
// sign-in already past that point goes on with the old object.
void C_KVServer::SetExternalLogin(I_KVExternalLogin* login)
{
    m_externalLogin = login;
}

// Tells whether a login record is stored, not whether the session is still alive: after a lost
// session this stays true.
bool C_KVServer::IsSignedIn()
{
    QMutexLocker locker(&m_backupInfoLock);
    return m_backupInfo != nullptr;
}

// The caller owns the returned copy and has to delete it; null means no sign-in is stored. Later
// changes to the stored record don't show in the copy.
C_KVDataLoginInfo* C_KVServer::GetSignedInLogin()
{
    QMutexLocker locker(&m_backupInfoLock);
    return m_backupInfo ? new C_KVDataLoginInfo(*m_backupInfo) : nullptr;
}

// Takes the sign-in lock first, so a sign-in in progress ends before its traces are removed and
// can't store its record afterwards. A thread that is itself signing in must not call this, as the
// mutex is not recursive.
void C_KVServer::ForgetSignIn()
{
    QMutexLocker login(&m_loginMutex);
    {
        QMutexLocker locker(&m_backupInfoLock);
        delete m_backupInfo;
        m_backupInfo = nullptr;
    }
    C_KVNet::SetVexgarTicket(QString());
    ResetCryptKey();
}

// Waits for a running sign-in, so the name belongs to a completed one. The first tryLock serves to
// log that a wait begins. Calling this from within a sign-in would block forever.
QString C_KVServer::SignedInBackupName()
{
    if (!m_loginMutex.tryLock()) {
        Trace(QStringLiteral("C_KVServer::Req_SETCONF > m_loginMutex locked, waiting ..."));
        m_loginMutex.lock();
    }
    QString name;
    {
        QMutexLocker locker(&m_backupInfoLock);
        name = BackupName(m_backupInfo);
    }
    m_loginMutex.unlock();
    return name;
}

// Signs in with record, or again with the stored record when it is null. The order of methods is
// automatic ticket, external login, SSO, then user and password. At the end a copy of the record
// is stored on success, and the session ticket is cleared on failure. The caller keeps ownership
// of record, though its automatic ticket may be changed.
e_KVNetResult C_KVServer::Req_LOGIN(C_KVDataLoginInfo* record)
{
    bool waited = false;
    // A failed tryLock shows that another sign-in was running; this decides further down whether
    // its outcome can be used.
    if (!m_loginMutex.tryLock()) {
        waited = true;
        while (!m_loginMutex.tryLock(50)) { }
    }
    // Undoes the count and the lock on each return path below. The count goes up right after the
    // lock is taken, so requests made from here on this thread don't start a re-login.
    struct s_Held {
        s_Held() { ++t_signingIn; }
        ~s_Held()
        {
            --t_signingIn;
            m_loginMutex.unlock();
        }
    } held;

    std::unique_ptr<C_KVDataLoginInfo> stored;
    bool otherAccount = true;
    {
        QMutexLocker locker(&m_backupInfoLock);
        // The sign-in we waited for serves this one only when it was for the same credentials:
        // otherwise the caller would be told it is signed in while the old account still is.
        if (waited && C_KVNet::IsSessionActive() && (!record || SameCredentials(record, m_backupInfo)))
            return KVNET_OK;
        // A copy is taken because m_backupInfoLock is released before the requests, which may last
        // long; IsSignedIn and GetSignedInLogin would otherwise block meanwhile.
        if (!record && m_backupInfo)
            stored = std::make_unique<C_KVDataLoginInfo>(*m_backupInfo);
        // A re-login with the stored record keeps the same account, so the key already fetched
        // stays usable.
        if (record)
            otherAccount = !SameAccount(record, m_backupInfo);
        else
            otherAccount = false;
    }
    C_KVDataLoginInfo* login = record ? record : stored.get();
    // Reached by a re-login when nobody has signed in before or ForgetSignIn has run.
    if (!login)
        return KVNET_BAD_PARAMETER;
    if (otherAccount) {
        // Nothing of the previous account may serve the new one: neither its session nor the key
        // its files were encrypted with.
        C_KVNet::SetVexgarTicket(QString());
        ResetCryptKey();
    }

    e_KVNetResult result = KVNET_OK;
    // A failed automatic sign-in is no error in itself: its code is dropped and the full sign-in
    // below is tried.
    if (m_autoLogin && !login->GetAutoTicket().isEmpty()) {
        if (Req_AUTO_LOGIN(login->GetAutoTicket()) == KVNET_OK)
            return KVNET_OK;
    }
    if (I_KVExternalLogin* external = m_externalLogin.load()) {
        C_KVDeepwynResult* reply = nullptr;
        result = external->Login(login, reply);
        // The session is taken from a reply with exactly one META record. In any other case the
        // text is empty, and setting it clears the previous ticket.
        const QString session = result == KVNET_OK && reply && reply->GetMETA().size() == 1
            ? reply->GetMETA().first()->GetParam(QStringLiteral("session"))
            : QString();
        C_KVNet::SetVexgarTicket(session);
    } else if (!login->GetSSOMode().isEmpty()) {
        result = Req_LOGIN_BY_SSO(login);
    } else {
        result = Req_NORMAL_LOGIN(login);
    }
    // After a full sign-in a new ticket is fetched for the next time. This request counts: if it
    // fails, the whole sign-in is reported as failed and the session is dropped.
    if (m_autoLogin && result == KVNET_OK) {
        QString hash;
        result = Req_GET_AUTOLOGIN_TICKET(hash);
        if (result == KVNET_OK)
            login->SetAutoTicket(hash);
    }
    // Runs with the sign-in lock still held, so whatever reacts to the command on this same thread
    // must not start a sign-in or call ForgetSignIn.
    TestBadLogin(result, true);
    if (result == KVNET_OK) {
        // The copy is made before locking to keep the locked part short, and after SetAutoTicket
        // so that it holds the new ticket.
        auto* copy = new C_KVDataLoginInfo(*login);
        QMutexLocker locker(&m_backupInfoLock);
        delete m_backupInfo;
        m_backupInfo = copy;
    } else {
        // Only the session goes; a record stored by an earlier sign-in stays, so later requests
        // can try again with it.
        C_KVNet::SetVexgarTicket(QString());
    }
    return result;
}

// Signs in with user and password in one of two formats. Version 3 for "LOGIN" sends numbered
// fields and reads a digit; any other version sends a request record and takes the session from
// the reply.
e_KVNetResult C_KVServer::Req_NORMAL_LOGIN(C_KVDataLoginInfo* record)
{
    if (!record) {
        C_KVNet::SetVexgarTicket(QString());
        return KVNET_BAD_PARAMETER;
    }
    if (GetSessionVersion(QStringLiteral("LOGIN")) == 3) {
        if (record->GetLogin().isEmpty() || record->GetPass().isEmpty()) {
            C_KVNet::SetVexgarTicket(QString());
            return KVNET_BAD_PARAMETER;
        }
        QString reply;
        long attempts = 0;
        e_KVNetResult result;
        // Post does not repeat on a busy answer, so the loop is here. The limit of 1 second
        // applies when m_retry is false.
        do {
            result = Req_Http(0, { QStringLiteral("LOGIN"), record->GetLogin(), record->GetPass() }, QString(),
                QString(), reply, 0, false, true);
        } while (Retry(result, 1, attempts));
        if (result != KVNET_OK)
            return result;
        if (reply.isEmpty()) {
            SetEmptyReplyStatus();
            return KVNET_HTTP_ERROR;
        }
        // The first character is the verdict: '0' means refused, '1' accepted, and anything else
        // is a failure without a precise cause.
        if (reply.startsWith(QLatin1Char('0')))
            return KVNET_LOGIN_REFUSED;
        return reply.startsWith(QLatin1Char('1')) ? KVNET_OK : KVNET_FAILURE;
    }

    C_KVDeepwynRequest request;
    request.SetCommand(QStringLiteral("LOGIN"));
    request.AddParam(QStringLiteral("user"), record->GetLogin());
    request.AddParam(QStringLiteral("password"), record->GetPass());
    const QString backupName = BackupName(record);
    request.AddOption(QStringLiteral("backup_name"), backupName);
    request.AddOption(QStringLiteral("ringname"), record->GetDomain());
    // Written by hand instead of through PostTraced, which would put the password in the log.
    Trace(QStringLiteral("C_KVServer::Req_NORMAL_LOGIN() > user=") + record->GetLogin()
        + QStringLiteral(" password=**** ")
        + (backupName.isEmpty() ? QString() : QStringLiteral("backup_name=") + backupName)
        + (record->GetDomain().isEmpty() ? QString() : QStringLiteral("ringname=") + record->GetDomain()));
    QString reply;
    // Sent as a sign-in, so a lost session comes back as KVNET_LOGIN_REFUSED. The reply carries
    // the session and is marked secret.
    e_KVNetResult result = PostFLU(request.GetZORMITString(), reply, true, true);
    if (result != KVNET_OK)
        return result;
    C_KVDeepwynResult parsed;
    result = ParseFilledReply(reply, parsed);
    if (result != KVNET_OK)
        return result;
    if (parsed.GetMETA().size() != 1) {
        C_KVNet::SetVexgarTicket(QString());
        return NotOneMeta(QStringLiteral("C_KVServer::Req_NORMAL_LOGIN()"));
    }
    const QString session = parsed.GetMETA().first()->GetParam(QStringLiteral("session"));
    // An empty session leaves the current ticket in place, unlike the SSO sign-in, which sets
    // whatever the reply holds.
    if (!session.isEmpty())
        C_KVNet::SetVexgarTicket(session);
    return KVNET_OK;
}

// Signs in through the SSO mode of the record and asks again while the service answers
// KVNET_SSO_PENDING. The ticket is set from the single META record of the final reply.
e_KVNetResult C_KVServer::Req_LOGIN_BY_SSO(C_KVDataLoginInfo* record)
{
    if (!record) {
        Error(QStringLiteral("C_KVServer::Req_LOGIN_BY_SSO() > param is NULL"));
        C_KVNet::SetVexgarTicket(QString());
        return KVNET_BAD_PARAMETER;
    }
    C_KVDeepwynRequest request;
    request.SetCommand(QStringLiteral("LOGIN_BY_SSO"));
    request.AddParam(QStringLiteral("sso_mode"), record->GetSSOMode());
    request.AddOption(QStringLiteral("login"), record->GetLogin());
    request.AddOption(QStringLiteral("password"), record->GetPass());
    request.AddOption(QStringLiteral("domain"), record->GetDomain());
    const QString backupName = BackupName(record);
    request.AddOption(QStringLiteral("backup_name"), backupName);
    Trace(QStringLiteral("C_KVServer::Req_LOGIN_BY_SSO() > login=") + record->GetLogin()
        + QStringLiteral(" password=**** sso_mode=") + record->GetSSOMode()
        + (record->GetDomain().isEmpty() ? QString() : QStringLiteral("domain=") + record->GetDomain())
        + (backupName.isEmpty() ? QString() : QStringLiteral(" backup_name=") + backupName));
    const QString text = request.GetZORMITString();

    e_KVNetResult result = KVNET_OK;
    QString reply;
    std::unique_ptr<C_KVDeepwynResult> parsed;
    bool empty = false;
    // At most four requests, with pauses of 500, 1000 and 1500 ms before the second, third and
    // fourth, so 3 seconds of waiting in all.
    for (int attempt = 1; attempt <= 4; ++attempt) {
        if (attempt > 1)
            QThread::msleep(static_cast<unsigned long>(attempt - 1) * 500);
        // The notice is sent once, when a first pending answer shows that the user may have to
        // wait.
        if (attempt == 2)
            SendNotice(CMD_TOOL_GUI_NOTIFY, 8);
        reply.clear();
        result = PostFLU(text, reply, false, true);
        // Kept apart from the other failures, as it is reported as a connection problem and not as
        // a refused login.
        if (result == KVNET_OK && reply.isEmpty()) {
            empty = true;
            break;
        }
        if (result == KVNET_OK) {
            parsed = std::make_unique<C_KVDeepwynResult>();
            result = ParseReply(reply, *parsed);
        }
        // The pending code can come from the post or from parsing the reply; both end up in result
        // before this test. Any other code, success included, ends the loop.
        if (result != KVNET_SSO_PENDING)
            break;
    }
    if (empty) {
        SetEmptyReplyStatus();
        return KVNET_HTTP_ERROR;
    }
    if (result != KVNET_OK) {
        C_KVNet::SetVexgarTicket(QString());
        return result;
    }
    // parsed can't be null here: result is KVNET_OK only after the last round created and read it.
    if (parsed->GetMETA().size() != 1) {
        C_KVNet::SetVexgarTicket(QString());
        return NotOneMeta(QStringLiteral("C_KVServer::Req_LOGIN_BY_SSO()"));
    }
    C_KVNet::SetVexgarTicket(parsed->GetMETA().first()->GetParam(QStringLiteral("session")));
    return KVNET_OK;
}

// Signs in with a stored ticket instead of a password. The trace names the command without the
// hash, since the hash alone is enough to sign in. A failed post gives KVNET_FAILURE whatever the
// cause, which is enough for Req_LOGIN, as it then takes the full way.
e_KVNetResult C_KVServer::Req_AUTO_LOGIN(const QString& hash)
{
    C_KVDeepwynRequest request;
    request.SetCommand(QStringLiteral("AUTOCONNECT"));
    request.AddParam(QStringLiteral("hash"), hash);
    Trace(QStringLiteral("C_KVServer::Req_AUTO_LOGIN() > AUTOCONNECT"));
    QString reply;
    e_KVNetResult result = PostFLU(request.GetZORMITString(), reply, false, true);
    if (result != KVNET_OK) {
        Error(QStringLiteral("C_KVServer::Req_AUTO_LOGIN() > Error in RequestFLU"));
        C_KVNet::SetVexgarTicket(QString());
        return KVNET_FAILURE;
    }
    C_KVDeepwynResult parsed;
    result = ParseReply(reply, parsed);
    if (result != KVNET_OK)
        return result;
    if (parsed.GetMETA().size() != 1) {
        C_KVNet::SetVexgarTicket(QString());
        return NotOneMeta(QStringLiteral("C_KVServer::Req_AUTO_LOGIN()"));
    }
    C_KVNet::SetVexgarTicket(parsed.GetMETA().first()->GetParam(QStringLiteral("session")));
    return KVNET_OK;
}

// Needs the session that was just opened, so Req_LOGIN calls it after a successful sign-in. The
// reply is marked secret because it holds the new ticket. hash is written on success alone.
e_KVNetResult C_KVServer::Req_GET_AUTOLOGIN_TICKET(QString& hash)
{
    C_KVDeepwynRequest request;
    request.SetCommand(QStringLiteral("MKAUTOCONNECT"));
    QString reply;
    e_KVNetResult result
        = PostTraced(QStringLiteral("C_KVServer::Req_GET_AUTOLOGIN_TICKET() > "), request, reply, true);
    if (result != KVNET_OK) {
        Error(QStringLiteral("C_KVServer::Req_GET_AUTOLOGIN_TICKET() > Error in RequestFLU"));
        return KVNET_FAILURE;
    }
    C_KVDeepwynResult parsed;
    result = ParseOneMeta(QStringLiteral("C_KVServer::Req_GET_AUTOLOGIN_TICKET()"), reply, parsed);
    if (result != KVNET_OK)
        return result;
    hash = parsed.GetMETA().first()->GetParam(QStringLiteral("hash"));
    return KVNET_OK;
}

// Asks the service to drop the ticket; login records held in the program keep theirs.
e_KVNetResult C_KVServer::Req_REMOVE_AUTO_LOGIN()
{
    C_KVDeepwynRequest request;
    request.SetCommand(QStringLiteral("RMAUTOCONNECT"));
    QString reply;
    const e_KVNetResult result = PostTraced(QStringLiteral("C_KVServer::Req_REMOVE_AUTO_LOGIN() > "), request, reply);
    if (result != KVNET_OK)
        Error(QStringLiteral("C_KVServer::Req_REMOVE_AUTO_LOGIN() > Error in RequestFLU"));
    return result;
}

// Decides whether a failed request is to be shown as a login error, and if so sends the command
// and sets START_LOGIN_ERROR in the configuration. Codes in the refusals list count straight away.
// Any other code counts when serverCheck is set and the checker reports a connection, because the
// network can't then be blamed.
void C_KVServer::TestBadLogin(e_KVNetResult result, bool serverCheck)
{
    static const QList<e_KVNetResult> refusals { 17, 63, 64, 69, 83, 173, 174, 175, 178, 179, 721, 722, 725 };
    // Service errors start at 17, as IsResultError adds 16 to them. Lower codes arise locally and
    // say nothing about the login, except KVNET_FAILURE, which is let through.
    if (result <= 15 && result != KVNET_FAILURE)
        return;
    const QString head = QStringLiteral("C_KVServer::TestBadLogin(") + QString::number(result);
    if (refusals.contains(result)) {
        Error(head + QStringLiteral(", ") + (serverCheck ? QStringLiteral("1") : QStringLiteral("0"))
            + QStringLiteral(") > Send CMD_TOOL_START_LOGIN_ERROR"));
    } else {
        C_KVInternetCheckConnexion* checker = GetInternetCheckConnexion();
        if (!serverCheck || !checker || checker->GetCurrentStatus() != KVCHECK_CONNECTED)
            return;
        Error(head + QStringLiteral(", 1) > Send CMD_TOOL_START_LOGIN_ERROR because server is OK"));
    }
    C_KVCommand command(CMD_TOOL_START_LOGIN_ERROR);
    command.AddParam(static_cast<uint16_t>(result));
    SendServiceCommand(&command);
    if (I_KVCentreAccess* centre = GetCentreAccess())
        centre->SetConfValue(QStringLiteral("START_LOGIN_ERROR"), QStringLiteral("1"), 0);
}

// Success here means that the post went through and the reply held no error; the text of the reply
// is not looked at further, unlike in Req_WHEREISMYPASS.
e_KVNetResult C_KVServer::Req_CREATEACCOUNT(const QString& login, const QString& password, const QString& email,
    const QString& notify, const QString& idQuestion, const QString& response)
{
    const QList<QPair<QString, QString>> params { { QStringLiteral("login"), login },
        { QStringLiteral("password"), password }, { QStringLiteral("email"), email },
        { QStringLiteral("notify"), notify }, { QStringLiteral("id_question"), idQuestion },
        { QStringLiteral("response"), response } };
    QString reply;
    return PostPlain(QStringLiteral("C_KVVault::CREATEACCOUNT() > "), QStringLiteral("CREATEACCOUNT"), params, reply);
}

e_KVNetResult C_KVServer::Req_WHEREISMYPASS(const QString& email)
{
    const QList<QPair<QString, QString>> params { { QStringLiteral("email"), email } };
    QString reply;
    const e_KVNetResult result
        = PostPlain(QStringLiteral("C_KVVault::WHEREISMYPASS() > "), QStringLiteral("WHEREISMYPASS"), params, reply);
    if (result != KVNET_OK)
        return result;
    // A reply without an error is not yet a yes: the service confirms with a leading '1'.
    return reply.startsWith(QLatin1Char('1')) ? KVNET_OK : KVNET_FAILURE;
}

e_KVNetResult C_KVServer::Req_MKBACKUPACCOUNT(const C_KVDataLoginInfo* record)
{
    // Without a backup set there is nothing to name on the service: refused like a missing record.
    if (!record || BackupName(record).isEmpty()) {
        Error(QStringLiteral("C_KVVault::Req_MKBACKUPACCOUNT() > param is NULL"));
        return KVNET_BAD_PARAMETER;
    }
    QList<QPair<QString, QString>> params { { QStringLiteral("login"), record->GetLogin() },
        { QStringLiteral("password"), record->GetPass() }, { QStringLiteral("backup_name"), BackupName(record) } };
    // From version 7 on the workstation goes along too. GetBackupInfo() can't be null here, since
    // BackupName gave a name above. A set without a workstation gets the ID of this machine.
    if (GetSessionVersion(QStringLiteral("default")) >= 7) {
        const QString workstation = record->GetBackupInfo()->m_workstationID;
        params.append({ QStringLiteral("workstation"), workstation.isEmpty() ? GetMachineID() : workstation });
    }
    QString reply;
    const e_KVNetResult result = PostPlain(
        QStringLiteral("C_KVVault::MKBACKUPACCOUNT() > "), QStringLiteral("CREATE_BACKUP_ACCOUNT"), params, reply);
    if (result != KVNET_OK)
        return result;
    return reply.startsWith(QLatin1Char('1')) ? KVNET_OK : KVNET_FAILURE;
}

// Takes the same kind of record as Req_MKBACKUPACCOUNT and refuses it on the same grounds, but
// never sends a workstation.
e_KVNetResult C_KVServer::Req_RMBACKUPACCOUNT(const C_KVDataLoginInfo* record)
{
    if (!record || BackupName(record).isEmpty()) {
        Error(QStringLiteral("C_KVVault::Req_RMBACKUPACCOUNT() > param is NULL"));
        return KVNET_BAD_PARAMETER;
    }
    const QList<QPair<QString, QString>> params { { QStringLiteral("login"), record->GetLogin() },
        { QStringLiteral("password"), record->GetPass() }, { QStringLiteral("backup_name"), BackupName(record) } };
    QString reply;
    const e_KVNetResult result = PostPlain(
        QStringLiteral("C_KVVault::RMBACKUPACCOUNT() > "), QStringLiteral("DELETE_BACKUP_ACCOUNT"), params, reply);
    if (result != KVNET_OK)
        return result;
    return reply.startsWith(QLatin1Char('1')) ? KVNET_OK : KVNET_FAILURE;
}

// Reads the account's limits and one entry per backup set. The caller owns the objects put in
// sets. The list is emptied before the request without deleting its elements, so the caller must
// have freed older ones. The other outputs change on success alone.
e_KVNetResult C_KVServer::Req_LIST_BACKUPS(quint32& pointQuota, quint32& pointsUsed, quint64& spaceQuota,
    quint64& spaceFree, bool& unlimited, QList<C_KVDataBackupInfo*>& sets)
{
    if (!IsSignedIn())
        return KVNET_CANCELLED;
    sets.clear();
    C_KVDeepwynRequest request;
    request.SetCommand(QStringLiteral("LSMYBACKUPS"));
    C_KVDeepwynResult parsed;
    const e_KVNetResult result = AskOneMeta(QStringLiteral("C_KVServer::Req_LIST_BACKUPS()"), request, parsed);
    if (result != KVNET_OK)
        return result;
    // AskOneMeta has made sure that there is exactly one META record.
    const C_KVFLU* meta = parsed.GetMETA().first();
    pointQuota = static_cast<quint32>(KVStrToInt(meta->GetParam(QStringLiteral("backup_point_quota"))));
    pointsUsed = static_cast<quint32>(KVStrToInt(meta->GetParam(QStringLiteral("backup_point_used"))));
    spaceQuota = static_cast<quint64>(KVStrToInt(meta->GetParam(QStringLiteral("user_space_quota"))));
    spaceFree = static_cast<quint64>(KVStrToInt(meta->GetParam(QStringLiteral("user_space_free"))));
    unlimited = StrToBool(meta->GetParam(QStringLiteral("backup_unlimited")));
    for (const C_KVFLU* read : parsed.GetREAD()) {
        auto* set = new C_KVDataBackupInfo;
        set->Import(read, C_KVDeepwynRequest::kTextVersion);
        // Space limits belong to the account, so each set gets the same figures, overriding what
        // Import may have read for them.
        set->m_quota = static_cast<int64_t>(spaceQuota);
        set->m_free = static_cast<int64_t>(spaceFree);
        set->m_unlimited = unlimited;
        sets.append(set);
    }
    return KVNET_OK;
}

// Creates the set on the service, then fills the caller's object with the limits and usage from
// the reply. On failure the object stays as it was.
e_KVNetResult C_KVServer::Req_ADD_BACKUP(C_KVDataBackupInfo* set)
{
    if (!set)
        return KVNET_BAD_PARAMETER;
    C_KVDeepwynRequest request;
    request.SetCommand(QStringLiteral("ADDBACKUP"));
    request.AddParam(QStringLiteral("backup_name"), set->m_name);
    request.AddParam(QStringLiteral("workstation_id"), set->m_workstationID);
    request.AddParam(QStringLiteral("workstation_name"), set->m_workstationName);
    request.AddOption(QStringLiteral("session_name"), set->m_session);
    request.AddOption(QStringLiteral("network_name"), set->m_network);
    request.AddOption(QStringLiteral("notification"), QStringLiteral("1"));
    C_KVDeepwynResult parsed;
    const e_KVNetResult result = AskOneMeta(QStringLiteral("C_KVServer::Req_ADD_BACKUP()"), request, parsed);
    if (result != KVNET_OK)
        return result;
    const C_KVFLU* meta = parsed.GetMETA().first();
    set->m_quota = KVStrToInt(meta->GetParam(QStringLiteral("user_space_quota")));
    set->m_free = KVStrToInt(meta->GetParam(QStringLiteral("user_space_free")));
    set->m_used = KVStrToInt(meta->GetParam(QStringLiteral("user_space_used")));
    set->m_nbFiles = static_cast<int32_t>(KVStrToInt(meta->GetParam(QStringLiteral("nb_files"))));
    set->m_date = meta->GetParam(QStringLiteral("date_last_used"));
    set->m_unlimited = StrToBool(meta->GetParam(QStringLiteral("backup_unlimited")));
    return KVNET_OK;
}

// Renames a set or changes its details. oldName tells the service which set is meant, and the new
// name is sent when it differs.
e_KVNetResult C_KVServer::Req_UPDATE_BACKUP(const QString& oldName, C_KVDataBackupInfo* set)
{
    if (!set)
        return KVNET_BAD_PARAMETER;
    C_KVDeepwynRequest request;
    request.SetCommand(QStringLiteral("UPDATEBACKUP"));
    request.AddParam(QStringLiteral("old_backup_name"), oldName);
    if (set->m_name != oldName)
        request.AddOption(QStringLiteral("new_backup_name"), set->m_name);
    request.AddOption(QStringLiteral("workstation_id"), set->m_workstationID);
    request.AddOption(QStringLiteral("workstation_name"), set->m_workstationName);
    request.AddOption(QStringLiteral("session_name"), set->m_session);
    request.AddOption(QStringLiteral("network_name"), set->m_network);
    request.AddOption(QStringLiteral("notification"), QStringLiteral("1"));
    // Filled in after the request has been built, so what is sent does not change. It happens
    // before the post and therefore holds even if the post fails.
    if (set->m_name.isEmpty())
        set->m_name = oldName;
    QString reply;
    const e_KVNetResult result = PostTraced(QStringLiteral("C_KVServer::Req_UPDATE_BACKUP() > "), request, reply);
    if (result != KVNET_OK)
        return result;
    C_KVDeepwynResult parsed;
    return ParseReply(reply, parsed);
}

// Removes the set on the service; the object stays with the caller, who still has to free it.
e_KVNetResult C_KVServer::Req_REMOVE_BACKUP(const C_KVDataBackupInfo* set)
{
    if (!set)
        return KVNET_BAD_PARAMETER;
    C_KVDeepwynRequest request;
    request.SetCommand(QStringLiteral("REMOVEBACKUP"));
    request.AddParam(QStringLiteral("backup_name"), set->m_name);
    QString reply;
    const e_KVNetResult result = PostTraced(QStringLiteral("C_KVServer::Req_REMOVE_BACKUP() > "), request, reply);
    if (result != KVNET_OK)
        return result;
    C_KVDeepwynResult parsed;
    return ParseReply(reply, parsed);
}

// Asks which folders of the backup have changed. Above version 7 the reply lists them and their
// numbers are appended to folders. Up to version 7 it is a yes or no: folders is emptied, and a
// yes puts the single value 10000 in it. Pass an empty list to get a clean answer from both.
e_KVNetResult C_KVServer::Req_GETBACKUPMODIFIED(QList<qint64>& folders)
{
    const QString command = QStringLiteral("ISBACKUPDIRMODIFIED");
    if (GetSessionVersion(command) > 7) {
        C_KVDeepwynRequest request;
        request.SetCommand(command);
        QString reply;
        e_KVNetResult result = PostTraced(QStringLiteral("C_KVServer::Req_GETBACKUPMODIFIED() > "), request, reply);
        if (result != KVNET_OK) {
            Error(QStringLiteral("C_KVServer::Req_GETBACKUPMODIFIED() > Error in RequestFLU"));
            return KVNET_FAILURE;
        }
        C_KVDeepwynResult parsed;
        result = ParseReply(reply, parsed);
        if (result != KVNET_OK)
            return result;
        for (const C_KVFLU* read : parsed.GetREAD())
            folders.append(KVStrToInt(read->GetParam(QStringLiteral("init"))));
        return KVNET_OK;
    }
    QString reply;
    e_KVNetResult result = PostPlain(QStringLiteral("C_KVServer::Req_GETBACKUPMODIFIED() > "), command, {}, reply);
    // The reply is examined before the result of the post is returned, so an error text gives
    // KVNET_FAILURE whatever code the post had. An empty reply leaves folders alone.
    if (!reply.isEmpty()) {
        if (reply.left(5) == QLatin1String("ERROR"))
            return KVNET_FAILURE;
        folders.clear();
        if (reply.startsWith(QLatin1Char('1')))
            folders.append(10000);
    }
    return result;
}

// Collects the figures in two requests: LSBACKUP for the set and LSUSER for the space of the
// account. The object is created after the first reply, so set can point to a new object even when
// a later step fails; the caller owns it whatever is returned.
e_KVNetResult C_KVServer::Req_INFO_BACKUP(C_KVDataBackupInfo*& set)
{
    if (!IsSignedIn())
        return KVNET_CANCELLED;
    const QString command = QStringLiteral("LSBACKUP");
    QString reply;
    e_KVNetResult result;
    if (GetSessionVersion(command) > 7) {
        C_KVDeepwynRequest request;
        request.SetCommand(command);
        if (PostTraced(QStringLiteral("C_KVVault::Req_INFO_BACKUP() > "), request, reply) != KVNET_OK) {
            Error(QStringLiteral("C_KVServer::Req_INFO_BACKUP() > Error in RequestFLU"));
            return KVNET_FAILURE;
        }
        C_KVDeepwynResult parsed;
        result = ParseFilledReply(reply, parsed);
        if (result != KVNET_OK)
            return result;
        if (parsed.GetMETA().size() != 1)
            return NotOneMeta(QStringLiteral("C_KVServer::Req_INFO_BACKUP()"));
        set = new C_KVDataBackupInfo;
        set->Import(parsed.GetMETA().first(), C_KVDeepwynRequest::kTextVersion);
    } else {
        result = PostPlain(QStringLiteral("C_KVVault::Req_INFO_BACKUP() > "), command, {}, reply);
        if (result != KVNET_OK)
            return result;
        if (reply.isEmpty()) {
            SetEmptyReplyStatus();
            return KVNET_HTTP_ERROR;
        }
        set = new C_KVDataBackupInfo;
        C_KVFLU record;
        result = record.SetFLUString(reply);
        if (result != KVNET_OK)
            return result;
        // A field missing from the reply leaves the member at the value the new object started
        // with, instead of turning it into 0.
        auto read = [&](const char* key, auto apply) {
            const QString value = record.GetParam(QLatin1String(key));
            if (!value.isEmpty())
                apply(value);
        };
        read("backup_space", [&](const QString& v) { set->m_used = KVStrToInt(v); });
        read("space_max", [&](const QString& v) { set->m_quota = KVStrToInt(v); });
        read("backup_nb_files", [&](const QString& v) { set->m_nbFiles = static_cast<int32_t>(KVStrToInt(v)); });
        read("backup_unlimited", [&](const QString& v) { set->m_unlimited = StrToBool(v); });
        read("user_space_free", [&](const QString& v) { set->m_free = KVStrToInt(v); });
    }

    C_KVDeepwynRequest user;
    user.SetCommand(QStringLiteral("LSUSER"));
    // reply still holds the first answer and is reused, so it is emptied to keep that text from
    // being read as the second one.
    reply.clear();
    if (PostTraced(QStringLiteral("C_KVVault::Req_LSUSER() > "), user, reply) != KVNET_OK) {
        Error(QStringLiteral("C_KVServer::Req_INFO_LSUSER > Error in RequestFLU"));
        return KVNET_FAILURE;
    }
    C_KVDeepwynResult parsed;
    result = ParseFilledReply(reply, parsed);
    if (result != KVNET_OK)
        return result;
    if (parsed.GetREAD().isEmpty()) {
        Error(QStringLiteral("C_KVServer::Req_INFO_LSUSER > not 1 READ"));
        return KVNET_FAILURE;
    }
    const C_KVFLU* first = parsed.GetREAD().first();
    // Replaces the free space found above with the figure for the whole account. A space_max of
    // 100 and a space_used of 30 give 70; using more than the maximum gives a negative number.
    set->m_free = KVStrToInt(first->GetParam(QStringLiteral("space_max")))
        - KVStrToInt(first->GetParam(QStringLiteral("space_used")));
    return KVNET_OK;
}

// Changes the password on the service and then in the stored login record. The trace names the
// command alone, since the request holds both passwords.
e_KVNetResult C_KVServer::Req_CHANGEPASSWORD(const QString& oldPassword, const QString& newPassword)
{
    C_KVDeepwynRequest request;
    request.SetCommand(QStringLiteral("CHUSERINFO"));
    request.AddOption(QStringLiteral("old_password"), oldPassword);
    request.AddOption(QStringLiteral("password"), newPassword);
    Trace(QStringLiteral("C_KVServer::Req_CHANGEPASSWORD() > CHUSERINFO"));
    QString reply;
    // Must be done before m_loginMutex is taken below: if the session is lost, this call signs in
    // again and needs that mutex itself.
    e_KVNetResult result = PostFLU(request.GetZORMITString(), reply);
    if (result != KVNET_OK)
        return result;
    C_KVDeepwynResult parsed;
    result = ParseOneMeta(QStringLiteral("C_KVServer::Req_CHANGEPASSWORD()"), reply, parsed);
    if (result != KVNET_OK)
        return result;
    // The service can accept the request without changing anything, so the "updated" field has to
    // confirm it before the stored password is touched.
    if (parsed.GetMETA().first()->GetParam(QStringLiteral("updated")) != QLatin1String("1"))
        return KVNET_PASSWORD_NOT_UPDATED;
    // A later re-login after a lost session must use the password that now holds.
    QMutexLocker login(&m_loginMutex);
    QMutexLocker locker(&m_backupInfoLock);
    if (m_backupInfo)
        m_backupInfo->SetPass(newPassword);
    return KVNET_OK;
}

// key16 must have room for 16 bytes. The copy is made under the lock, so a transfer never sees a
// key half written by Req_GETCRYPTKEY. On false the buffer is untouched and must not be used as a
// key.
bool C_KVServer::GetCryptKey(unsigned char* key16)
{
    QMutexLocker locker(&g_keyLock);
    if (!m_keyHeld || !key16)
        return false;
    std::memcpy(key16, m_key, sizeof(m_key));
    return true;
}

// Clearing the counter matters as much as clearing the key: at 5, Req_GETCRYPTKEY would refuse to
// ask for the next account's key.
void C_KVServer::ResetCryptKey()
{
    QMutexLocker locker(&g_keyLock);
    std::memset(m_key, 0, sizeof(m_key));
    m_keyHeld = false;
    m_NbGetCryptKeyRetry = 0;
}

// Fetches the 16-byte key and keeps it for GetCryptKey. Once a key is held, further calls return
// KVNET_OK without a request, whichever crypto is passed.
e_KVNetResult C_KVServer::Req_GETCRYPTKEY(e_KVCrypto crypto)
{
    // Fetched once per account; after five failures no more requests, and no success either:
    // encrypting without the key would make files nobody can read.
    if (m_NbGetCryptKeyRetry > 4)
        return m_keyHeld ? KVNET_OK : KVNET_BAD_FILE_KEY;
    if (crypto == NOT_CRYPTED)
        return KVNET_BAD_PARAMETER;
    // Counted before the post, so a lost connection and an unreadable reply both use up one of the
    // five tries.
    ++m_NbGetCryptKeyRetry;
    C_KVDeepwynRequest request;
    request.SetCommand(QStringLiteral("GETCRYPTKEY"));
    request.AddParam(QStringLiteral("crypt"), CryptoToString(crypto));
    QString reply;
    const e_KVNetResult result = PostTraced(QStringLiteral("C_KVVault::Req_GETCRYPTKEY() > "), request, reply, true);
    if (result != KVNET_OK)
        return result;
    // A line end left in place would shift the last 16 characters and make the hexadecimal check
    // fail.
    SupprEndL(reply);
    // The key is made of the first and the last 16 digits. With 32 digits these are the two
    // halves; with just 16, both halves are the same.
    const QString first = reply.left(16);
    const QString last = reply.right(16);
    if (reply.size() < 16 || !IsHexText(first) || !IsHexText(last))
        return KVNET_BAD_FILE_KEY;
    const quint64 high = first.toULongLong(nullptr, 16);
    const quint64 low = last.toULongLong(nullptr, 16);
    QMutexLocker locker(&g_keyLock);
    // Fills the bytes from the highest down, so they stand in the order of the digits:
    // "0123456789abcdef" as the first part gives m_key[0] = 0x01 with a shift of 56 and m_key[7] =
    // 0xef with a shift of 0.
    for (int i = 0; i < 8; ++i) {
        m_key[i] = static_cast<unsigned char>(high >> (56 - 8 * i));
        m_key[8 + i] = static_cast<unsigned char>(low >> (56 - 8 * i));
    }
    // Set after the bytes and within the same lock, so that whoever sees it true finds a complete
    // key.
    m_keyHeld = true;
    m_NbGetCryptKeyRetry = 5;
    return KVNET_OK;
}

// Asks for the service's clock, returns it as text and stores the offset to the local clock. Above
// version 6 the reply is a date text; below 7, an unknown version included, it is a number of
// seconds since 1970.
e_KVNetResult C_KVServer::Req_GETSERVERTIME(QString& time)
{
    const int version = GetSessionVersion(QStringLiteral("GETTIMESTAMP"));
    C_KVDeepwynRequest request;
    request.SetCommand(QStringLiteral("GETTIMESTAMP"));
    if (version > 6)
        request.AddParam(QStringLiteral("time_difference"), QStringLiteral("2"));
    QString reply;
    const e_KVNetResult result = PostTraced(QStringLiteral("C_KVVault::Req_GETSERVERTIME() > "), request, reply);
    SupprEndL(reply);
    int lead = 0;
    // Drops control characters in front of the time, which would push the 19 characters read below
    // out of place.
    while (lead < reply.size() && reply.at(lead) < QLatin1Char(' '))
        ++lead;
    reply.remove(0, lead);
    if (result != KVNET_OK)
        return result;
    QDateTime date;
    if (version < 7) {
        bool number = false;
        const qint64 seconds = reply.trimmed().toLongLong(&number);
        if (number)
            date = QDateTime::fromSecsSinceEpoch(seconds);
    } else {
        // 19 is the length of a time such as "2000-01-31 08:05:09"; anything after it is ignored.
        date = StringToDate(reply.left(19));
    }
    // A reply that is no time would store an offset of decades.
    if (!date.isValid())
        return KVNET_BAD_REPLY;
    time = date.toString(QLatin1String(kDateFormat));
    SetServerTime(time);
    return KVNET_OK;
}

// Like Req_GETSERVERTIME, but sends no time_difference and reads the reply as seconds at any
// version. A reply that is no number is replaced by the local time, which makes the stored offset
// about 0 and still returns KVNET_OK.
e_KVNetResult C_KVServer::Req_GETSERVERTIMESTAMP(unsigned int& time)
{
    C_KVDeepwynRequest request;
    request.SetCommand(QStringLiteral("GETTIMESTAMP"));
    QString reply;
    const e_KVNetResult result = PostTraced(QStringLiteral("C_KVVault::Req_GETSERVERTIMESTAMP() > "), request, reply);
    if (result != KVNET_OK)
        return result;
    SupprEndL(reply);
    bool number = false;
    unsigned int seconds = reply.toUInt(&number);
    if (!number)
        seconds = static_cast<unsigned int>(QDateTime::currentSecsSinceEpoch());
    time = seconds;
    SetServerTime(QDateTime::fromSecsSinceEpoch(seconds).toString(QLatin1String(kDateFormat)));
    return KVNET_OK;
}

// state may be null when the code alone matters. It is left alone when the reply is empty or
// starts with "ERROR", so the caller's earlier value stays.
e_KVNetResult C_KVServer::Req_GETLOAD(int* state)
{
    C_KVDeepwynRequest request;
    request.SetCommand(QStringLiteral("GETLOAD"));
    QString reply;
    e_KVNetResult result = PostTraced(QStringLiteral("C_KVVault::Req_GETLOAD() > "), request, reply);
    if (!reply.isEmpty()) {
        if (reply.left(5) == QLatin1String("ERROR")) {
            result = KVNET_FAILURE;
        } else if (state) {
            SupprEndL(reply);
            *state = static_cast<int>(KVStrToInt(reply.trimmed()));
        }
    }
    return result;
}

// Returns the service's load state from the value kept in C_KVNet while that is recent, and asks
// for it otherwise. At most three requests are made, with no pause between them. If all fail, the
// last known state is returned all the same.
int C_KVServer::GetLoad()
{
    QDateTime stamp;
    int state = 0;
    if (!C_KVNet::GetLoad(stamp, state))
        state = 0;
    bool failed = false;
    for (int pass = 0; pass < 3; ++pass) {
        const QDateTime now = QDateTime::currentDateTime();
        // Ends the loop once a state is above 0, not older than m_maxDelay seconds and not from a
        // failed request. After a good answer the next pass stops here. The absolute value also
        // copes with a clock that was set back.
        if (!failed && stamp.isValid() && state > 0 && qAbs(stamp.secsTo(now)) <= m_maxDelay)
            break;
        SendNotice(CMD_TOOL_GUI_NOTIFY, 1);
        const e_KVNetResult result = Req_GETLOAD(&state);
        KVReport(QStringLiteral(" C_KVServer::GetLoad > Refresh Morvex Status : new Morvex state : ")
                + QString::number(state),
            KVREPORT_PRIMARY, kTopicNetwork, 1);
        // For state 5 the second notice is held back, so the first one remains the last word to
        // the interface.
        if (state != 5)
            SendNotice(CMD_TOOL_GUI_NOTIFY, 2);
        stamp = QDateTime::currentDateTime();
        failed = result != KVNET_OK;
        // A failed request must not refresh the kept value, or an old state would pass for a new
        // one.
        if (!failed)
            C_KVNet::SetLoad(stamp, state);
    }
    return state;
}

// Writes configuration values to the service. Keys and values go out as two separate lists matched
// by position, so they need the same length; this is not checked here.
e_KVNetResult C_KVServer::Req_SETCONF(
    const QList<QString>& keys, const QList<QString>& values, QList<e_KVNetResult>& results)
{
    Q_UNUSED(results);
    C_KVDeepwynRequest request;
    request.SetSpecificVersion(GetSessionVersion(QStringLiteral("SETCONF")));
    request.SetCommand(QStringLiteral("SETCONFIGURATION"));
    request.AddParam(QStringLiteral("keys"), QStringList(keys));
    request.AddParam(QStringLiteral("values"), QStringList(values));
    // Waits for a sign-in in progress, so the values go to the backup set that is signed in
    // afterwards. This method must therefore not be called from within a sign-in.
    request.AddOption(QStringLiteral("backup_name"), SignedInBackupName());
    QString reply;
    e_KVNetResult result = PostTraced(QStringLiteral("C_KVServer::Req_SETCONF() > "), request, reply, true);
    if (result != KVNET_OK)
        return result;
    C_KVDeepwynResult parsed;
    result = ParseOneMeta(QStringLiteral("C_KVServer::Req_SETCONF()"), reply, parsed);
    if (result != KVNET_OK)
        return result;
    const QString session = parsed.GetMETA().first()->GetParam(QStringLiteral("session"));
    // The reply may bring a new session, and requests after this one have to use it. Without one,
    // the current ticket stays.
    if (!session.isEmpty())
        C_KVNet::SetVexgarTicket(session);
    return KVNET_OK;
}

// Reads the configuration into two lists with matching positions. They are emptied after the post
// succeeded, so a failed post leaves the caller's lists as they were, while a reply that can't be
// used leaves them empty.
e_KVNetResult C_KVServer::Req_GETCONF(QList<QString>& keys, QList<QString>& values, QList<e_KVNetResult>& results)
{
    Q_UNUSED(results);
    if (!IsSignedIn())
        return KVNET_CANCELLED;
    C_KVDeepwynRequest request;
    request.SetCommand(QStringLiteral("VIEWCONFIGURATION"));
    QString reply;
    e_KVNetResult result = PostTraced(QStringLiteral("C_KVServer::Req_GETCONF() > "), request, reply);
    if (result != KVNET_OK)
        return result;
    keys.clear();
    values.clear();
    C_KVDeepwynResult parsed;
    result = ParseOneMeta(QStringLiteral("C_KVServer::Req_GETCONF()"), reply, parsed);
    if (result != KVNET_OK)
        return result;
    const QString separator = parsed.GetMETA().first()->GetParam(QStringLiteral("multi_separator"));
    for (const C_KVFLU* read : parsed.GetREAD()) {
        const QString key = read->GetParam(QStringLiteral("id_configuration"));
        QString value = read->GetParam(QStringLiteral("value"));
        if (StrToBool(read->GetParam(QStringLiteral("multi")))) {
            // Without a separator the parts can't be told apart, so this entry is logged and left
            // out while the others are still read.
            if (separator.isEmpty()) {
                Error(QStringLiteral("C_KVServer::Req_GETCONF() > conf ") + key
                    + QStringLiteral(" is multi with no separator"));
                continue;
            }
            // Values with several parts are always handed out with '|' between them. With ";" as
            // separator, "a;b;;c" becomes "a|b||c"; empty parts are kept so that positions don't
            // shift.
            if (separator != QLatin1String("|"))
                value = Join(value.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive), QLatin1Char('|'));
        }
        keys.append(key);
        values.append(value);
    }
    return KVNET_OK;
}

// Stores how far the service's clock is ahead of the local one, in seconds: 12:00:30 there and
// 12:00:00 here gives 30, and a clock behind gives a negative number. A text that is no date
// leaves the stored offset alone.
void SetServerTime(const QString& serviceTime)
{
    const QDateTime service = StringToDate(serviceTime);
    if (!service.isValid())
        return;
    const qint64 offset = QDateTime::currentDateTime().secsTo(service);
    if (I_KVCentreAccess* centre = GetCentreAccess())
        centre->SetConfValue(QStringLiteral("delta_server_time"), QString::number(offset), 3);
}

// Works out the service's time from the local clock and the stored offset, without a request. It
// is as good as the last SetServerTime, and a local clock changed since then shifts the result.
// Without access to the configuration, the local time is returned.
QDateTime GetServerTime()
{
    qint64 offset = 0;
    if (I_KVCentreAccess* centre = GetCentreAccess())
        offset = KVStrToInt(centre->GetConfValue(QStringLiteral("delta_server_time")));
    return QDateTime::currentDateTime().addSecs(offset);
}
