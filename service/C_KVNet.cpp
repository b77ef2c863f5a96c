/*
 * Runs each HTTP request on a fresh libcurl handle and turns its outcome into an e_KVNetResult.
 * RequestForm lets one request at a time through per object and calls Perform, which opens the
 * reply file, sets up the handle, builds the form, runs the transfer and has Evaluate judge the
 * code and headers. Where a progress callback is installed, OnProgress applies cancel, pause and
 * changed speed caps during the transfer. Settings, ticket and caps belong to the whole process
 * and are copied when a request starts. g_globalLock keeps libcurl's global state in place while
 * transfers run.
 */
#include "service/C_KVNet.h"

#include "service/C_KVInternetCheckConnexion.h"
#include "service/I_KVUploadSource.h"
#include "service/KVServiceAccess.h"

#include "core/command/C_KVCommand.h"
#include "foundation/I_KVCommandReceive.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QReadWriteLock>
#include <QThread>

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

std::atomic<qint64> C_KVNet::m_timeout { 45 };
std::atomic<bool> C_KVNet::m_useProxy { false };

namespace {
const QString kMask = QStringLiteral("****");

// The text settings are replaced whole under one lock; a request copies them when it starts, so a
// setter never frees a text that a running transfer still uses.
struct st_Settings {
    QString userAgent;
    QString proxy;
    QString auth;
    QString pubPem;
    QString privPem;
    QString authorityPem;
    QString passPem;
    QString ticket;
    QString device;
    bool deviceSet = false;
    bool verifyPeer = true;
    bool utf8 = false;
    qint64 uploadLimit = -1;
    qint64 downloadLimit = -1;
    int load = 0;
    QDateTime loadStamp;
};
// Guards g_settings and the two cap counters. It is not recursive, so code that holds it must not
// call a setter or getter of this class; Masked and Perform release it before they call
// GetVexgarDevice.
QMutex g_settingsMutex;
st_Settings g_settings;
QMutex g_userAgentMutex;

// Counted up at each change of a cap, under the settings mutex; every running transfer compares it with
// the count its own cap came from, so that a request starting meanwhile takes the change from none.
quint64 g_uploadBWChanges = 0;
quint64 g_downloadBWChanges = 0;
// Shared by every transfer of the process, so progress goes out at most once a second per direction.
std::atomic<qint64> g_lastUploadInfos { QDateTime::currentMSecsSinceEpoch() };
std::atomic<qint64> g_lastDownloadInfos { QDateTime::currentMSecsSinceEpoch() };
std::atomic<qint64> g_pauseHoldMs { 410000 };
std::atomic<qint64> g_pauseResumeMs { 430000 };

// Transfers hold it for reading; the global clean-up takes it for writing, so libcurl's global
// state is never torn down under a running transfer.
QReadWriteLock g_globalLock;
// Guards g_globalReady and g_share. Where g_globalLock is needed as well, that one is taken first.
QMutex g_initMutex;
bool g_globalReady = false;

// Every request is a fresh transfer of its own, but the connections of earlier ones are kept in
// this share and taken up again (a TCP and TLS handshake saved per request). Only connections are
// shared: no cookie, no session state passes from one request to the next.
CURLSH* g_share = nullptr;
QMutex g_shareMutexes[CURL_LOCK_DATA_LAST];

void LockShare(CURL*, curl_lock_data data, curl_lock_access, void*)
{
    // There is one mutex for each kind of shared data. A kind beyond the table falls back to the
    // first mutex, here and in UnlockShare alike, so that each lock meets its own unlock.
    g_shareMutexes[data < CURL_LOCK_DATA_LAST ? data : 0].lock();
}

void UnlockShare(CURL*, curl_lock_data data, void*)
{
    g_shareMutexes[data < CURL_LOCK_DATA_LAST ? data : 0].unlock();
}

// Under g_initMutex. Without a share every request opens its own connection, as before.
void MakeShare()
{
    if (g_share)
        return;
    g_share = curl_share_init();
    if (!g_share)
        return;
    const bool set = curl_share_setopt(g_share, CURLSHOPT_LOCKFUNC, &LockShare) == CURLSHE_OK
        && curl_share_setopt(g_share, CURLSHOPT_UNLOCKFUNC, &UnlockShare) == CURLSHE_OK
        && curl_share_setopt(g_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) == CURLSHE_OK;
    // A share that did not take all three options is thrown away: without the lock functions,
    // several threads would use its connections with nothing to keep them apart.
    if (!set) {
        curl_share_cleanup(g_share);
        g_share = nullptr;
    }
}

// Under g_initMutex, with no transfer running (the global lock held for writing).
void GlobalCleanup()
{
    // The share is a libcurl object of its own and has to be gone before the global state it
    // relies on is torn down.
    if (g_share) {
        curl_share_cleanup(g_share);
        g_share = nullptr;
    }
    curl_global_cleanup();
}

bool EnsureGlobal()
{
    // A failed initialisation is tried again at the next request. MakeShare is called even when
    // libcurl was ready already, because a reset in RequestForm drops the share and leaves it to
    // the next request to make a new one.
    QMutexLocker locker(&g_initMutex);
    if (!g_globalReady)
        g_globalReady = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    if (g_globalReady)
        MakeShare();
    return g_globalReady;
}

void Trace(const QString& text, e_KVReportType level = KVREPORT_SECONDARY)
{
    KVReport(text, level, C_KVNet::kTopicNetwork);
}

void Error(const QString& text)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, C_KVNet::kTopicError);
}

constexpr long kTransferBuffer = 100L * 1024;
// How long a cancel waits for the answer to a body sent whole.
constexpr qint64 kAnswerAfterCancelMs = 30000;

qint64 SpeedFor(qint64 limit)
{
    // libcurl counts in bytes per second. A limit of 250 becomes 250,000, while -1, no cap,
    // becomes 1,000,000,000.
    return limit == -1 ? 1000000000LL : limit * 1000;
}

