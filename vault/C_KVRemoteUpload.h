// The remote vault's uploads: a local file, encrypted with the account's key when asked, digested as
// sent and posted with its options; the stored item's record read back from the reply.
#pragma once

#include "foundation/KVNetResult.h"
#include "foundation/e_KVCrypto.h"

#include <QString>

class I_KVDataInfo;
class I_KVRemoteTransferHost;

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
    // The file to send: source itself, or its encrypted copy under a temporary name with the SHA-1
    // taken while it was written. 9 when the encryption fails, 6 when the session was cancelled
    // meanwhile.
    e_KVNetResult Prepare(const QString& source, e_KVCrypto crypto, QString& toSend, QString& taken);
    // The digest taken while encrypting, unless a debug option forces one; otherwise read from the
    // file. 6 when cancelled, 49 after a second failure 200 ms after the first.
    e_KVNetResult DigestOf(const QString& path, const QString& taken, QString& digest, const QString& who);
    // Posts while the 503 rule allows it.
    e_KVNetResult Post(quint64 transaction, const QList<QString>& params, const QList<QString>& options,
        const QString& file, long init, QString& reply);
    void Discard(const QString& source, const QString& toSend);
    bool Cancelled() const;

    I_KVRemoteTransferHost& m_host;
};
