/*
 * Turns paths, identifiers and codes into the forms the service uses and posts the requests
 * through one C_KVServer. Derived classes build their values with the static helpers, then send
 * them with PostLegacy, which repeats under the server's retry rule, or with PostText, which posts
 * once.
 */
#include "vault/C_KVRemoteRequests.h"

#include "data/C_KVDataRemoteFileInfo.h"
#include "data/C_KVDataUtils.h"
#include "foundation/C_IDDravonix.h"
#include "foundation/C_KVFLU.h"
#include "foundation/KVReport.h"
#include "service/C_KVServer.h"

#include <QMap>

// The server is kept by reference and must outlive this object.
C_KVRemoteRequests::C_KVRemoteRequests(C_KVServer& server, const QString& rootPath, long initDir, long vaultID)
    : m_server(server)
    , m_rootPath(rootPath)
    , m_initDir(initDir)
    , m_vaultID(vaultID)
{
}

QString C_KVRemoteRequests::WithRoot(const QString& path) const
{
    if (m_rootPath.isEmpty() || path.isEmpty())
        return path;
    if (!path.startsWith(QLatin1Char('/'))) {
        KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + QStringLiteral("C_KVVault::AddRootToPath() > ") + path
                + QStringLiteral(" is invalid (not starts with /)"),
            KVREPORT_FULL_ERROR, kTopicError);
        return path;
    }
    // The path loses its "/" here, so the root has to end with one: "/base/" and "/docs/" give
    // "/base/docs/".
    return m_rootPath + path.mid(1);
}

QString C_KVRemoteRequests::FluValue(const QString& value)
{
    return QString::number(value.toUtf8().size()) + QLatin1Char('|') + value + QLatin1Char('|');
}

QString C_KVRemoteRequests::Identity(int version)
{
    const C_IDDravonix identity(C_KVFLU::kIdentityApp, static_cast<unsigned char>(version));
    QString text;
    for (int i = 0; i < 4; ++i)
        text.append(QChar(identity.GetBuffer()[i]));
    return text;
}

// Callers choose how to read a deletion reply by this number: up to 4 one result for the request,
// from 5 one per item.
int C_KVRemoteRequests::RequestVersion(const QString& name)
{
    return qMax(2, C_KVServer::GetSessionVersion(name));
}

C_KVDataRemoteFileInfo* C_KVRemoteRequests::RemoteCopy(const I_KVDataInfo* item)
{
    if (!item)
        return nullptr;
    if (item->GetType() == KVTYPE_REMOTE_FILE)
        return static_cast<C_KVDataRemoteFileInfo*>(item->Clone());
    I_KVDataInfo* rebuilt = nullptr;
    const bool built = C_KVDataUtils::BuildDataInfoFromMetaData(item, &rebuilt);
    if (built && rebuilt && rebuilt->GetType() == KVTYPE_REMOTE_FILE)
        return static_cast<C_KVDataRemoteFileInfo*>(rebuilt);
    // Frees an object that was rebuilt but is no remote file; deleting null does nothing.
    delete rebuilt;
    return nullptr;
}

e_KVNetResult C_KVRemoteRequests::MapCode(long long code)
{
    // The shift keeps service codes off the values 1 to 16: 1 becomes 17 and 1524 becomes 1540,
    // while 0 and 1525 stay.
    if (code >= 1 && code <= 1524)
        return static_cast<e_KVNetResult>(code + 16);
    return static_cast<e_KVNetResult>(code);
}

e_KVNetResult C_KVRemoteRequests::PostLegacy(quint64 transaction, const QList<QString>& params,
    const QList<QString>& options, const QString& replyFile, QString& reply, unsigned long maxWait)
{
    e_KVNetResult result = KVNET_OK;
    long attempts = 0;
    do {
        // Cleared for each attempt, so that the text of a failed one is not taken for the next
        // answer.
        reply.clear();
        result = m_server.Req_Http(transaction, params, options, replyFile, QString(), reply, m_initDir, true, false);
    } while (m_server.Retry(result, maxWait, attempts));
    return result;
}

e_KVNetResult C_KVRemoteRequests::PostText(quint64 transaction, const QString& text, QString& reply)
{
    QMap<QString, QString> fields { { QStringLiteral("ZORMIT"), text } };
    return m_server.RequestFLU(transaction, nullptr, &fields, reply, false);
}

void C_KVRemoteRequests::Error(const QString& text)
{
    if (KVReportLevel() > KVREPORT_NONE)
        KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, kTopicError);
}

// The caller builds the text even when it is not reported; testing Tracing() first avoids that
// cost.
void C_KVRemoteRequests::Trace(const QString& text, unsigned long tag)
{
    if (Tracing())
        KVReport(text, KVREPORT_SECONDARY, tag);
}

bool C_KVRemoteRequests::Tracing()
{
    return KVReportLevel() > KVREPORT_FULL_ERROR;
}