struct st_CurlName {
    int code;
    const char* name;
};
// The codes with a name are those after which the connectivity checker probes.
const st_CurlName kCurlNames[] = {
    { 1, "UNSUPPORTED_PROTOCOL" },
    { 2, "FAILED_INIT" },
    { 3, "URL_MALFORMAT" },
    { 5, "COULDNT_RESOLVE_PROXY" },
    { 6, "COULDNT_RESOLVE_HOST" },
    { 7, "COULDNT_CONNECT" },
    { 8, "FTP_WEIRD_SERVER_REPLY" },
    { 11, "FTP_WEIRD_PASS_REPLY" },
    { 13, "FTP_WEIRD_PASV_REPLY" },
    { 14, "FTP_WEIRD_227_FORMAT" },
    { 15, "FTP_CANT_GET_HOST" },
    { 18, "PARTIAL_FILE" },
    { 19, "FTP_COULDNT_RETR_FILE" },
    { 22, "HTTP_RETURNED_ERROR" },
    { 23, "WRITE_ERROR" },
    { 26, "READ_ERROR" },
    { 27, "OUT_OF_MEMORY" },
    { 28, "OPERATION_TIMEOUTED" },
    { 30, "FTP_PORT_FAILED" },
    { 31, "FTP_COULDNT_USE_REST" },
    { 34, "HTTP_POST_ERROR" },
    { 35, "SSL_CONNECT_ERROR" },
    { 36, "BAD_DOWNLOAD_RESUME" },
    { 37, "FILE_COULDNT_READ_FILE" },
    { 38, "LDAP_CANNOT_BIND" },
    { 39, "LDAP_SEARCH_FAILED" },
    { 41, "FUNCTION_NOT_FOUND" },
    { 42, "ABORTED_BY_CALLBACK" },
    { 43, "BAD_FUNCTION_ARGUMENT" },
    { 45, "INTERFACE_FAILED" },
    { 47, "TOO_MANY_REDIRECTS" },
    { 48, "UNKNOWN_TELNET_OPTION" },
    { 49, "TELNET_OPTION_SYNTAX" },
    { 51, "PEER_FAILED_VERIFICATION" },
    { 52, "GOT_NOTHING" },
    { 53, "SSL_ENGINE_NOTFOUND" },
    { 54, "SSL_ENGINE_SETFAILED" },
    { 55, "SEND_ERROR" },
    { 56, "RECV_ERROR" },
    { 58, "SSL_CERTPROBLEM" },
    { 59, "SSL_CIPHER" },
    { 60, "SSL_CACERT" },
    { 61, "BAD_CONTENT_ENCODING" },
    { 62, "LDAP_INVALID_URL" },
    { 63, "FILESIZE_EXCEEDED" },
    { 65, "SEND_FAIL_REWIND" },
    { 66, "SSL_ENGINE_INITFAILED" },
    { 67, "LOGIN_DENIED" },
    { 77, "SSL_CACERT_BADFILE" },
};

QString CurlCodeText(int code)
{
    if (code == 28)
        return QStringLiteral("result   CURLE_OPERATION_TIMEOUTED");
    // A code without an entry gives an empty text; the log line in Evaluate then still carries
    // libcurl's own error text.
    for (const st_CurlName& entry : kCurlNames)
        if (entry.code == code)
            return QStringLiteral("result = CURLE_") + QLatin1String(entry.name);
    return QString();
}

e_KVNetResult ResultOfCurlCode(int code)
{
    // The numbers are the CURLE codes listed in kCurlNames. Code 28 covers a connection that took
    // too long as well as a transfer that stayed too slow, and 42 is what a progress callback
    // answering 1 leads to. Codes 27 and 43 give KVNET_FAILURE here, but Perform replaces that
    // with KVNET_RETRIES_EXHAUSTED.
    switch (code) {
    case 3:
    case 6:
        return KVNET_BAD_URL;
    case 5:
        return KVNET_PROXY_UNRESOLVED;
    case 7:
    case 28:
        return KVNET_NO_CONNECTION;
    case 23:
        return KVNET_LOCAL_FILE_ERROR;
    case 42:
        return KVNET_CANCELLED;
    case 35:
    case 51:
    case 53:
    case 54:
    case 58:
    case 59:
    case 60:
    case 66:
    case 77:
        return KVNET_TLS_FAILURE;
    default:
        return KVNET_FAILURE;
    }
}

// A field that may carry a password or a session secret: its value never reaches a log.
bool IsSecretName(const QString& name)
{
    // A match anywhere in the name is enough, in any letter case, so "UserPassword" and "HASH2"
    // both count as secret.
    return name.contains(QLatin1String("pass"), Qt::CaseInsensitive)
        || name.contains(QLatin1String("ticket"), Qt::CaseInsensitive)
        || name.contains(QLatin1String("hash"), Qt::CaseInsensitive);
}

// "a=1&ticket=x": the values of secret keys masked.
QString MaskedQuery(const QString& body)
{
    QStringList pairs = body.split(QLatin1Char('&'));
    for (QString& pair : pairs) {
        const int equal = pair.indexOf(QLatin1Char('='));
        // "login=bob&password=x&hash=7" becomes "login=bob&password=****&hash=****". A pair
        // without "=" or with nothing before it stays as it is.
        if (equal > 0 && IsSecretName(pair.left(equal)))
            pair = pair.left(equal + 1) + kMask;
    }
    return pairs.join(QLatin1Char('&'));
}

// The local 8-bit form libcurl gets for URLs, agent, proxy texts and file paths.
QByteArray LocalBytes(const QString& text)
{
    return text.toLocal8Bit();
}

bool StartsWithNoCase(const QString& line, const QString& prefix)
{
    return line.startsWith(prefix, Qt::CaseInsensitive);
}
} // namespace

// Everything one request needs until its handle is cleaned up. It lives on the stack of
// RequestForm, and libcurl holds its address and pointers into its byte arrays, so neither the
// struct nor those arrays may be moved or changed while the handle exists.
struct C_KVNet::st_Transfer {
    CURL* curl = nullptr;
    FILE* file = nullptr;
    QByteArray* memory = nullptr;
    curl_mime* mime = nullptr;
    curl_slist* headers = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};
    // Kept alive until the transfer ends: libcurl does not copy these.
    QByteArray url, agent, proxy, auth, interface, caFile, pubPem, privPem, authorityPem, passPem, rawBody;
    QString replyFile;
    // The file part made while it is sent.
    I_KVUploadSource* source = nullptr;
    bool login = false;
    // The settings and the device as they were when the request started.
    st_Settings settings;
    QString device;
};

struct st_KVNetCallbacks {
    static size_t Write(char* data, size_t size, size_t count, void* target)
    {
        auto* transfer = static_cast<C_KVNet::st_Transfer*>(target);
        const size_t bytes = size * count;
        if (!data || !transfer)
            return 0;
        // With an item size of 1, fwrite returns the bytes written. libcurl takes any count below
        // the one it offered as a write error, code 23, so a short write to the file ends the
        // request with KVNET_LOCAL_FILE_ERROR.
        if (transfer->file)
            return std::fwrite(data, 1, bytes, transfer->file);
        if (!transfer->memory)
            return 0;
        transfer->memory->append(data, static_cast<int>(bytes));
        return bytes;
    }

    static size_t Header(char* data, size_t size, size_t count, void* target)
    {
        auto* net = static_cast<C_KVNet*>(target);
        const size_t bytes = size * count;
        // libcurl calls this once for each header line, status lines and those of interim
        // responses included. m_headerLines can therefore hold more than one status line, which is
        // why Evaluate takes the last.
        net->m_headerLines.append(QString::fromLatin1(data, static_cast<int>(bytes)));
        return bytes;
    }

