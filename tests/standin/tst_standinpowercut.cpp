// The stand-in with its data folder (database and stored contents) on a file system that drops what
// was not synced, cut again and again while it stores uploads: after each restart every upload it
// answered as stored is there whole.
#include "core/C_KVServerUrls.h"
#include "data/C_KVDataRemoteFileInfo.h"
#include "data/C_KVVaultRemoteConfig.h"
#include "data/KVDataTypes.h"
#include "foundation/C_IDDravonix.h"
#include "foundation/KVPaths.h"
#include "service/C_KVNet.h"
#include "service/C_KVServer.h"
#include "service/KVServiceAccess.h"
#include "tests/engine/KVStandinStore.h"
#include "tests/service/ServiceTestKit.h"
#include "tests/support/KVPowerCutFs.h"
#include "tests/support/KVStandinLauncher.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestLayers.h"
#include "tests/support/KVWaitUntil.h"
#include "vault/C_KVVault.h"

#include <QDir>
#include <QFile>
#include <QMutex>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <memory>
#include <thread>

namespace {

// Uploads numbered files to a service whose data folder lies on a file system that can be frozen
// and cut, and checks after each restart that what was confirmed is still on disk. A second thread
// uploads while the main thread waits for the freeze, kills the service, cuts the file system,
// joins the thread and starts the service again. The list of confirmed numbers carries over from
// round to round, so a file confirmed early is checked again later. A file's bytes follow from its
// number alone.
constexpr long kInit = 10000;
constexpr int kVaultID = 10000;

class StandinPowerCut : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString why = C_KVPowerCutFs::Unavailable();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(kvtest::InstallCoreLayer());
        RegisterDataTypes();
        SetDravonixID(15, 0);
        C_KVServer::ClearSessionVersions();
        C_KVServer::SetSessionVersion(1, QStringLiteral("init"));
        C_KVServer::SetSessionVersion(6, QStringLiteral("default"));
        // Mounting comes before the start, as the service's data folder lies below the mount
        // point.
        ASSERT_TRUE(m_fs.Mount());
        m_standin.SetDataDir(m_fs.MountPoint() + "/data");
        ASSERT_TRUE(m_standin.Start()) << m_standin.Output().toStdString();
        ASSERT_TRUE(m_standin.AddAccount(kvtest::kLogin, kvtest::kPassword));
        m_urls = std::make_unique<C_KVServerUrls>(m_standin.BaseUrl());
        SetServiceUrls(m_urls.get());
        ASSERT_TRUE(QDir().mkpath(tmppath()));
        ASSERT_EQ(kvtest::SignIn(m_standin), KVNET_OK);
    }
    void TearDown() override
    {
        // The raw pointer handed out in SetUp is withdrawn before m_urls is destroyed.
        SetServiceUrls(nullptr);
        C_KVNet::SetVexgarTicket(QString());
        C_KVServer::ClearSessionVersions();
        // Stopped before the unmount, since a process with open files there would keep it busy.
        // The mount may be missing, as TearDown also runs after a skipped SetUp.
        m_standin.Stop();
        if (m_fs.IsMounted())
            m_fs.Unmount();
    }

    // Uploads the numbered file; true once the service answered it as stored.
    bool Put(C_KVVault& vault, int number, const QByteArray& content)
    {
        const QString local = m_home.Sub(QString("upload%1").arg(number));
        QFile file(local);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            return false;
        file.close();
        C_KVDataRemoteFileInfo record;
        record.SetAbsolutePath(QStringLiteral("/cut/"));
        record.SetName(QString("f%1.bin").arg(number));
        record.SetDateLastModif(QStringLiteral("2026-01-02 03:04:05"));
        record.SetVaultID(kVaultID);
        const bool stored = vault.Req_PUT(0, local, &record, true, NOT_CRYPTED) == KVNET_OK;
        QFile::remove(local);
        return stored;
    }

    static QByteArray Content(int number)
    {
        // Length and letter vary with the number, and the digits at the end tell equal fillings
        // apart. Number 38 gives 1 + 300922 % 300000 = 923 times 'm' and then "38", 925 bytes in
        // all.
        return QByteArray(1 + (number * 7919) % 300000, char('a' + number % 26)) + QByteArray::number(number);
    }

    // Uploads from the first number on, one after the other, until one fails; the stored ones.
    void UploadUntilCut(int first, QList<int>& stored)
    {
        std::atomic<bool> done { false };
        QMutex lock;
        // The thread works on locals of this method by reference, so it must be joined before the
        // method returns.
        std::thread uploader([&] {
            C_KVVault vault;
            C_KVVaultRemoteConfig config { QString() };
            config.SetInitId(static_cast<int32_t>(kInit));
            vault.Init(&config);
            vault.SetVaultID(kVaultID);
            for (int number = first; number < first + 60 && Put(vault, number, Content(number)); ++number) {
                QMutexLocker guard(&lock);
                stored << number;
            }
            done = true;
        });
        // Without a freeze the wait ends when the thread is done, after 60 uploads or a failed
        // one; that round then makes no cut.
        EXPECT_TRUE(kvtest::WaitUntil([&] { return m_fs.Frozen() || done; }, 300000));
        // The kill comes before the cut, so the service can write or sync nothing more. It also
        // breaks off the upload in flight, which lets the thread end.
        if (m_fs.Frozen()) {
            ::kill(static_cast<pid_t>(m_standin.Pid()), SIGKILL);
            // The first cut drops all unsynced data, the second a random subset, and so on in
            // turn.
            m_lost << m_fs.Cut(m_cuts % 2 ? C_KVPowerCutFs::CUT_RANDOM_SUBSET : C_KVPowerCutFs::CUT_ALL_UNSYNCED,
                uint32_t(m_cuts + 1));
            ++m_cuts;
        }
        uploader.join();
        m_standin.Stop();
        if (!m_fs.IsMounted()) {
            ASSERT_TRUE(m_fs.Mount());
        }
        ASSERT_TRUE(m_standin.Start()) << m_standin.Output().toStdString();
        // Started again on another free port.
        m_urls = std::make_unique<C_KVServerUrls>(m_standin.BaseUrl());
        // The new address has to be in place before the sign-in, which goes to the restarted
        // service.
        SetServiceUrls(m_urls.get());
        ASSERT_EQ(kvtest::SignIn(m_standin), KVNET_OK) << "the account survives: " << m_lost.join("; ").toStdString();
    }

    C_KVTempHome m_home;
    C_KVPowerCutFs m_fs;
    C_KVStandinLauncher m_standin;
    std::unique_ptr<C_KVServerUrls> m_urls;
    int m_cuts = 0;
    QStringList m_lost;
};

