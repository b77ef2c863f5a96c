/*
 * Fetches one stored item from the service to a local path, checks its digest, then decrypts it or
 * moves it into place. Get picks the way: a folder is created, a large current file comes in
 * ranged blocks through GetBlock, the rest in one request through GetFile. GetBlock saves its
 * offset after each block, so a later call goes on from there, while GetFile starts from nothing.
 * Both end in Finish, or in FinishInMemory for a small encrypted file. The host lends the server
 * session, keys and temporary names, and a cancel is read from that session's flag.
 */
#include "vault/C_KVRemoteDownload.h"

#include "core/command/C_KVCommand.h"
#include "data/C_KVDataRemoteFileInfo.h"
#include "data/C_KVDataUtils.h"
#include "data/C_KVVersionInfo.h"
#include "foundation/C_KVDurableFile.h"
#include "foundation/C_KVSHA1.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "service/C_KVNet.h"
#include "service/C_KVServer.h"
#include "service/KVServiceAccess.h"
#include "vault/C_KVDownloadResume.h"
#include "vault/I_KVRemoteTransferHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <unistd.h>

namespace {
constexpr unsigned long kTopicNetwork = 128;
constexpr unsigned long kTopicError = 2048;
constexpr int kKeyLength = 16;
// The head of a doubtful reply that is turned into text for the error parser; the rest of the
// block is not looked at.
constexpr int kErrorProbeBytes = 1024;

void ReportError(const QString& text)
{
    KVReport(QString::fromLatin1(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, kTopicError);
}

void Trace(const QString& text)
{
    if (KVReportLevel() >= KVREPORT_SECONDARY)
        KVReport(text, KVREPORT_SECONDARY, kTopicNetwork);
}

// A name beside the destination, so that the finished file is renamed over it on the same volume.
QString BesideName(const QString& destination)
{
    return destination + QLatin1Char('.') + QString::number(QRandomGenerator::global()->generate64(), 16)
        + QStringLiteral(".part");
}

// An error line or an error record, or a reply of another length than the block asked for.
bool MayBeServiceError(const QByteArray& bytes, quint64 length)
{
    // A reply of the right length with neither prefix is taken as data and never reaches the error
    // parser. A true block that happens to begin with ERROR does reach it.
    return static_cast<quint64>(bytes.size()) != length || bytes.startsWith("ERROR") || bytes.startsWith("type=");
}

bool IsHexDigest(const QString& digest)
{
    // A SHA-1 is 20 bytes, so 40 hex digits. Without a digest of that form, an empty one included,
    // Finish and FinishInMemory skip the comparison.
    if (digest.size() != 40)
        return false;
    for (const QChar c : digest)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
                || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    return true;
}

// The digest the service keeps of what it received; none for a version, whose record carries that of
// the current content.
QString ExpectedDigest(const C_KVDataRemoteFileInfo* record)
{
    const C_KVVersionInfo* version = record->GetVersionInfo();
    return version && version->GetVersionID() != 0 ? QString() : record->GetDigest();
}
} // namespace

C_KVRemoteDownload::C_KVRemoteDownload(I_KVRemoteTransferHost& host)
    : m_host(host)
{
}

bool C_KVRemoteDownload::Cancelled() const
{
    return m_host.TransferServer().IsCancelledFlag();
}

e_KVNetResult C_KVRemoteDownload::Get(
    quint64 transaction, const I_KVDataInfo* item, QString& destination, e_KVGetRole role)
{
    if (!item) {
        ReportError(QStringLiteral("C_KVVault::Req_GET() : I_KVDataInfo == NULL"));
        return KVNET_BAD_PARAMETER;
    }
    // A folder needs nothing of the service, and no stored-file record is built from one.
    if (C_KVDataUtils::IsFolder(item)) {
        ForceDirectory(destination);
        return QFileInfo(destination).isDir() ? KVNET_OK : KVNET_DOWNLOAD_FOLDER_FAILED;
    }
    auto record = std::make_unique<C_KVDataRemoteFileInfo>();
    // The item is left as it is: the request works on a stored-file record built from it for this
    // vault, and an item that is no C_KVDataInfo is refused.
    const auto* source = dynamic_cast<const C_KVDataInfo*>(item);
    if (!source || !record->BuildFrom(source, m_host.TransferVaultID())) {
        ReportError(QStringLiteral("C_KVVault::Req_GET() : cannot build remote file from ") + item->GetAbsolutePath()
            + (item->GetType() == KVTYPE_REMOTE_FILE ? static_cast<const C_KVDataRemoteFileInfo*>(item)->GetName()
                                                     : QString()));
        return KVNET_BAD_PARAMETER;
    }
    // The ranged request names the stored item only, never one of its versions: a kept version comes in
    // one request whatever its size, or the blocks would bring the current content in its place.
    const C_KVVersionInfo* version = record->GetVersionInfo();
    const bool isVersion = version && version->GetVersionID() != 0;
    // The threshold itself belongs to the blocks. A version of that size goes to GetFile, which
    // then writes it to disk, since its in-memory path is for sizes below the threshold.
    if (record->GetSize() >= kBlockThreshold && !isVersion)
        return GetBlock(transaction, record.get(), destination, role);
    return GetFile(transaction, record.get(), destination, role);
}

// The downloaded file is used up on each way out, renamed or removed, except when a resumable
// download is cancelled during decryption. The digest describes the bytes as the service received
// them, so it is compared before anything is decrypted.
e_KVNetResult C_KVRemoteDownload::Finish(const C_KVDataRemoteFileInfo* record, const QString& downloaded,
    const QString& destination, const QString& who, bool resumable)
{
    // A block damaged on the way or in storage shows here.
    const QString expected = ExpectedDigest(record);
    if (IsHexDigest(expected)) {
        C_KVSHA1 sha;
        if (!sha.ComputeInputFile(downloaded) || sha.GetHexResult().compare(expected, Qt::CaseInsensitive) != 0) {
            ReportError(who + QStringLiteral(" > SHA1 different after get ! cannot restore"));
            QFile::remove(downloaded);
            return KVNET_LOCAL_FILE_ERROR;
        }
    }
    if (record->GetCrypto() != NOT_CRYPTED) {
        unsigned char key[kKeyLength];
        // Works on a copy, so that clearing the key afterwards leaves the host's own as it was.
        // The host must supply at least 16 bytes.
        std::memcpy(key, m_host.TransferFileKey(record->GetCrypto()), kKeyLength);
        // The session's own cipher, so that a cancel of the session stops it within one chunk.
        const bool decrypted
            = m_host.TransferServer().DecryptTool().decryptFile(downloaded, destination, key, kKeyLength, false, true);
        std::memset(key, 0, sizeof(key));
        // A failure with the cancel flag set counts as a cancel, not as damaged content; a
        // decryption that finished first still succeeds.
        if (!decrypted && Cancelled()) {
            if (!resumable)
                QFile::remove(downloaded);
            return KVNET_CANCELLED;
        }
        QFile::remove(downloaded);
        if (!decrypted) {
            ReportError(who + QStringLiteral(" > cannot decrypt ") + record->GetName());
            return KVNET_LOCAL_FILE_ERROR;
        }
        return KVNET_OK;
    }
    // A scratch file beside its destination, which the caller copies into place: no sync.
    if (::rename(QFile::encodeName(downloaded).constData(), QFile::encodeName(destination).constData()) != 0) {
        ReportError(who + QStringLiteral(" : cannot rename ") + downloaded + QStringLiteral(" to ") + destination);
        QFile::remove(downloaded);
        return KVNET_LOCAL_FILE_ERROR;
    }
    return KVNET_OK;
}

// The counterpart of Finish for a body that was kept in memory. It decrypts without testing for
// encryption, so GetFile sends it encrypted records alone, and no failure leaves a scratch file of
// the body to remove.
e_KVNetResult C_KVRemoteDownload::FinishInMemory(
    const C_KVDataRemoteFileInfo* record, const QByteArray& body, const QString& destination, const QString& who)
{
    const QString expected = ExpectedDigest(record);
    if (IsHexDigest(expected)) {
        C_KVSHA1 sha;
        sha.Start();
        const bool read = sha.ComputeInputBuffer(
            reinterpret_cast<const unsigned char*>(body.constData()), static_cast<uint32_t>(body.size()));
        sha.Stop();
        if (!read || sha.GetHexResult().compare(expected, Qt::CaseInsensitive) != 0) {
            ReportError(who + QStringLiteral(" > SHA1 different after get ! cannot restore"));
            return KVNET_LOCAL_FILE_ERROR;
        }
    }
    unsigned char key[kKeyLength];
    std::memcpy(key, m_host.TransferFileKey(record->GetCrypto()), kKeyLength);
    const bool decrypted
        = m_host.TransferServer().DecryptTool().decryptBuffer(body, destination, key, kKeyLength, false, true);
    std::memset(key, 0, sizeof(key));
    if (!decrypted && Cancelled())
        return KVNET_CANCELLED;
    if (!decrypted) {
        ReportError(who + QStringLiteral(" > cannot decrypt ") + record->GetName());
        return KVNET_LOCAL_FILE_ERROR;
    }
    return KVNET_OK;
}

e_KVNetResult C_KVRemoteDownload::GetFile(
    quint64 transaction, const C_KVDataRemoteFileInfo* record, QString& destination, e_KVGetRole)
{
    const QString who = QStringLiteral("C_KVVault::Req_GET()");
    Trace(QStringLiteral(" C_KVVault::Req_GET() > ") + record->GetAbsolutePath() + record->GetName());
    C_KVServer& server = m_host.TransferServer();
    m_host.SetTransferFigures(0, record->GetSize());
    server.SetExpectedDownloadSize(record->GetSize());

    const QString servicePath = m_host.TransferServicePath(record->GetAbsolutePath());
    // Never the destination itself: a failed download must leave a good file there as it was. A small
    // encrypted file stays in memory until it is decrypted into place.
    const bool inMemory = record->GetCrypto() != NOT_CRYPTED && record->GetSize() < kBlockThreshold;
    // An encrypted file at or above the threshold goes to a temporary file, to be decrypted from
    // there; a plain one of whatever size goes beside its destination, to be renamed over it.
    const QString toWrite = inMemory         ? QString()
        : record->GetCrypto() != NOT_CRYPTED ? m_host.TransferTempFileName()
                                             : BesideName(destination);
    QList<QString> options;
    if (const C_KVVersionInfo* version = record->GetVersionInfo())
        if (version->GetVersionID() != 0)
            options << QString::number(version->GetVersionID());
    if (Cancelled())
        return KVNET_CANCELLED;

    const QList<QString> params { QStringLiteral("GET"), servicePath, record->GetName() };
    e_KVNetResult result = KVNET_OK;
    long attempts = 0;
    QString reply;
    QByteArray body;
    m_host.SetTransferTransaction(transaction);
    do {
        result = inMemory ? server.Req_Http(transaction, params, options, body, reply, m_host.TransferInitDir())
                          : server.Req_Http(transaction, params, options, toWrite, QString(), reply,
                              m_host.TransferInitDir(), true, false);
    } while (server.Retry(result, std::numeric_limits<unsigned long>::max(), attempts));
    m_host.SetTransferTransaction(0);

    if (inMemory) {
        // The size is compared before the digest, and it is the one comparison with the record
        // that a kept version gets, since that has no expected digest: 4999 bytes for a record of
        // 5000 fail here.
        if (result == KVNET_OK && static_cast<quint64>(body.size()) != record->GetSize()) {
            ReportError(QStringLiteral("C_KVVault::Req_GET() > size different after get ! cannot restore"));
            return KVNET_LOCAL_FILE_ERROR;
        }
        if (result == KVNET_OK)
            result = FinishInMemory(record, body, destination, who);
    } else if (result == KVNET_OK) {
        const QFileInfo written(toWrite);
        if (!written.isFile() || static_cast<quint64>(written.size()) != record->GetSize()) {
            ReportError(QStringLiteral("C_KVVault::Req_GET() > size different after get ! cannot restore"));
            QFile::remove(toWrite);
            return KVNET_LOCAL_FILE_ERROR;
        }
        // Not resumable: the next call starts over with a new request, so a cancelled decryption
        // removes the file as well.
        result = Finish(record, toWrite, destination, who, false);
    } else {
        QFile::remove(toWrite);
    }
    // A cancel overrides the result, even when the file has just been put in place.
    return Cancelled() ? KVNET_CANCELLED : result;
}

// Downloads the content in blocks to a temporary file that outlives a failed call. The work runs
// under the host's own transaction, not the one passed in, and the state with its saved offset is
// kept until Finish has given a final result.
e_KVNetResult C_KVRemoteDownload::GetBlock(
    quint64, const C_KVDataRemoteFileInfo* record, QString& destination, e_KVGetRole)
{
    const QString who = QStringLiteral("C_KVVault::Req_GETBlock()");
    ForcePrivateDirectory(C_KVDownloadResume::RootFolder());
    m_host.SetTransferBase(0);
    const QString serviceId = record->GetServerDirectoryID();
    if (serviceId.isEmpty()) {
        ReportError(QStringLiteral("C_KVVault::Req_GETBlock() : invalid VexgarGateID"));
        return KVNET_BAD_PARAMETER;
    }
    // The id names a folder of ours: one that could lead elsewhere is refused.
    if (!C_KVDownloadResume::IsUsableId(serviceId)) {
        ReportError(QStringLiteral("C_KVVault::Req_GETBlock() : invalid VexgarGateID ") + serviceId);
        return KVNET_BAD_PARAMETER;
    }

    C_KVDownloadResume state(serviceId);
    // A saved state brings back its temporary file and offset; failing that, a new one starts
    // under a fresh name. Without a state on disk the download does not begin.
    if (!state.Load() && !state.Start(m_host.TransferTempFileName())) {
        ReportError(QStringLiteral("C_KVVault::Req_GETBlock() : cannot save the resume state ") + state.StateFile());
        return KVNET_LOCAL_FILE_ERROR;
    }
    quint64 offset = state.Offset();
    const quint64 total = record->GetSize();
    m_host.SetTransferFigures(offset, total);

    QFile file(state.TemporaryFile());
    // Bytes past the saved offset come from a block whose offset was never saved: they go.
    if (!OpenPrivate(file, QIODevice::ReadWrite) || !file.resize(static_cast<qint64>(offset))
        || !file.seek(static_cast<qint64>(offset))) {
        ReportError(QStringLiteral("C_KVVault::Req_GETBlock() : cannot open tmp file ") + state.TemporaryFile());
        return KVNET_LOCAL_FILE_ERROR;
    }

    C_KVServer& server = m_host.TransferServer();
    const quint64 own = m_host.TransferOwnTransaction();
    server.StartTransaction(own);
    // Each way out after StartTransaction goes through here, or the transaction would stay open.
    auto end = [&](e_KVNetResult result) {
        file.close();
        server.EndTransaction(own);
        return result;
    };

    QByteArray block;
    while (offset < total) {
        // For a total of two and a half blocks the lengths are a block, a block and half a block;
        // the length is never 0, which the range in DownloadBuffer relies on.
        const quint64 length = qMin(total - offset, kBlockSize);
        e_KVNetResult result = KVNET_FAILURE;
        for (int attempt = 1; attempt <= kBlockAttempts; ++attempt) {
            result = DownloadBuffer(own, serviceId, offset, length, block);
            if (result == KVNET_OK || attempt == kBlockAttempts)
                break;
            QThread::msleep(kRetryWaitMs);
            if (Cancelled())
                return end(KVNET_CANCELLED);
            // A pause holds back the next attempt without using it up, and a cancel still ends it.
            while (server.IsPaused(own)) {
                QThread::msleep(kRetryWaitMs);
                if (Cancelled())
                    return end(KVNET_CANCELLED);
            }
        }
        // Whatever the last error was, the caller sees exhausted retries. The state stays, so the
        // next call goes on from the last saved offset.
        if (result != KVNET_OK) {
            ReportError(QStringLiteral("C_KVVault::Req_GETBlock() : too much retry for downloading a block"));
            return end(KVNET_BLOCK_RETRIES_EXHAUSTED);
        }
        // The block is on disk before the offset that counts it is saved.
        if (file.write(block) != block.size() || !file.flush() || !C_KVDurableFile::SyncData(file.handle())) {
            ReportError(QStringLiteral("C_KVVault::Req_GETBlock() : cannot write tmp file ") + state.TemporaryFile());
            return end(KVNET_LOCAL_FILE_ERROR);
        }
        offset += length;
        m_host.SetTransferBase(offset);
        // A stop between the sync and this save costs one block: the file is cut back to the saved
        // offset on the next call and that block is fetched again.
        if (!state.SaveOffset(offset)) {
            ReportError(
                QStringLiteral("C_KVVault::Req_GETBlock() : cannot save the resume state ") + state.StateFile());
            return end(KVNET_LOCAL_FILE_ERROR);
        }
    }
    end(KVNET_OK);

    const e_KVNetResult result = Finish(record, state.TemporaryFile(), destination, who, true);
    // The blocks of a cancelled decryption are all on disk: the next attempt only decrypts them.
    if (result == KVNET_CANCELLED)
        return result;
    // A finished download, or one whose content proved wrong, is not resumed.
    state.Discard();
    return result;
}

// KVNET_OK from here means exactly length bytes in the buffer. GetBlock depends on that when it
// adds length to its offset.
e_KVNetResult C_KVRemoteDownload::DownloadBuffer(
    quint64 transaction, const QString& serviceId, quint64 offset, quint64 length, QByteArray& bytes)
{
    bytes.clear();
    auto bodyText
        = [&]() { return QStringLiteral("id=") + serviceId + QStringLiteral("&ticket=") + C_KVNet::GetVexgarTicket(); };
    QString body = bodyText();
    QMap<QString, QString> fields;
    // Both ends of an HTTP byte range are included, hence the minus one: offset 1000 and length
    // 500 ask for bytes=1000-1499.
    fields.insert(QStringLiteral("curlHeaderRange"),
        QStringLiteral("Range:bytes=") + QString::number(offset) + QLatin1Char('-')
            + QString::number(offset + length - 1));

    C_KVServer& server = m_host.TransferServer();
    auto net = std::make_unique<C_KVNet>();
    // The server is given a bare pointer here, so each return has to pass through done before net
    // is destroyed.
    server.AddNet(net.get());
    net->SetReceive(m_host.TransferReceiver());
    net->m_progress = true;
    net->m_downloadTotal = length;
    auto done = [&](e_KVNetResult result) {
        server.RemoveNet(net.get());
        return result;
    };
    if (Cancelled())
        return done(KVNET_CANCELLED);

    const QString url = GetServiceUrl(KVGATE_DOWNLOAD);
    auto post = [&]() {
        bytes.clear();
        e_KVNetResult result = net->RequestForm(transaction, url, nullptr, &fields, QString(), bytes, body, false);
        // Only a reply that can be one is read as a service error: the reply parser takes some runs of
        // stored bytes for an error record, which would fail a good block every time.
        if (result == KVNET_OK && MayBeServiceError(bytes, length))
            result = C_KVServer::IsResultError(QString::fromLatin1(bytes.left(kErrorProbeBytes)));
        return result;
    };
    e_KVNetResult result = post();
    if (KVNetIsSessionLost(result)) {
        Trace(QStringLiteral(" C_KVVault::DownloadBuffer() No session"));
        C_KVCommand expired(CMD_TOOL_SESSION_EXPIRED);
        SendServiceCommand(&expired);
        // Up to two sign-ins but at most one more post: the loop ends after the first sign-in that
        // works. If both fail, the lost-session result is returned.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            if (m_host.TransferSignInAgain() != KVNET_OK)
                continue;
            Trace(QStringLiteral(" C_KVVault::DownloadBuffer() Retry ") + QString::number(attempt));
            if (Cancelled())
                return done(KVNET_CANCELLED);
            // The body carries the ticket: the old one is dead now.
            body = bodyText();
            result = post();
            break;
        }
    }
    done(result);
    // Catches a reply of the wrong length in which the parser saw no error, so that GetBlock does
    // not count it as a block.
    if (result == KVNET_OK && static_cast<quint64>(bytes.size()) != length)
        return KVNET_BLOCK_RETRIES_EXHAUSTED;
    return result;
}