    static size_t ReadSource(char* into, size_t size, size_t count, void* target)
    {
        auto* transfer = static_cast<C_KVNet::st_Transfer*>(target);
        const qint64 got = transfer->source->Read(into, static_cast<qint64>(size) * static_cast<qint64>(count));
        // A count of 0 tells libcurl that the part has ended, so a failed read must not be passed
        // on as 0: a negative count becomes an abort.
        return got < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(got);
    }

    static int SeekSource(void* target, curl_off_t offset, int origin)
    {
        auto* transfer = static_cast<C_KVNet::st_Transfer*>(target);
        // libcurl rewinds a part when the body has to go out again, for instance after a kept
        // connection turned out to be closed. A return to the very start is the one move a source
        // offers.
        if (offset != 0 || origin != SEEK_SET)
            return CURL_SEEKFUNC_CANTSEEK;
        return transfer->source->Rewind() ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
    }

    static int Upload(void* self, curl_off_t, curl_off_t, curl_off_t ulTotal, curl_off_t ulNow)
    {
        return static_cast<C_KVNet*>(self)->OnProgress(
            true, static_cast<quint64>(ulNow), static_cast<quint64>(ulTotal));
    }

    static int Download(void* self, curl_off_t, curl_off_t dlNow, curl_off_t, curl_off_t)
    {
        auto* net = static_cast<C_KVNet*>(self);
        // The total comes from m_downloadTotal instead of libcurl's own figure, which for a ranged
        // request covers just the part asked for.
        return net->OnProgress(false, static_cast<quint64>(dlNow), net->m_downloadTotal.load());
    }
};

C_KVNet::C_KVNet()
    : m_jsonLog(GetServiceDebugOption(QStringLiteral("LogHttpJson")) == QLatin1String("YES"))
{
}

C_KVNet::~C_KVNet()
{
    m_receive = nullptr;
}

void C_KVNet::SetReceive(I_KVCommandReceive* receiver)
{
    m_receive = receiver;
    // m_progress decides whether Perform installs a progress callback. Without one, a transfer
    // that is already running does not look at cancel, pause or new caps.
    m_progress = receiver != nullptr;
}

void C_KVNet::Cancel_old(unsigned char)
{
    m_cancel = true;
}

void C_KVNet::UnCancel()
{
    m_cancel = false;
}

void C_KVNet::Cancel(uint64_t transaction)
{
    C_KVCancel::Cancel(transaction);
}

void C_KVNet::Pause(uint64_t transaction)
{
    C_KVCancel::Pause(transaction);
    // This only leaves a wish. ApplyPause carries it out on the thread of the transfer, since a
    // libcurl handle must not be used from two threads at once.
    m_pauseAsked = true;
}

void C_KVNet::Resume(uint64_t transaction)
{
    C_KVCancel::Resume(transaction);
    m_pauseAsked = false;
}

void C_KVNet::SetUserAgent(const QString& agent)
{
    // The agent is written with both mutexes held, so it can be compared here under this one
    // alone, and KVReport runs without g_settingsMutex. The order is this mutex first, then
    // g_settingsMutex.
    QMutexLocker locker(&g_userAgentMutex);
    if (agent != g_settings.userAgent)
        KVReport(QStringLiteral(" C_KVNet::SetUserAgent() > ") + agent, KVREPORT_PRIMARY, kTopicNetwork);
    QMutexLocker settings(&g_settingsMutex);
    g_settings.userAgent = agent;
}

QString C_KVNet::GetUserAgent()
{
    QMutexLocker settings(&g_settingsMutex);
    return g_settings.userAgent;
}

void C_KVNet::SetProxyConf(const QString& address, const QString& port)
{
    QMutexLocker locker(&g_settingsMutex);
    g_settings.proxy = address + QLatin1Char(':') + port;
}

QString C_KVNet::GetProxyConf()
{
    QMutexLocker locker(&g_settingsMutex);
    return g_settings.proxy;
}

void C_KVNet::SetProxyAuthentify(const QString& user, const QString& password)
{
    QMutexLocker locker(&g_settingsMutex);
    g_settings.auth = user + QLatin1Char(':') + password;
}

void C_KVNet::SetSSLVerifyPeer(bool verify)
{
    QMutexLocker locker(&g_settingsMutex);
    g_settings.verifyPeer = verify;
}

void C_KVNet::SetResultUtf8(bool utf8)
{
    QMutexLocker locker(&g_settingsMutex);
    g_settings.utf8 = utf8;
}

void C_KVNet::SetPublicCertificate(const QString& path)
{
    QMutexLocker locker(&g_settingsMutex);
    g_settings.pubPem = path;
}

void C_KVNet::SetPrivateCertificate(const QString& path)
{
    QMutexLocker locker(&g_settingsMutex);
    g_settings.privPem = path;
}

void C_KVNet::SetAuthorithyCertificate(const QString& path)
{
    QMutexLocker locker(&g_settingsMutex);
    g_settings.authorityPem = path;
}

void C_KVNet::SetCertifPassword(const QString& password)
{
    QMutexLocker locker(&g_settingsMutex);
    g_settings.passPem = password;
}

void C_KVNet::SetBandWidthUploadLimit(qint64 limit)
{
    // Zero and negative limits mean no cap and are stored as -1, the value that SpeedFor and
    // SetUpHandle test for. Setting the same limit again leaves the counter alone, so running
    // transfers have nothing to take up.
    if (limit <= 0)
        limit = -1;
    QMutexLocker locker(&g_settingsMutex);
    if (g_settings.uploadLimit != limit) {
        g_settings.uploadLimit = limit;
        ++g_uploadBWChanges;
    }
}

qint64 C_KVNet::GetBandWidthUploadLimit()
{
    QMutexLocker locker(&g_settingsMutex);
    return g_settings.uploadLimit;
}

void C_KVNet::SetBandWidthDownloadLimit(qint64 limit)
{
    if (limit <= 0)
        limit = -1;
    QMutexLocker locker(&g_settingsMutex);
    if (g_settings.downloadLimit != limit) {
        g_settings.downloadLimit = limit;
        ++g_downloadBWChanges;
    }
}

void C_KVNet::SetVexgarTicket(const QString& ticket)
{
    QMutexLocker locker(&g_settingsMutex);
    g_settings.ticket = ticket;
}

QString C_KVNet::GetVexgarTicket()
{
    QMutexLocker locker(&g_settingsMutex);
    return g_settings.ticket;
}

bool C_KVNet::IsSessionActive()
{
    QMutexLocker locker(&g_settingsMutex);
    return !g_settings.ticket.isEmpty();
}

void C_KVNet::SetVexgarDevice(const QString& device)
{
    QMutexLocker locker(&g_settingsMutex);
    g_settings.device = device;
    // Marks an explicit choice, even of an empty text: GetVexgarDevice then no longer looks at the
    // core option or the default, and BuildForm sends no device field when the text is empty.
    g_settings.deviceSet = true;
}

