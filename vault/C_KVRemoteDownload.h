// The remote vault's downloads: a small stored file in one request, a large one in ranged blocks that
// resume after an interruption; decrypted with the account's key when stored encrypted. The destination
// is replaced only by a complete file.
#pragma once

#include "foundation/KVNetResult.h"
#include "vault/e_KVGetRole.h"

#include <QByteArray>
#include <QString>

class C_KVDataRemoteFileInfo;
class I_KVDataInfo;
class I_KVRemoteTransferHost;

class C_KVRemoteDownload
{
public:
    explicit C_KVRemoteDownload(I_KVRemoteTransferHost& host);

    // The item (a folder: the destination folder is made) at destination.
    e_KVNetResult Get(quint64 transaction, const I_KVDataInfo* item, QString& destination, e_KVGetRole role);
    e_KVNetResult GetFile(
        quint64 transaction, const C_KVDataRemoteFileInfo* record, QString& destination, e_KVGetRole role);
    e_KVNetResult GetBlock(
        quint64 transaction, const C_KVDataRemoteFileInfo* record, QString& destination, e_KVGetRole role);
    // length bytes of the stored item from offset, through the download gate.
    e_KVNetResult DownloadBuffer(
        quint64 transaction, const QString& serviceId, quint64 offset, quint64 length, QByteArray& bytes);

    // Files from this size on come in blocks.
    static constexpr quint64 kBlockThreshold = 2097152;
    static constexpr quint64 kBlockSize = 2097152;
    static constexpr int kBlockAttempts = 6;
    static constexpr int kRetryWaitMs = 250;

private:
    // The downloaded file, as stored, into place: checked against the record's digest, decrypted or
    // renamed over the destination. 9 on any failure, 6 when the session was cancelled during the
    // decryption; the destination then unchanged. A resumable download keeps its file on a cancel.
    e_KVNetResult Finish(const C_KVDataRemoteFileInfo* record, const QString& downloaded, const QString& destination,
        const QString& who, bool resumable);
    // The same for an encrypted small file received in memory.
    e_KVNetResult FinishInMemory(
        const C_KVDataRemoteFileInfo* record, const QByteArray& body, const QString& destination, const QString& who);
    bool Cancelled() const;

    I_KVRemoteTransferHost& m_host;
};
