#include "service/C_KVServer.h"

#include "service/C_KVDeepwynResult.h"
#include "service/C_KVNet.h"
#include "service/KVServiceAccess.h"
#include "core/command/C_KVCommand.h"
#include "foundation/C_IDDravonix.h"
#include "foundation/C_KVFLU.h"
#include "foundation/I_KVCommandReceive.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"

#include <QFile>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>

#include <limits>

QMutex C_KVServer::m_versionLock;
QMap<QString, int> C_KVServer::m_sessionVersions;
std::atomic<int> C_KVServer::m_sessionVersion { 0 };
std::atomic<short> C_KVServer::m_maxRetry { C_KVServer::kDefaultMaxRetry };
std::atomic<bool> C_KVServer::m_retry { true };

namespace {
constexpr unsigned long kTopicNetwork = 128;
constexpr unsigned long kTopicError = 2048;
constexpr unsigned char kIdentityApp = 5;
constexpr int kDefaultIdentityVersion = 3;

QString Slashed(QString value)
{
    return value.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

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

void C_KVServer::SetReceive(I_KVCommandReceive* receiver)
{
    m_receive = receiver;
}

void C_KVServer::AddNet(C_KVNet* net)
{
    if (!net)
        return;
    QMutexLocker locker(&m_lock);
    m_nets.append(net);
}

void C_KVServer::RemoveNet(C_KVNet* net)
{
    if (!net)
        return;
    QMutexLocker locker(&m_lock);
    m_nets.removeAll(net);
}

void C_KVServer::Cancel(uint64_t transaction)
{
    C_KVCancel::Cancel(transaction);
}

void C_KVServer::Pause(uint64_t transaction)
{
    C_KVCancel::Pause(transaction);
    QMutexLocker locker(&m_lock);
    for (C_KVNet* net : qAsConst(m_nets))
        net->Pause(0);
}

void C_KVServer::Resume(uint64_t transaction)
{
    C_KVCancel::Resume(transaction);
    QMutexLocker locker(&m_lock);
    for (C_KVNet* net : qAsConst(m_nets))
        net->Resume(0);
}

void C_KVServer::Cancel_old(unsigned char)
{
    QMutexLocker locker(&m_lock);
    m_cancelled = true;
    for (C_KVNet* net : qAsConst(m_nets))
        net->Cancel_old(0);
}

void C_KVServer::UnCancel()
{
    QMutexLocker locker(&m_lock);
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

bool C_KVServer::Retry(e_KVNetResult& result, unsigned long maxWait, long& attempts)
{
    if (result != KVNET_SERVICE_BUSY)
        return false;
    if (attempts >= m_maxRetry) {
        result = KVNET_RETRIES_EXHAUSTED;
        return false;
    }
    unsigned long wait = m_retryWait;
    if (!m_retry && maxWait < wait)
        wait = maxWait;
    if (wait > 0) {
        if (wait > 4)
            SendToReceiver(CMD_TOOL_RETRY_WAIT_BEGIN);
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

void C_KVServer::SetSessionVersion(int version, const QString& name)
{
    QMutexLocker locker(&m_versionLock);
    m_sessionVersions.insert(name, version);
    if (name == QLatin1String("default")) {
        m_sessionVersion = version;
        C_KVFLU::m_version = version;
    }
}

int C_KVServer::GetSessionVersion(const QString& name)
{
    QMutexLocker locker(&m_versionLock);
    auto found = m_sessionVersions.constFind(name);
    if (found != m_sessionVersions.constEnd())
        return found.value();
    return m_sessionVersions.value(QStringLiteral("default"), 0);
}

void C_KVServer::ClearSessionVersions()
{
    QMutexLocker locker(&m_versionLock);
    m_sessionVersions.clear();
    m_sessionVersion = 0;
}

void C_KVServer::SetMaxRetryOn503(short n)
{
    m_maxRetry = (n == -1 || n > kMaxRetryCap) ? kMaxRetryCap : n;
}

QMap<QString, QString> C_KVServer::BuildHttpFields(const QList<QString>& params, const QList<QString>& options,
    long init, bool showParams, bool signIn, const QString& url, QString& logLine)
{
    QMap<QString, QString> fields;
    if (params.isEmpty())
        return fields;
    int version = GetSessionVersion(params.first());
    if (version == 0)
        version = kDefaultIdentityVersion;
    fields.insert(QStringLiteral("ZORMIT"), IdentityText(version));
    fields.insert(QStringLiteral("command"), params.first());
    logLine = QStringLiteral("C_KVVault::Req_Http() ") + url + QStringLiteral(" > command=") + params.first()
        + QStringLiteral(" v") + QString::number(version) + QStringLiteral(" > ");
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
    if (!signIn && GetSessionVersion(QStringLiteral("init")) == 1) {
        const QString text = QString::number(static_cast<qint64>(init));
        fields.insert(QStringLiteral("init"), text);
        logLine += QStringLiteral("init=") + text;
    }
    return fields;
}

e_KVNetResult C_KVServer::ReadReplyFile(const QString& path, QString& reply)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return KVNET_LOCAL_FILE_ERROR;
    reply = QString::fromUtf8(file.readLine());
    if (reply.startsWith(QLatin1String("KV")) && reply.size() > 3)
        reply.remove(0, 4);
    return KVNET_OK;
}

bool C_KVServer::IsSessionLost(e_KVNetResult result)
{
    return result == 45 || result == 72 || result == 1317;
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
    if (params.isEmpty())
        return KVNET_BAD_PARAMETER;
    QMap<QString, QString> files;
    if (!uploadFile.isEmpty())
        files.insert(QStringLiteral("file"), uploadFile);
    const bool progress = !uploadFile.isEmpty() || !replyFile.isEmpty();
    const QString target = url.isEmpty() ? GetServiceUrl(signIn ? e_KVGate(7) : e_KVGate(0)) : url;

    QString logLine;
    const QMap<QString, QString> fields = BuildHttpFields(params, options, init, showParams, signIn, target, logLine);
    if (!signIn && KVReportLevel() > KVREPORT_FULL_ERROR)
        KVReport(QLatin1Char(' ') + logLine, KVREPORT_SECONDARY, kTopicNetwork);

    if (m_cancelled)
        return KVNET_CANCELLED;
    auto* net = new C_KVNet;
    AddNet(net);
    net->SetReceive(m_receive);
    net->m_progress = progress;
    if (params.first() == QLatin1String("GET"))
        net->m_downloadTotal = m_expectedDownload.load();
    e_KVNetResult result = KVNET_CANCELLED;
    if (!m_cancelled) {
        auto post = [&]() {
            e_KVNetResult posted = net->RequestForm(transaction, target, files.isEmpty() ? nullptr : &files, &fields,
                replyFile, reply, QString(), signIn);
            m_retryWait = static_cast<unsigned int>(qMax(0, net->GetRetryAfter()));
            if (!replyFile.isEmpty() && posted != KVNET_LOCAL_FILE_ERROR) {
                const e_KVNetResult read = ReadReplyFile(replyFile, reply);
                if (read != KVNET_OK)
                    posted = read;
            }
            if (posted == KVNET_OK)
                posted = IsResultError(reply);
            return posted;
        };
        result = post();
        if (signIn && result == 45)
            result = KVNET_LOGIN_REFUSED;
        // A lost session is renewed by the sign-in, which is not part of this layer yet: the
        // code goes back to the caller unchanged.
    }
    if (result != KVNET_OK && !replyFile.isEmpty()) {
        if (QFile::remove(replyFile) && KVReportLevel() >= KVREPORT_FULL)
            KVReport(QStringLiteral(" FS > C_KVVault::Req_Http DelFile : ") + replyFile, KVREPORT_FULL, kTopicNetwork);
    }
    RemoveNet(net);
    delete net;
    return result;
}

e_KVNetResult C_KVServer::RequestFLU(quint64 transaction, QMap<QString, QString>* files,
    QMap<QString, QString>* fields, QString& reply, bool signIn)
{
    auto* net = new C_KVNet;
    AddNet(net);
    net->SetReceive(m_receive);
    net->m_progress = files != nullptr;
    const QString target = GetServiceUrl(signIn ? e_KVGate(7) : e_KVGate(0));

    e_KVNetResult result = KVNET_OK;
    long attempts = 0;
    for (;;) {
        if (m_cancelled) {
            result = KVNET_CANCELLED;
            break;
        }
        result = net->RequestForm(transaction, target, files, fields, QString(), reply, QString(), signIn);
        m_retryWait = static_cast<unsigned int>(qMax(0, net->GetRetryAfter()));
        if (!Retry(result, std::numeric_limits<unsigned long>::max(), attempts))
            break;
    }
    if (result == KVNET_OK)
        result = IsResultError(reply);
    RemoveNet(net);
    delete net;
    return result;
}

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

bool C_KVServer::ExtractErrorsFromBack(QList<e_KVNetResult>& results, const QString& text)
{
    QList<QString> values;
    if (!ExtractFromBack(values, QStringLiteral("ERROR_CODE"), text))
        return false;
    for (const QString& value : qAsConst(values))
        results.append(value == QLatin1String("0") ? KVNET_OK : KVNET_FAILURE);
    return true;
}