QString C_KVNet::GetVexgarDevice()
{
    {
        QMutexLocker locker(&g_settingsMutex);
        if (g_settings.deviceSet)
            return g_settings.device;
    }
    const QString configured = GetServiceCoreOption(QStringLiteral("VEXGAR_DEVICE"));
    return configured.isEmpty() ? QString::fromLatin1(kDefaultDevice) : configured;
}

void C_KVNet::SetLoad(const QDateTime& time, int state)
{
    QMutexLocker locker(&g_settingsMutex);
    g_settings.loadStamp = time;
    g_settings.load = state;
}

bool C_KVNet::GetLoad(QDateTime& time, int& state)
{
    QMutexLocker locker(&g_settingsMutex);
    // With no load noted yet, or a last state of 0, the caller's time and state stay untouched.
    if (g_settings.loadStamp.isNull() || g_settings.load <= 0)
        return false;
    time = g_settings.loadStamp;
    state = g_settings.load;
    return true;
}

void C_KVNet::CurlClean()
{
    // Waits until no transfer holds the lock for reading, so a call from inside a request on the
    // same thread would never return. The next request initialises libcurl again through
    // EnsureGlobal.
    QWriteLocker global(&g_globalLock);
    QMutexLocker locker(&g_initMutex);
    if (g_globalReady) {
        GlobalCleanup();
        g_globalReady = false;
    }
}

void C_KVNet::SetPauseLimits(qint64 holdMs, qint64 resumeMs)
{
    // holdMs has to be the smaller of the two: ApplyPause lets the connection move in the span
    // between them.
    g_pauseHoldMs = holdMs;
    g_pauseResumeMs = resumeMs;
}

bool C_KVNet::VerifyTls()
{
    {
        QMutexLocker locker(&g_settingsMutex);
        if (g_settings.verifyPeer)
            return true;
    }
    // Turning verification off takes an explicit "no" in the core options as well.
    const QString option = GetServiceCoreOption(QStringLiteral("SSL_VERIFY_HOST")).trimmed().toLower();
    // An empty option keeps verification on, and so does any text other than these three.
    return !(option == QLatin1String("0") || option == QLatin1String("false") || option == QLatin1String("no"));
}

QString C_KVNet::Masked(const QString& text)
{
    QString masked = text;
    QString ticket, device;
    {
        QMutexLocker locker(&g_settingsMutex);
        ticket = g_settings.ticket;
        device = g_settings.deviceSet ? g_settings.device : QString();
    }
    if (device.isEmpty())
        device = GetVexgarDevice();
    // The test for an empty text matters: QString::replace with an empty search text would insert
    // the mask all through the line.
    if (!ticket.isEmpty())
        masked.replace(ticket, kMask);
    if (!device.isEmpty())
        masked.replace(device, kMask);
    return masked;
}

e_KVNetResult C_KVNet::RequestForm(quint64 transaction, const QString& url, const QMap<QString, QString>* files,
    const QMap<QString, QString>* fields, const QString& replyFile, QString& reply, const QString& rawBody, bool login,
    QStringList* headerLines)
{
    QByteArray bytes;
    const e_KVNetResult result
        = RequestForm(transaction, url, files, fields, replyFile, bytes, rawBody, login, headerLines);
    bool utf8;
    {
        QMutexLocker locker(&g_settingsMutex);
        utf8 = g_settings.utf8;
    }
    // Latin-1 turns each byte into one character, so a reply in any encoding gets through without
    // a decoding error. UTF-8 is used once SetResultUtf8 asked for it.
    reply = utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
    if (replyFile.isEmpty() && !login && !m_secretReply)
        Trace(QStringLiteral(" C_KVNet::RequestForm() > Result string is:") + Masked(reply.left(1024)));
    return result;
}

e_KVNetResult C_KVNet::RequestForm(quint64 transaction, const QString& url, const QMap<QString, QString>* files,
    const QMap<QString, QString>* fields, const QString& replyFile, QByteArray& reply, const QString& rawBody,
    bool login, QStringList* headerLines)
{
    Trace(QStringLiteral(" C_KVNet::RequestForm()"), KVREPORT_FULL);
    m_transactionID = transaction;

    // One object runs one request at a time. A second caller waits 500 ms, asks the running
    // request to cancel, waits another 500 ms and then gives up with KVNET_TRANSPORT_BUSY, about a
    // second after it came.
    if (!m_requestMutex.tryLock()) {
        QThread::msleep(500);
        m_cancel = true;
        KVReport(QStringLiteral(" C_KVNet::RequestForm() > wait for unlock ... cancel previous request"),
            KVREPORT_PRIMARY, kTopicNetwork);
        QThread::msleep(500);
        if (!m_requestMutex.tryLock()) {
            Error(QStringLiteral("C_KVNet::RequestForm() > fail, function locked"));
            return KVNET_TRANSPORT_BUSY;
        }
        Trace(QStringLiteral(" C_KVNet::RequestForm() > ok, unlocked"), KVREPORT_FULL);
    }
    // Cleared only with the lock held: any earlier, this would take back the cancel just meant for
    // the previous request.
    m_cancel = false;
    m_paused = false;
    m_curl = nullptr;

    st_Transfer transfer;
    e_KVNetResult result;
    {
        // Held for the transfer alone. The reset further down asks for the same lock for writing,
        // which could not succeed while this thread still held it for reading.
        QReadLocker global(&g_globalLock);
        result = Perform(transfer, transaction, url, files, fields, replyFile, reply, rawBody, login, headerLines);
    }
    if (result == KVNET_RETRIES_EXHAUSTED) {
        // libcurl ran out of memory or refused an argument: start its global state afresh, but only
        // while no other transfer of the process runs.
        Error(QStringLiteral("C_KVNet::RequestForm() > Error in curl : reset all"));
        // Other running transfers make this attempt fail at once instead of waiting. The reset is
        // then skipped, and the caller still gets KVNET_RETRIES_EXHAUSTED.
        if (g_globalLock.tryLockForWrite()) {
            {
                QMutexLocker locker(&g_initMutex);
                if (g_globalReady)
                    GlobalCleanup();
                QThread::msleep(500);
                // GlobalCleanup dropped the share as well. It is not made again here; EnsureGlobal
                // does that for the next request.
                g_globalReady = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
                if (!g_globalReady) {
                    Error(QStringLiteral("C_KVNet::RequestForm() > cannot init curl : retry !"));
                    g_globalReady = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
                    if (!g_globalReady)
                        Error(QStringLiteral("C_KVNet::RequestForm() > cannot init curl !"));
                }
            }
            g_globalLock.unlock();
        }
        QThread::msleep(250);
    }
    m_requestMutex.unlock();
    return result;
}

