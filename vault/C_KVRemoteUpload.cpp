/*
 * Uploads a local file to the remote vault, either into a folder path or into a folder given by
 * its id. Both entry points check the names, build the request fields and options for the
 * session's protocol version, and pass them to Send. Send fills in the digest and picks the clear
 * file or an encrypting stream, and Post repeats the request as long as the server's retry rule
 * says so. The entry point then reads the reply to update the caller's record or id. Cancellation
 * is a flag of the host's server, asked again between the steps.
 */
#include "vault/C_KVRemoteUpload.h"

#include "core/command/C_KVCommand.h"
#include "data/C_KVDataRemoteFileInfo.h"
#include "foundation/C_KVSHA1.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"
#include "service/C_KVServer.h"
#include "service/KVServiceAccess.h"
#include "vault/C_KVRemoteUploadStream.h"
#include "vault/C_KVUploadOptions.h"
#include "vault/I_KVRemoteTransferHost.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QThread>

#include <cstring>
#include <limits>
#include <memory>

namespace {
constexpr unsigned long kTopicError = 2048;
constexpr int kKeyLength = 16;
constexpr int kDigestRetryMs = 200;
// The digest among the upload options.
constexpr int kDigestOption = 5;

void ReportError(const QString& text)
{
    KVReport(QString::fromLatin1(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, kTopicError);
}

// The requests turn every "\" of their fields into "/": a name or folder holding one would be stored
// under another path, or refused by the service, however often it is sent.
bool Carried(const QString& text, const QString& who)
{
    if (!text.contains(QLatin1Char('\\')))
        return true;
    ReportError(who + QStringLiteral(" > a name with \"\\\" cannot be backed up: ") + text);
    return false;
}
} // namespace

C_KVRemoteUpload::C_KVRemoteUpload(I_KVRemoteTransferHost& host)
    : m_host(host)
{
}

bool C_KVRemoteUpload::Cancelled() const
{
    return m_host.TransferServer().IsCancelledFlag();
}

// options is taken by value so that the digest can be written into it without changing the
// caller's list.
e_KVNetResult C_KVRemoteUpload::Send(quint64 transaction, const QString& source, e_KVCrypto crypto, int version,
    const QList<QString>& params, QList<QString> options, long init, QString& reply, const QString& who)
{
    if (crypto == NOT_CRYPTED) {
        // Version 4 sends no digest, version 5 does. It has to be known before the post, because
        // the options travel with the request.
        if (version > 4) {
            QString digest;
            const e_KVNetResult digested = DigestOf(source, digest, who);
            if (digested != KVNET_OK)
                return digested;
            options[kDigestOption] = QStringLiteral("SHA1:") + digest;
        }
        const e_KVNetResult result = Post(transaction, params, options, source, nullptr, init, reply);
        if (result != KVNET_OK)
            m_host.TransferTestBadLogin(result);
        return result;
    }
    // Encrypted as sent; the digest of the encrypted bytes goes in the fields before them, so a first
    // pass takes it. The session's own cancel as well, so that a cancel of the session stops it within
    // one chunk.
    C_KVServer& server = m_host.TransferServer();
    // The callback refers to this object and to the server; the stream is local to this call and
    // so cannot outlive them.
    C_KVRemoteUploadStream stream(
        source, crypto, tmppath(), [this, &server] { return Cancelled() || server.CryptTool().IsCancel(); });
    // Here and below, a step stopped by a cancel fails like one stopped by a read error; the flag
    // is asked afterwards to tell them apart, and the cancel wins.
    if (!stream.Open())
        return Cancelled() ? KVNET_CANCELLED : KVNET_LOCAL_FILE_ERROR;
    // The stream tells the progress of both passes: the first one, enciphering the whole file for its
    // digest, sends nothing and takes long under the speed choice's pauses.
    stream.SetProgress([](quint64 done, quint64 total) {
        C_KVCommand progress(CMD_TOOL_UPLOAD_PROGRESS);
        progress.AddParam(static_cast<uint64_t>(done));
        progress.AddParam(static_cast<uint64_t>(total));
        SendServiceCommand(&progress);
    });
    unsigned char key[kKeyLength];
    // Copies 16 bytes without a test, so the host must give a key of at least that length for this
    // mode.
    std::memcpy(key, m_host.TransferFileKey(crypto), kKeyLength);
    const bool keyed = stream.SetKey(key);
    std::memset(key, 0, sizeof(key));
    if (!keyed)
        return Cancelled() ? KVNET_CANCELLED : KVNET_LOCAL_FILE_ERROR;
    if (version > 4) {
        // A digest forced by the debug option spares the first pass.
        const QString forced = GetServiceDebugOption(QStringLiteral("SHA1"));
        // With a forced digest Prepare is skipped: nothing is spooled, the stream has no first
        // digest to compare with, and the progress total counts one pass instead of two.
        if (forced.isEmpty() && !stream.Prepare())
            return Cancelled() ? KVNET_CANCELLED : KVNET_LOCAL_FILE_ERROR;
        options[kDigestOption] = QStringLiteral("SHA1:") + (forced.isEmpty() ? stream.Digest() : forced);
    }
    const e_KVNetResult result = Post(transaction, params, options, QString(), &stream, init, reply);
    // Asked before the post's own result, so that a local read or encryption failure is returned
    // as such and does not reach the sign-in check.
    if (stream.Failed())
        return Cancelled() ? KVNET_CANCELLED : KVNET_LOCAL_FILE_ERROR;
    if (result != KVNET_OK)
        m_host.TransferTestBadLogin(result);
    return result;
}

e_KVNetResult C_KVRemoteUpload::DigestOf(const QString& path, QString& digest, const QString& who)
{
    if (C_KVUploadOptions::Digest(path, digest))
        return KVNET_OK;
    // Asked before the pause: a cancelled session neither waits nor reports an error.
    if (Cancelled())
        return KVNET_CANCELLED;
    QThread::msleep(kDigestRetryMs);
    if (C_KVUploadOptions::Digest(path, digest))
        return KVNET_OK;
    ReportError(who + QStringLiteral(" Cannot generate SHA1"));
    return KVNET_SYSTEM_DELETE_REFUSED;
}

e_KVNetResult C_KVRemoteUpload::Post(quint64 transaction, const QList<QString>& params, const QList<QString>& options,
    const QString& file, I_KVUploadSource* source, long init, QString& reply)
{
    if (Cancelled())
        return KVNET_CANCELLED;
    C_KVServer& server = m_host.TransferServer();
    e_KVNetResult result = KVNET_OK;
    // Kept outside the loop so that Retry sees the same counter after each attempt.
    long attempts = 0;
    do {
        // Text from a failed attempt must not be left in front of the next reply.
        reply.clear();
        // Exactly one origin is used: the stream when source is set, else the file path.
        result = source ? server.Req_Http(transaction, params, options, *source, reply, init)
                        : server.Req_Http(transaction, params, options, QString(), file, reply, init, true, false);
    } while (server.Retry(result, std::numeric_limits<unsigned long>::max(), attempts));
    return result;
}

e_KVNetResult C_KVRemoteUpload::Put(
    quint64 transaction, const QString& source, I_KVDataInfo* target, bool overwrite, e_KVCrypto crypto)
{
    if (source.isEmpty() || !target) {
        ReportError(QStringLiteral("C_KVVault::Req_PUT() : I_KVDataInfo == NULL"));
        return KVNET_BAD_PARAMETER;
    }
    if (target->GetType() != KVTYPE_REMOTE_FILE) {
        ReportError(QStringLiteral("C_KVVault::Req_PUT() : dst is not a remoteFile"));
        return KVNET_BAD_PARAMETER;
    }
    auto* record = static_cast<C_KVDataRemoteFileInfo*>(target);
    // Importing the reply can replace the size; this copy is put back at the end only under the
    // debug option tested there.
    const uint64_t sizeBefore = record->GetSize();

    const QString name = record->GetName();
    const QString path = record->GetAbsolutePath();
    // Name and path are measured separately, in UTF-16 units: a path of 200 with a name of 100
    // passes although together they exceed 255.
    if (name.size() > kMaxNameLength) {
        ReportError(QStringLiteral("C_KVVault::Req_PUT() > filename too long :") + name);
        return KVNET_NAME_TOO_LONG;
    }
    if (path.size() > kMaxNameLength) {
        ReportError(QStringLiteral("C_KVVault::Req_PUT() > path too long :") + path);
        return KVNET_NAME_TOO_LONG;
    }
    // Joined so that one call covers the folder and the name.
    if (!Carried(path + name, QStringLiteral("C_KVVault::Req_PUT()")))
        return KVNET_BAD_PARAMETER;

    // The version decides three things: the layout of the options, whether a digest is sent (above
    // 4), and how the reply is read (a bare name below 4, a full record from 4 on).
    const int version = C_KVServer::GetSessionVersion(QStringLiteral("PUT"));
    const QList<QString> params { QStringLiteral("PUT"), m_host.TransferServicePath(path), name };
    const QList<QString> options = C_KVUploadOptions::Build(
        version, overwrite, record->GetDateLastModif(), record->GetMetaData(), QString(), crypto, name);
    QString reply;
    const e_KVNetResult result = Send(transaction, source, crypto, version, params, options, m_host.TransferInitDir(),
        reply, QStringLiteral("C_KVVault::PUT()>"));

    if (result != KVNET_OK)
        return result;
    // Without a reply there is nothing to update the record from, so this is a failure even though
    // the post succeeded.
    if (reply.isEmpty())
        return KVNET_BAD_REPLY;
    if (version < 4) {
        // The older reply is taken as the stored name and nothing else, so the deposit date comes
        // from the local clock.
        QString stored = reply;
        record->SetName(SupprEndL(stored));
        record->SetDepositDate(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    } else {
        // Tried on a copy first: a line that does not import leaves the caller's record as it was.
        std::unique_ptr<C_KVDataRemoteFileInfo> probe(static_cast<C_KVDataRemoteFileInfo*>(record->Clone()));
        if (!probe->Import(reply, path, record->GetVaultID(), record->GetApplicationData()))
            return KVNET_BAD_REPLY;
        record->Import(reply, path, record->GetVaultID(), record->GetApplicationData());
    }
    if (GetServiceDebugOption(QStringLiteral("UplaodEmpty")) == QLatin1String("YES"))
        record->SetSize(sizeBefore);
    // The file is stored and the record updated by now, so a cancelled result here does not mean
    // that nothing was sent.
    return Cancelled() ? KVNET_CANCELLED : KVNET_OK;
}

// folder is both input and output: the id of the destination going in, that of the stored file
// coming out when the reply gives one.
e_KVNetResult C_KVRemoteUpload::PutById(const QString& source, unsigned long long& folder, const QString& name,
    const QString& modified, bool overwrite, e_KVCrypto crypto)
{
    if (source.isEmpty()) {
        ReportError(QStringLiteral("C_KVVault::Req_PUT_BY_ID() : Empty source file"));
        return KVNET_BAD_PARAMETER;
    }
    if (name.size() > kMaxNameLength) {
        ReportError(QStringLiteral("C_KVVault::Req_PUT_BY_ID() > filename too long :") + name);
        return KVNET_NAME_TOO_LONG;
    }
    if (!Carried(name, QStringLiteral("C_KVVault::Req_PUT_BY_ID()")))
        return KVNET_BAD_PARAMETER;
    const int version = C_KVServer::GetSessionVersion(QStringLiteral("PUT_BY_ID"));
    const QList<QString> params { QStringLiteral("PUT_BY_ID"), QString::number(folder), name };
    const QList<QString> options
        = C_KVUploadOptions::Build(version, overwrite, modified, QString(), QString(), crypto, name);
    QString reply;
    const e_KVNetResult result
        = Send(0, source, crypto, version, params, options, 0, reply, QStringLiteral("C_KVVault::PUT_BY_ID()>"));

    if (result != KVNET_OK)
        return result;
    if (reply.isEmpty())
        return KVNET_BAD_REPLY;
    if (version >= 4) {
        QString line = reply;
        // The id is the seventh field: "F|a|b|c|d|e|1234" sets folder to 1234. A shorter line,
        // another first field or a text that is no number leaves folder as the caller gave it, and
        // the upload still counts as done.
        const QStringList fields = Split(SupprEndL(line), QLatin1Char('|'));
        bool isNumber = false;
        const unsigned long long stored = fields.size() > 6 ? fields.at(6).toULongLong(&isNumber) : 0;
        if (fields.size() > 6 && fields.at(0) == QLatin1String("F") && isNumber)
            folder = stored;
    }
    return Cancelled() ? KVNET_CANCELLED : KVNET_OK;
}