TEST_F(StandinPowerCut, EveryUploadAnsweredAsStoredIsThereWholeAfterEachCut)
{
    QList<int> stored;
    int next = 0;
    for (uint64_t at : { 25, 60, 140, 300, 650, 1400 }) {
        SCOPED_TRACE(at);
        m_fs.FreezeAfter(at);
        UploadUntilCut(next, stored);
        // An ASSERT in UploadUntilCut leaves only that method, so the test has to stop here
        // itself.
        if (HasFatalFailure())
            return;
        // Each round gets 60 fresh numbers, 0 to 59, then 60 to 119, so an upload that failed at a
        // cut is never repeated under its old name.
        next += 60;
        for (int number : stored) {
            const kvstore::s_Stored kept
                = kvstore::StoredFile(m_standin.DataDir(), int32_t(kInit), QString("/cut/f%1.bin").arg(number));
            ASSERT_TRUE(kept.found) << "answered as stored, then lost: " << number;
            EXPECT_EQ(kept.content, Content(number)) << number;
        }
    }
    // Of the six rounds at most one may pass without a cut.
    EXPECT_GE(m_cuts, 5);
    EXPECT_GT(stored.size(), 0);
    std::cout << m_cuts << " cuts, " << stored.size()
              << " uploads answered as stored; lost by the cuts: " << m_lost.join("; ").toStdString() << std::endl;
}

} // namespace