e_KVNetResult C_KVNet::Perform(st_Transfer& transfer, quint64 transaction, const QString& url,
    const QMap<QString, QString>* files, const QMap<QString, QString>* fields, const QString& replyFile,
    QByteArray& reply, const QString& rawBody, bool login, QStringList* headerLines)
{
    Q_UNUSED(transaction);
    if (url.size() < 8) {
        Error(QStringLiteral("C_KVNet::RequestForm() > url length < 8"));
        return KVNET_BAD_URL;
    }
    reply.clear();

    const bool toFile = !replyFile.isEmpty();
    if (toFile) {
        const e_KVNetResult opened = OpenReplyFile(transfer, replyFile);
        if (opened != KVNET_OK)
            return opened;
    }

    {
        // Settings and counters are copied under one lock, so they belong together. A cap changed
        // later raises the global counter above the copy, and OnProgress notices the difference;
        // copied apart, a change in between could go unnoticed.
        QMutexLocker locker(&g_settingsMutex);
        transfer.settings = g_settings;
        m_uploadBWChanges = g_uploadBWChanges;
        m_downloadBWChanges = g_downloadBWChanges;
    }
    transfer.device = GetVexgarDevice();

    if (!SetUpHandle(transfer, url))
        return KVNET_RETRIES_EXHAUSTED;
    CURL* curl = transfer.curl;
    ConnectReplySink(transfer, reply, toFile);

    QJsonArray jsonParameters;
    QString rangeLine;
    const bool withRaw = BuildForm(transfer, files, fields, rawBody, login, rangeLine, jsonParameters);

    if (m_progress) {
        // One callback reports one direction, and download wins when both apply. A range line
        // counts as a download even when the reply goes to memory. A plain form post is neither
        // and gets no callback.
        const bool download = toFile || !rangeLine.isEmpty();
        const bool upload = (files && !files->isEmpty()) || m_source;
        if (download || upload) {
            curl_easy_setopt(
                curl, CURLOPT_XFERINFOFUNCTION, download ? &st_KVNetCallbacks::Download : &st_KVNetCallbacks::Upload);
            curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
            curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        }
    }

    // The Header callback only appends, so lines of an earlier request on this object would
    // otherwise be judged again.
    m_headerLines.clear();
    m_retryAfter = 0;
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &st_KVNetCallbacks::Header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);

    curl_easy_setopt(
        curl, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(SpeedFor(transfer.settings.downloadLimit)));
    curl_easy_setopt(
        curl, CURLOPT_MAX_SEND_SPEED_LARGE, static_cast<curl_off_t>(SpeedFor(transfer.settings.uploadLimit)));

    if (withRaw) {
        // libcurl does not copy the data of CURLOPT_POSTFIELDS, so the bytes are kept in transfer
        // until the handle is gone.
        transfer.rawBody = rawBody.toUtf8();
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.rawBody.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, transfer.rawBody.constData());
        const QString logged = login ? kMask : MaskedQuery(Masked(rawBody));
        Trace(QStringLiteral(" C_KVNet::RequestForm() > postParam : ") + logged, KVREPORT_FULL);
        if (m_jsonLog)
            jsonParameters.append(QJsonObject { { QStringLiteral("POSTFIELDS"), logged } });
    }

    transfer.url = LocalBytes(url);
    curl_easy_setopt(curl, CURLOPT_URL, transfer.url.constData());
    Trace(QStringLiteral(" C_KVNet::RequestForm() > URL : ") + url, KVREPORT_FULL);

    transfer.login = login;
    if (login) {
        // The cookie engine runs in memory: the session ticket never touches the disk.
        curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    }

    int code = CURLE_OK;
    // A cancel that came in during the set-up skips the transfer. The result then stays
    // KVNET_CANCELLED, and code stays CURLE_OK, so the check at the end does not take it for a
    // libcurl failure.
    const bool performed = !m_cancel;
    // OnProgress starts this clock once the body is out. One left running by an earlier request
    // could make the wait for the answer look over before it began.
    m_bodySent.invalidate();
    if (performed)
        code = curl_easy_perform(curl);

    if (m_jsonLog) {
        const QJsonObject record { { QStringLiteral("gate"), ExtractName(url) },
            { QStringLiteral("parameters"), jsonParameters },
            { QStringLiteral("result"),
                toFile || login || m_secretReply ? QString() : Masked(QString::fromLatin1(reply)) } };
        KVReport(
            QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)), KVREPORT_SECONDARY, kTopicJson);
    }

    e_KVNetResult result = KVNET_CANCELLED;
    if (performed)
        result = Evaluate(transfer, code, !toFile, reply);

    if (headerLines && performed)
        headerLines->append(m_headerLines);

    // The cookies belong to the handle, so the ticket has to be read before the clean-up below.
    if (login && performed)
        TakeSessionTicket(transfer);

    // The pointer is cleared before the handle is freed, so nothing can pick up a dead one. The
    // form and the header list go after the handle that refers to them; both may be null, which
    // libcurl's free functions accept.
    m_curl = nullptr;
    curl_easy_cleanup(curl);
    curl_mime_free(transfer.mime);
    curl_slist_free_all(transfer.headers);

    CloseReplyFile(transfer, replyFile);

    // Tested after everything is released, because this result makes RequestForm tear down the
    // global state. It replaces the KVNET_FAILURE that Evaluate gave for both codes.
    if (code == CURLE_OUT_OF_MEMORY || code == CURLE_BAD_FUNCTION_ARGUMENT)
        return KVNET_RETRIES_EXHAUSTED;
    return result;
}

e_KVNetResult C_KVNet::OpenReplyFile(st_Transfer& transfer, const QString& replyFile)
{
    // A download's bytes are the user's alone from the first one.
    FILE* probe = OpenPrivateFile(replyFile, "ab");
    // The file is first opened for appending, which leaves existing content alone; "wb", which
    // empties it, comes only once that has worked. The second try after 500 ms helps when the file
    // was held only briefly by something else.
    if (!probe) {
        QThread::msleep(500);
        probe = OpenPrivateFile(replyFile, "ab");
    }
    if (!probe) {
        Error(QStringLiteral("C_KVNet::RequestForm() > open failed : ") + replyFile);
        return KVNET_LOCAL_FILE_ERROR;
    }
    std::fclose(probe);
    transfer.file = OpenPrivateFile(replyFile, "wb");
    if (!transfer.file) {
        Error(QStringLiteral("C_KVNet::RequestForm() > _wfopen() failed : ") + replyFile);
        return KVNET_LOCAL_FILE_ERROR;
    }
    // A buffer of 1 MiB gathers libcurl's smaller pieces into large disk writes. It has to be set
    // before the first write to the file.
    std::setvbuf(transfer.file, nullptr, _IOFBF, 1 << 20);
    transfer.replyFile = replyFile;
    return KVNET_OK;
}

