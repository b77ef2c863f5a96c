// A remote vault's side of uploads and downloads for the tests: a real service session signed in on
// the stand-in, the account's file key fetched from it, temporary names in the temporary folder, a
// root path, and a progress receiver that may act on what it sees.
#pragma once

#include "core/C_KVServerUrls.h"
#include "core/command/C_KVCommand.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "data/KVDataTypes.h"
#include "foundation/C_IDDravonix.h"
#include "foundation/C_KVSlowDown.h"
#include "foundation/I_KVCommand.h"
#include "foundation/I_KVCommandReceive.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVPaths.h"
#include "service/C_KVServer.h"
#include "service/KVServiceAccess.h"
#include "tests/service/ServiceTestKit.h"
#include "tests/support/KVStandinLauncher.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestCentre.h"

#include "tests/support/KVTestLayers.h"
#include "vault/I_KVRemoteTransferHost.h"
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cstring>
#include <functional>

namespace kvtest {

// Writes the file whole, with its folder; false when it cannot.
inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The file's content; "<missing>" when it cannot be read, so that it never equals an empty content.
inline QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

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
    C_TransferHost() { QDir().mkpath(tmppath()); }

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
    const unsigned char* TransferFileKey(e_KVCrypto crypto) override
    {
        ++keyRequests;
        if (!m_forcedKey) {
            m_server.Req_GETCRYPTKEY(crypto);
            if (!C_KVServer::GetCryptKey(m_key))
                std::memset(m_key, 0, sizeof(m_key));
        }
        if (onKeyGiven)
            onKeyGiven();
        return m_key;
    }
    void TransferTestBadLogin(e_KVNetResult result) override
    {
        badLogins.push_back(result);
        C_KVServer::TestBadLogin(result, false);
    }
    e_KVNetResult TransferSignInAgain() override
    {
        ++signIns;
        return m_server.Req_LOGIN(nullptr);
    }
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
    // A key of the test's own in place of the account's; an empty one gives the account's again.
    void ForceKey(const QByteArray& key)
    {
        m_forcedKey = !key.isEmpty();
        std::memset(m_key, 0, sizeof(m_key));
        std::memcpy(m_key, key.constData(), static_cast<size_t>(qMin(key.size(), 16)));
    }

    std::atomic<int> signIns { 0 };
    // Called once the key is had, right before a cipher runs with it.
    std::function<void()> onKeyGiven;
    // Called with the transfer base on every download progress of a block transport.
    std::function<void(quint64)> onDownloadProgress;
    std::atomic<quint64> transferBase { 0 };
    std::atomic<quint64> transferTotal { 0 };
    std::atomic<int> keyRequests { 0 };
    QList<e_KVNetResult> badLogins;

private:
    C_KVServer m_server;
    QString m_root;
    unsigned char m_key[16] = {};
    bool m_forcedKey = false;
    int m_tmpIndex = 0;
};

// The stand-in with a fresh account signed in through the session, the gates installed, the ciphers
// unthrottled, and the process-wide sign-in state reset around every test.
class TransferFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kvtest::InstallCoreLayer());
        RegisterDataTypes();
        SetDravonixID(15, 0x27);
        ASSERT_TRUE(m_standin.Start()) << m_standin.Output().toStdString();
        m_urls = C_KVServerUrls(m_standin.BaseUrl());
        SetServiceUrls(&m_urls);
        ResetSession();
        NoThrottle(m_centre);
        ASSERT_TRUE(m_standin.AddAccount(kLogin, kPassword));
        C_KVDataLoginInfo record(kLogin, kPassword);
        C_KVDataBackupInfo backup;
        record.SetBackupInfo(&backup);
        ASSERT_EQ(m_host.TransferServer().Req_LOGIN(&record), KVNET_OK);
        m_host.SetRoot(QStringLiteral("/Backup/"));
    }
    void TearDown() override
    {
        SetServiceUrls(nullptr);
        ResetSession();
    }
    static void ResetSession()
    {
        C_KVServer::ForgetSignIn();
        C_KVServer::ClearSessionVersions();
        C_KVServer::SetSessionVersion(1, QStringLiteral("init"));
        C_KVServer::SetSessionVersion(6, QStringLiteral("default"));
        C_KVServer::SetSessionVersion(3, QStringLiteral("LOGIN"));
    }
    QStringList Fields() { return Lines(m_standin.LastRequest(QStringLiteral("main")), QStringLiteral("field")); }

    C_KVTempHome m_home;
    C_KVTestCentre m_centre;
    C_KVStandinLauncher m_standin;
    C_KVServerUrls m_urls { QString() };
    C_TransferHost m_host;
};

} // namespace kvtest
