// A remote vault's side of uploads and downloads for the tests: a real service session, temporary
// names in the temporary folder, a root path, a fixed file key and a progress receiver that may act
// on what it sees.
#pragma once

#include "foundation/C_KVSlowDown.h"
#include "foundation/I_KVCommand.h"
#include "foundation/I_KVCommandReceive.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVPaths.h"
#include "service/C_KVServer.h"
#include "tests/support/KVTestCentre.h"
#include "vault/I_KVRemoteTransferHost.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <atomic>
#include <cstring>
#include <functional>

namespace kvtest {

// The ciphers' throttle pauses for nothing, so that the tests measure no sleeping.
inline void NoThrottle(C_KVTestCentre& centre)
{
    centre.SetConfValue(QStringLiteral("cpu_low"), QStringLiteral("100"), 0);
    centre.SetConfValue(QStringLiteral("cpu_high"), QStringLiteral("100"), 0);
    C_KVSlowDown::ForgetSpeedSettings();
}

class C_TransferHost : public I_KVRemoteTransferHost, public I_KVCommandReceive
{
public:
    C_TransferHost()
    {
        QDir().mkpath(tmppath());
        SetKey(QByteArray::fromHex("0123456789abcdeffedcba9876543210"));
    }

    C_KVServer& TransferServer() override { return m_server; }
    QString TransferTempFileName() override
    {
        const QString name = tmppath() + QStringLiteral("vaulttmpfile") + QString::number(++m_tmpIndex);
        QFile::remove(name);
        return name;
    }
    QString TransferServicePath(const QString& path) override
    {
        return m_root.isEmpty() || !path.startsWith(QLatin1Char('/')) ? path : m_root + path.mid(1);
    }
    long TransferInitDir() const override { return 0; }
    int TransferVaultID() const override { return 7; }
    const unsigned char* TransferFileKey(e_KVCrypto) override
    {
        ++keyRequests;
        return m_key;
    }
    void TransferTestBadLogin(e_KVNetResult result) override { badLogins.push_back(result); }
    e_KVNetResult TransferSignInAgain() override { return signIn ? signIn() : KVNET_BAD_PARAMETER; }
    quint64 TransferOwnTransaction() const override { return reinterpret_cast<quintptr>(this); }
    void SetTransferFigures(quint64 base, quint64 total) override
    {
        transferBase = base;
        transferTotal = total;
    }
    void SetTransferBase(quint64 base) override { transferBase = base; }
    I_KVCommandReceive* TransferReceiver() override { return this; }

    bool ReceiveCommand(I_KVCommand* command) override
    {
        if (command && command->GetCommandID() == CMD_TOOL_NET_DOWNLOAD_PROGRESS && onDownloadProgress)
            onDownloadProgress(transferBase.load());
        return true;
    }

    void SetRoot(const QString& root) { m_root = root; }
    void SetKey(const QByteArray& key)
    {
        std::memset(m_key, 0, sizeof(m_key));
        std::memcpy(m_key, key.constData(), static_cast<size_t>(qMin(key.size(), 16)));
    }

    std::function<e_KVNetResult()> signIn;
    // Called with the transfer base on every download progress of a block transport.
    std::function<void(quint64)> onDownloadProgress;
    std::atomic<quint64> transferBase { 0 };
    std::atomic<quint64> transferTotal { 0 };
    std::atomic<int> keyRequests { 0 };
    QList<e_KVNetResult> badLogins;

private:
    C_KVServer m_server;
    QString m_root;
    unsigned char m_key[16];
    int m_tmpIndex = 0;
};

} // namespace kvtest