bool C_KVNet::SetUpHandle(st_Transfer& transfer, const QString& url)
{
    if (!EnsureGlobal() || !(transfer.curl = curl_easy_init())) {
        // Perform returns right after this failure without reaching CloseReplyFile, so the file is
        // closed here.
        if (transfer.file)
            std::fclose(transfer.file);
        Error(QStringLiteral("C_KVNet::RequestForm() > cannot init curl !"));
        return false;
    }
    CURL* curl = transfer.curl;
    const st_Settings& settings = transfer.settings;
    m_curl = curl;
    transfer.agent = LocalBytes(settings.userAgent);
    // Without this option libcurl may use signals to time out name lookups, which does not work in
    // a program with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
    {
        // Set while the share cannot be cleaned up: transfers hold the global lock.
        QMutexLocker locker(&g_initMutex);
        if (g_share)
            curl_easy_setopt(curl, CURLOPT_SHARE, g_share);
    }
    curl_easy_setopt(curl, CURLOPT_USERAGENT, transfer.agent.constData());
    // m_timeout limits the connecting phase alone, 45 s by default. There is no limit on the whole
    // transfer: it is given up only after 3600 s below 10 bytes per second, so a large file on a
    // slow line can finish.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_timeout.load()));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 10L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 3600L);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
    // No resolved name is kept, so a new connection looks its host up again and follows a changed
    // address or network.
    curl_easy_setopt(curl, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, transfer.errorText);
    // Large bodies move in large steps: fewer callbacks and system calls per megabyte. libcurl's
    // rate limit works in whole buffers, so a capped direction keeps the default size.
    if (settings.downloadLimit == -1)
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kTransferBuffer);
    if (settings.uploadLimit == -1)
        curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, kTransferBuffer);

    const QString interface = GetServiceDebugOption(QStringLiteral("NetworkInterface"));
    if (!interface.isEmpty()) {
        transfer.interface = interface.toLatin1();
        curl_easy_setopt(curl, CURLOPT_INTERFACE, transfer.interface.constData());
    }
    if (m_useProxy) {
        transfer.proxy = LocalBytes(settings.proxy);
        transfer.auth = LocalBytes(settings.auth);
        curl_easy_setopt(curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(curl, CURLOPT_PROXYUSERPWD, transfer.auth.constData());
        curl_easy_setopt(curl, CURLOPT_PROXY, transfer.proxy.constData());
    }

    if (url.size() > 4 && (url.at(4) == QLatin1Char('s') || url.at(4) == QLatin1Char('S'))) {
        const bool clientCertificate = !settings.pubPem.isEmpty() && !settings.privPem.isEmpty()
            && !settings.authorityPem.isEmpty() && !settings.passPem.isEmpty();
        // All four texts are needed; with one of them empty, the request goes the way without a
        // client certificate. A missing file is logged but does not stop the set-up, so the
        // failure then shows up in the transfer.
        if (clientCertificate) {
            for (const QString& path : { settings.pubPem, settings.privPem, settings.authorityPem })
                if (!FileExists(path))
                    Error(QStringLiteral("SSL certificate ") + path + QStringLiteral(" does not exist"));
            transfer.pubPem = LocalBytes(settings.pubPem);
            transfer.privPem = LocalBytes(settings.privPem);
            transfer.authorityPem = LocalBytes(settings.authorityPem);
            transfer.passPem = LocalBytes(settings.passPem);
            curl_easy_setopt(curl, CURLOPT_SSLCERT, transfer.pubPem.constData());
            curl_easy_setopt(curl, CURLOPT_SSLCERTTYPE, "PEM");
            curl_easy_setopt(curl, CURLOPT_SSLKEY, transfer.privPem.constData());
            curl_easy_setopt(curl, CURLOPT_SSLKEYTYPE, "PEM");
            curl_easy_setopt(curl, CURLOPT_KEYPASSWD, transfer.passPem.constData());
            curl_easy_setopt(curl, CURLOPT_CAINFO, transfer.authorityPem.constData());
            // VerifyTls is not asked in this branch: with a client certificate the server is
            // checked whatever the settings say. The 2 makes libcurl compare the host name with
            // the certificate too.
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        } else if (VerifyTls()) {
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
            // Without the shipped authority file the system's trusted authorities are used.
            const QString caFile = appath() + QStringLiteral("cacert.pem");
            if (FileExists(caFile)) {
                transfer.caFile = LocalBytes(caFile);
                curl_easy_setopt(curl, CURLOPT_CAINFO, transfer.caFile.constData());
            }
        } else {
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
        }
    }
    return true;
}

void C_KVNet::ConnectReplySink(st_Transfer& transfer, QByteArray& reply, bool toFile)
{
    CURL* curl = transfer.curl;
    transfer.memory = &reply;
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &st_KVNetCallbacks::Write);
    // The Write callback prefers the file whenever there is one, so closing it and clearing the
    // pointer is what turns the bytes over to reply.
    if (!toFile || m_cancel) {
        // A reply bound for a file still goes to memory once the request is cancelled.
        if (transfer.file) {
            std::fclose(transfer.file);
            transfer.file = nullptr;
        }
    }
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
}

