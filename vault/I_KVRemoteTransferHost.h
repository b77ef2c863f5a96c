// What the remote vault's uploads and downloads need of the vault that runs them: its service session,
// temporary names, service paths, init folder, the account's file key, sign-in and its progress figures.
#pragma once

#include "foundation/KVNetResult.h"
#include "foundation/e_KVCrypto.h"

#include <QString>

class C_KVServer;
class I_KVCommandReceive;

class I_KVRemoteTransferHost
{
public:
    virtual ~I_KVRemoteTransferHost() = default;

    // The session the requests go through: ticket, cancelled flag, cancel state, live transports, 503 rule.
    virtual C_KVServer& TransferServer() = 0;
    // A fresh temporary file name, free of any file.
    virtual QString TransferTempFileName() = 0;
    // The service path of a record's absolute path (the root path put in front).
    virtual QString TransferServicePath(const QString& path) = 0;
    virtual long TransferInitDir() const = 0;
    virtual int TransferVaultID() const = 0;
    // Fetches the account's 16-byte file key for the cipher and gives the buffer that holds it; an
    // all-zero buffer when no key could be had, which the ciphers refuse.
    virtual const unsigned char* TransferFileKey(e_KVCrypto crypto) = 0;
    // The start-login-error notice of a failed upload.
    virtual void TransferTestBadLogin(e_KVNetResult result) = 0;
    // Signs in again with the stored login after a lost session.
    virtual e_KVNetResult TransferSignInAgain() = 0;
    // The vault's own transaction, under which block downloads run, and the figures its progress relay
    // counts against: bytes already on disk and the whole size.
    virtual quint64 TransferOwnTransaction() const = 0;
    virtual void SetTransferFigures(quint64 base, quint64 total) = 0;
    virtual void SetTransferBase(quint64 base) = 0;
    // The caller's transaction of a download in one request (0: none), whose progress the relay
    // takes as well as that of the vault's own transaction.
    virtual void SetTransferTransaction(quint64 transaction) { Q_UNUSED(transaction); }
    // The receiver of the block transports' progress commands.
    virtual I_KVCommandReceive* TransferReceiver() = 0;
};
