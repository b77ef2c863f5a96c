// The remote vault's uploads: a local file, encrypted with the account's key while it is sent when
// asked, digested before it is sent and posted with its options; the stored item's record read back from
// the reply.
#pragma once

#include "foundation/KVNetResult.h"
#include "foundation/e_KVCrypto.h"

#include <QList>
#include <QString>

class I_KVDataInfo;
class I_KVRemoteTransferHost;
class I_KVUploadSource;

class C_KVRemoteUpload
{
public:
    explicit C_KVRemoteUpload(I_KVRemoteTransferHost& host);

    // Stores source at the folder path and name of target, a remote file record updated on success.
    e_KVNetResult Put(
        quint64 transaction, const QString& source, I_KVDataInfo* target, bool overwrite, e_KVCrypto crypto);
    // Stores source as name in the folder of id folder; from protocol version 4 on, folder receives the id of
    // the stored file.
    e_KVNetResult PutById(const QString& source, unsigned long long& folder, const QString& name,
        const QString& modified, bool overwrite, e_KVCrypto crypto);

    static constexpr int kMaxNameLength = 255;

private:
    // Sends source: as it is when clear, else encrypted while sent, the digest of what is sent in the
    // options (from protocol version 5 on). 9 when the file cannot be read or the encryption fails,
    // 6 when the session was cancelled meanwhile; a refusal of the service also goes to the host's
    // sign-in check.
    e_KVNetResult Send(quint64 transaction, const QString& source, e_KVCrypto crypto, int version,
        const QList<QString>& params, QList<QString> options, long init, QString& reply, const QString& who);
    // The digest of a clear file, unless a debug option forces one. 6 when cancelled, 49 after a
    // second failure 200 ms after the first.
    e_KVNetResult DigestOf(const QString& path, QString& digest, const QString& who);
    // Posts while the 503 rule allows it: the file at a path, or the source made while sent.
    e_KVNetResult Post(quint64 transaction, const QList<QString>& params, const QList<QString>& options,
        const QString& file, I_KVUploadSource* source, long init, QString& reply);
    bool Cancelled() const;

    I_KVRemoteTransferHost& m_host;
};