bool C_KVNet::BuildForm(st_Transfer& transfer, const QMap<QString, QString>* files,
    const QMap<QString, QString>* fields, const QString& rawBody, bool login, QString& rangeLine,
    QJsonArray& jsonParameters)
{
    CURL* curl = transfer.curl;
    int parts = 0;
    if (fields && !m_cancel) {
        transfer.mime = curl_mime_init(curl);
        auto addField = [&](const QString& name, const QString& value, const QString& logged) {
            // libcurl copies the name and data of a part, so temporaries will do here, unlike the
            // option texts kept in st_Transfer.
            curl_mimepart* part = curl_mime_addpart(transfer.mime);
            curl_mime_name(part, name.toUtf8().constData());
            const QByteArray data = value.toUtf8();
            curl_mime_data(part, data.constData(), static_cast<size_t>(data.size()));
            ++parts;
            if (m_jsonLog)
                jsonParameters.append(QJsonObject { { name, logged } });
        };
        // A sign-in goes out without the ticket of the session before it.
        if (!transfer.settings.ticket.isEmpty() && !login) {
            addField(QStringLiteral("VEXGARTICKET"), transfer.settings.ticket, kMask);
            Trace(QStringLiteral(" C_KVNet::RequestForm() > VEXGARTICKET : ") + kMask, KVREPORT_FULL);
        }
        if (!transfer.device.isEmpty()) {
            addField(QStringLiteral("VEXGARDEVICE"), transfer.device, kMask);
            Trace(QStringLiteral(" C_KVNet::RequestForm() > VEXGARDEVICE : ") + kMask, KVREPORT_FULL);
        }
        for (auto it = fields->constBegin(); it != fields->constEnd(); ++it) {
            // This entry is not sent as a form field. Its value is a whole header line, such as
            // "Range: bytes=0-1023", which joins the request headers below and makes Perform treat
            // the request as a download.
            if (it.key() == QLatin1String("curlHeaderRange")) {
                rangeLine = it.value();
                continue;
            }
            // A sign-in carries the password inside its fields, an FLU request may carry a password
            // or a sign-in hash inside its text; nothing of them is logged.
            const bool secret = login || IsSecretName(it.key())
                || it.value().contains(QLatin1String("pass"), Qt::CaseInsensitive)
                || it.value().contains(QLatin1String("hash"), Qt::CaseInsensitive);
            addField(it.key(), it.value(), secret ? kMask : it.value());
        }
    }
    if (files && !files->isEmpty() && !m_cancel) {
        if (!transfer.mime)
            transfer.mime = curl_mime_init(curl);
        for (auto it = files->constBegin(); it != files->constEnd(); ++it) {
            curl_mimepart* part = curl_mime_addpart(transfer.mime);
            curl_mime_name(part, it.key().toUtf8().constData());
            curl_mime_filedata(part, ShortPath(it.value()).toUtf8().constData());
            ++parts;
            if (m_jsonLog)
                jsonParameters.append(QJsonObject { { it.key(), it.value() } });
        }
    }
    if (m_source && !m_cancel) {
        if (!transfer.mime)
            transfer.mime = curl_mime_init(curl);
        // Stored before the callbacks are registered, because ReadSource and SeekSource reach the
        // source through transfer.
        transfer.source = m_source;
        curl_mimepart* part = curl_mime_addpart(transfer.mime);
        curl_mime_name(part, "file");
        // A file name makes it a file part for the service.
        curl_mime_filename(part, "data");
        // The part's size is taken from Length() before the first Read, so the source has to
        // deliver just that many bytes.
        curl_mime_data_cb(part, static_cast<curl_off_t>(m_source->Length()), &st_KVNetCallbacks::ReadSource,
            &st_KVNetCallbacks::SeekSource, nullptr, &transfer);
        ++parts;
        if (m_jsonLog)
            jsonParameters.append(QJsonObject { { QStringLiteral("file"), QStringLiteral("(stream)") } });
    }
    const bool withRaw = !rawBody.isEmpty() && !m_cancel;
    if (parts > 0 && !m_cancel) {
        // An empty Expect header: no 100-continue round trip before the body.
        transfer.headers = curl_slist_append(transfer.headers, "Expect:");
        if (!rangeLine.isEmpty())
            transfer.headers = curl_slist_append(transfer.headers, rangeLine.toUtf8().constData());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, transfer.headers);
        // A raw body takes the place of the form. The parts are built all the same and freed
        // later, and the headers set above still apply.
        if (!withRaw)
            curl_easy_setopt(curl, CURLOPT_MIMEPOST, transfer.mime);
    }
    return withRaw;
}

void C_KVNet::TakeSessionTicket(st_Transfer& transfer)
{
    curl_slist* cookies = nullptr;
    if (curl_easy_getinfo(transfer.curl, CURLINFO_COOKIELIST, &cookies) == CURLE_OK) {
        for (curl_slist* line = cookies; line; line = line->next) {
            const QString text = QString::fromUtf8(line->data);
            if (text.mid(1).contains(QLatin1String("VEXGARTICKET"))) {
                // libcurl lists a cookie as one line of tab-separated fields with the value last,
                // so the last piece is the ticket.
                QString ticket = Split(text, QLatin1Char('\t')).last();
                SupprEndL(ticket);
                SetVexgarTicket(ticket);
                break;
            }
        }
        // curl_easy_getinfo hands this list over to the caller, who has to free it.
        curl_slist_free_all(cookies);
    }
}

void C_KVNet::CloseReplyFile(st_Transfer& transfer, const QString& replyFile)
{
    // Null for a reply kept in memory, and also for a download cancelled early, whose file
    // ConnectReplySink closed.
    if (!transfer.file)
        return;
    // Closing writes out what is left in the 1 MiB buffer, so the size and the text read below
    // match the finished file.
    std::fclose(transfer.file);
    transfer.file = nullptr;
    unsigned long long size = 0;
    QFile written(replyFile);
    if (GetFileSize(replyFile, size) && written.open(QIODevice::ReadOnly)) {
        Trace(QStringLiteral(" C_KVNet::RequestForm() > Downloaded file (name=") + replyFile + QStringLiteral(" size=")
                + QString::number(size) + QStringLiteral(") is:"),
            KVREPORT_FULL);
        Trace(QStringLiteral(" C_KVNet::RequestForm() > Result file begins with ")
            + Masked(QString::fromLatin1(written.read(1024))));
        Trace(QStringLiteral(" C_KVNet::RequestForm() > ... End of downloaded file"), KVREPORT_FULL);
    } else {
        Error(QStringLiteral(" C_KVNet::RequestForm() > Cannot open downloaded file "));
    }
}

void C_KVNet::ReadLoad()
{
    auto read = [](const QString& line) {
        if (!StartsWithNoCase(line, QStringLiteral("Morvex-status:")))
            return false;
        // "Morvex-status:" fills positions 0 to 13 and a space position 14, so the digit stands at
        // 15: "Morvex-status: 3" gives 3. A line that is too short, or another character there,
        // gives 0, which GetLoad treats as no load known.
        const QChar c = line.size() > 15 ? line.at(15) : QChar();
        const int state = c >= QLatin1Char('0') && c <= QLatin1Char('9') ? c.unicode() - '0' : 0;
        SetLoad(QDateTime::currentDateTime(), state);
        return true;
    };
    // The service puts the header in ninth place; look there first.
    if (m_headerLines.size() >= 9 && read(m_headerLines.at(8)))
        return;
    for (const QString& line : qAsConst(m_headerLines))
        if (read(line))
            return;
}

e_KVNetResult C_KVNet::Evaluate(st_Transfer& transfer, int curlCode, bool toMemory, const QByteArray& reply)
{
    C_KVInternetCheckConnexion* checker = GetInternetCheckConnexion();
    // A transfer that libcurl calls complete but that brought neither header nor body is turned
    // into code 52. It then takes the path of the libcurl failures below, the report to the
    // checker included.
    if (curlCode == CURLE_OK && toMemory && reply.isEmpty() && m_headerLines.isEmpty()) {
        Error(
            QStringLiteral("C_KVNet:: !loc_download && par_buffer.isEmpty() && m_headerLines.isEmpty() > GOT_NOTHING"));
        curlCode = CURLE_GOT_NOTHING;
    }

    e_KVNetResult result = KVNET_OK;
    if (!m_headerLines.isEmpty()) {
        // The status comes from the code libcurl parsed, whatever the protocol version; the reason
        // text is read from the last status line, the one of the final response.
        long status = 0;
        curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
        QString statusLine;
        for (const QString& line : qAsConst(m_headerLines))
            if (line.startsWith(QLatin1String("HTTP/")))
                statusLine = line;
        // Statuses from 400 to 509 count as errors. The others leave the result at KVNET_OK here,
        // and their headers are searched for the load.
        if ((status >= 400 && status < 500) || (status >= 500 && status < 510)) {
            if (checker)
                checker->SetStatus(KVCHECK_HTTP_ERROR);
            if (status == 404) {
                result = KVNET_NOT_FOUND;
            } else if (status == 503 && statusLine.contains(QLatin1String("Obsolete Version"))) {
                Trace(QStringLiteral(" C_KVNet::RequestForm() > version unsupported"));
                if (checker)
                    checker->SetStatus(KVCHECK_OBSOLETE_VERSION);
                result = KVNET_OBSOLETE_VERSION;
            } else if (status == 503) {
                result = KVNET_HTTP_ERROR;
                for (int i = 1; i < m_headerLines.size(); ++i) {
                    const QString& line = m_headerLines.at(i);
                    if (!StartsWithNoCase(line, QStringLiteral("Retry-After")))
                        continue;
                    const QStringList parts = Split(line, QLatin1Char(':'));
                    if (parts.size() < 2)
                        continue;
                    QString seconds = parts.at(1);
                    SupprEndL(seconds);
                    m_retryAfter = static_cast<int>(KVStrToInt(seconds));
                    Trace(QStringLiteral(" C_KVNet::RequestForm() > retry in ") + seconds + QStringLiteral(" s"));
                    result = KVNET_SERVICE_BUSY;
                }
            } else {
                result = KVNET_HTTP_ERROR;
            }
        } else {
            ReadLoad();
        }
    }

    // A transfer that ran to its end keeps the service's answer, even with a cancel asked meanwhile.
    if (curlCode != CURLE_OK) {
        // A libcurl failure overrules the status: a 200 whose body breaks off with code 18 ends as
        // KVNET_FAILURE.
        result = ResultOfCurlCode(curlCode);
        Error(QStringLiteral("C_KVNet::RequestForm() > ") + CurlCodeText(curlCode) + QStringLiteral(" : ")
            + QString::fromLocal8Bit(transfer.errorText));
        // This call can run a whole probe on this thread before it returns. The ping uses a
        // C_KVNet object of its own, so it does not meet the request lock held here.
        if (checker)
            checker->CurlErrorCallback(curlCode);
    }
    if (result == KVNET_HTTP_ERROR && checker)
        checker->SetStatus(KVCHECK_HTTP_ERROR);
    return result;
}

int C_KVNet::OnProgress(bool upload, quint64 done, quint64 total)
{
    CURL* curl = static_cast<CURL*>(m_curl);
    if (curl) {
        bool changed = false;
        qint64 limit = -1;
        {
            QMutexLocker locker(&g_settingsMutex);
            // Each direction follows its own counter, so a transfer takes up a change once. If it
            // started at count 2 and an upload limit of 100 raises the count to 3, the next
            // callback sees the difference, sets 100,000 bytes per second and remembers 3.
            quint64& seen = upload ? m_uploadBWChanges : m_downloadBWChanges;
            const quint64 changes = upload ? g_uploadBWChanges : g_downloadBWChanges;
            changed = seen != changes;
            seen = changes;
            limit = upload ? g_settings.uploadLimit : g_settings.downloadLimit;
        }
        if (changed)
            curl_easy_setopt(curl, upload ? CURLOPT_MAX_SEND_SPEED_LARGE : CURLOPT_MAX_RECV_SPEED_LARGE,
                static_cast<curl_off_t>(SpeedFor(limit)));
    }

    // A source that reports its own progress only keeps the command below from going out; caps,
    // pause and cancel still apply to it.
    const bool ownReports = upload && m_source && m_source->ReportsProgress();
    if (!ownReports && (m_receive || GetServiceCommandSwitch())) {
        std::atomic<qint64>& last = upload ? g_lastUploadInfos : g_lastDownloadInfos;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        qint64 previous = last.load();
        // Of several transfers seeing the same second come round, one sends; the final report of each
        // goes out regardless.
        bool due = done >= total;
        // The division is in whole seconds: 999 ms gives 0 and nothing is due, 1000 ms gives 1.
        // The exchange fails when another transfer has moved the time since it was read, so only
        // one of them sends.
        if (!due && (now - previous) / 1000 != 0)
            due = last.compare_exchange_strong(previous, now);
        if (due) {
            C_KVCommand command(upload ? CMD_TOOL_NET_UPLOAD_PROGRESS : CMD_TOOL_NET_DOWNLOAD_PROGRESS);
            command.AddParam(static_cast<uint64_t>(done));
            command.AddParam(static_cast<uint64_t>(total));
            command.SetTransactionID(m_transactionID);
            if (m_receive)
                command.SetReceiverID(KVIdentity(m_receive));
            // The receiver is called directly only when SendServiceCommand returned false, so it
            // does not get the same report by both ways.
            if (!SendServiceCommand(&command) && m_receive)
                m_receive->ReceiveCommand(&command);
            last = now;
        }
    }

    ApplyPause(upload);
    // A body sent whole is in the service's hands: its answer, not the cancel, tells whether the item
    // was stored, and a caller told "cancelled" would send a stored item again. A service that keeps
    // its answer back too long still lets the cancel through.
    if (upload && total > 0 && done >= total) {
        if (!m_bodySent.isValid())
            m_bodySent.start();
        // With the body finished at 0 s and a cancel asked at 5 s, the callback answers 0 until 30
        // s have passed, and only then lets the cancel through. If the answer comes earlier, the
        // transfer ends normally and Evaluate judges it.
        if (!m_bodySent.hasExpired(kAnswerAfterCancelMs))
            return 0;
    }
    // Any value other than 0 makes libcurl stop with code 42, which becomes KVNET_CANCELLED.
    return m_cancel ? 1 : 0;
}

void C_KVNet::ApplyPause(bool upload)
{
    CURL* curl = static_cast<CURL*>(m_curl);
    if (!curl)
        return;
    if (m_pauseAsked && !m_paused) {
        // m_paused is set only when libcurl accepted the pause; otherwise the next callback tries
        // again. libcurl goes on calling the progress callback during a pause, and that is how a
        // resume is noticed.
        if (curl_easy_pause(curl, upload ? CURLPAUSE_SEND : CURLPAUSE_RECV) == CURLE_OK) {
            m_paused = true;
            m_pauseTime.start();
        }
    }
    if (m_paused && !m_pauseAsked) {
        curl_easy_pause(curl, CURLPAUSE_CONT);
        m_paused = false;
    }
    // A long pause lets the connection move for a while, so the service does not drop it.
    if (m_pauseAsked && m_pauseTime.isValid() && m_pauseTime.elapsed() > g_pauseResumeMs)
        m_paused = false;
    // With the default limits, a pause holds for 410 s; from then on each callback lets the
    // connection move. Past 430 s m_paused is cleared above, so the next callback pauses again and
    // restarts the clock. The connection thus moves for about 20 s in each round.
    if (m_pauseAsked && m_pauseTime.isValid() && m_pauseTime.elapsed() > g_pauseHoldMs)
        curl_easy_pause(curl, CURLPAUSE_CONT);
}
