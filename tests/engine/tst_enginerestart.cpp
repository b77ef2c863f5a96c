// An engine stopped and started again in the same process, as the application does after a sign-out
// and a new sign-in: the second engine signs in, backs up what changed and stops like the first.
#include "core/command/C_KVCommandSynchrone.h"
#include "core/command/I_KVScheduler.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "data/I_KVMetaVaultInfo.h"
#include "engine/actions/C_KVActionRestore.h"
#include "foundation/KVCommandID.h"
#include "selection/C_KVBackupSelection.h"
#include "tests/engine/KVEngineRunKit.h"
#include "tests/engine/KVEngineTestKit.h"
#include "tests/journey/KVJourneyKit.h"
#include "tests/support/KVOwnModes.h"
#include "vault/C_KVMetaVaultInfo.h"

#include <QDirIterator>

#include <sys/stat.h>

using namespace kvrun;

namespace {

const QString kLogin = QStringLiteral("restart@example.org");
const QString kPassword = QStringLiteral("pass-word1");
constexpr int kLongMs = 240000;

// The files below a folder, relative names.
QStringList FilesBelow(const QString& folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(folder).relativeFilePath(it.next());
    names.sort();
    return names;
}

bool MoveInto(const QString& from, const QString& to)
{
    if (!QFileInfo::exists(from))
        return true;
    if (!QFileInfo::exists(to))
        return QDir().mkpath(QFileInfo(to).absolutePath()) && QDir().rename(from, to);
    // Both exist: the entries one by one.
    for (const QString& name : QDir(from).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!MoveInto(from + "/" + name, to + "/" + name))
            return false;
    }
    return QDir(from).removeRecursively();
}

class EngineRestart : public EngineRun
{
protected:
    void SetUp() override
    {
        EngineRun::SetUp();
        if (HasFatalFailure())
            return;
        FullSpeedAccount(kLogin, kPassword, true);
        m_tree = m_home.Sub("tree/");
        ASSERT_TRUE(kvcentre::WriteFile(m_tree + "first.txt", "first"));
        ASSERT_TRUE(kvcentre::WriteFile(m_tree + "sub/second.txt", "second"));
        C_KVDataLoginInfo login(kLogin, kPassword);
        C_KVDataBackupInfo backup;
        backup.m_name = QStringLiteral("My Mac");
        login.SetBackupInfo(&backup);
        Seed({ { "LoginInfo", login.Serialize() }, { "send_crypted", "KV3DESCBC" }, { "normal_speed", "0" },
            { "upload_type0", "1" }, { "upload_type1", "1" }, { "upload_type2", "1" }, { "upload_type3", "1" },
            { "upload_type4", "1" } });
        kvjourney::MakeSetAndChoose(login, m_standin.BaseUrl(), m_app, m_tree, false);
    }

    QString OldFolder() const { return m_home.Sub("Library/Application Support/.KVClient/"); }

    // The HOME as the older version leaves it: every folder of the client inside the old one, under the
    // names it gave them there, readable by others as its umask made them.
    void MakeOlderLayout()
    {
        const QString old = OldFolder();
        ASSERT_TRUE(QDir().mkpath(m_home.Sub("Library/Application Support")));
        ASSERT_TRUE(QDir().rename(m_home.DataHome() + "KVClient", old));
        ASSERT_TRUE(MoveInto(LogPath(), old + "KVBackup/Log"));
        ASSERT_TRUE(MoveInto(CachePath(), old + "KVBackup/cache"));
        ASSERT_TRUE(MoveInto(TmpPath(), old + "KVBackup/Tmp/KVBackup"));
        ASSERT_TRUE(QDir(m_home.CacheHome() + "KVClient").removeRecursively());
        ASSERT_TRUE(QDir(m_home.StateHome() + "KVClient").removeRecursively());
        QDirIterator it(old, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            ::chmod(QFile::encodeName(path).constData(), it.fileInfo().isDir() ? 0755 : 0644);
        }
    }

    QMap<QString, int> Uploads()
    {
        int total = -1;
        return m_standin.Uploads(kLogin, &total);
    }
    // Starts an engine and waits until it reported the uploads and ended its scan phase.
    ::testing::AssertionResult RunUntilUploaded(int uploads)
    {
        if (!Init({ CMD_TOOL_BACKUP_INIT_END, CMD_TOOL_RET_BACKUP_FILE, CMD_TOOL_SCAN_PHASE_DONE,
                CMD_ACTION_BUILD_CACHE, CMD_TOOL_BUILD_CACHE_END, CMD_TOOL_RESTORE_FILE_END, CMD_TOOL_RESTORE_ENDED })
            || !StartCore())
            return ::testing::AssertionFailure() << "the engine did not start";
        if (!kvtest::WaitUntil([&] { return m_recorder->Count(CMD_TOOL_BACKUP_INIT_END) > 0; }, kLongMs))
            return ::testing::AssertionFailure() << "no sign-in";
        bool signedIn = false;
        if (!m_recorder->First(CMD_TOOL_BACKUP_INIT_END)->GetParam(0, &signedIn) || !signedIn)
            return ::testing::AssertionFailure() << "the sign-in failed";
        if (!kvtest::WaitUntil([&] { return m_recorder->Count(CMD_TOOL_RET_BACKUP_FILE) >= uploads; }, kLongMs))
            return ::testing::AssertionFailure()
                << m_recorder->Count(CMD_TOOL_RET_BACKUP_FILE) << " of " << uploads << " uploads reported";
        if (!kvtest::WaitUntil([&] { return m_recorder->Count(CMD_TOOL_SCAN_PHASE_DONE) > 0; }, kLongMs))
            return ::testing::AssertionFailure() << "the scan phase never ended";
        return ::testing::AssertionSuccess();
    }

    // The service forgets the backup: its data folder wiped, started again on it with the same account
    // and backup set, as an operator's reset leaves it. Its address changes with its port.
    void ResetService()
    {
        m_standin.Stop();
        ASSERT_TRUE(QDir(m_standin.DataDir()).removeRecursively());
        ASSERT_TRUE(m_standin.Start()) << m_standin.Output().toStdString();
        FullSpeedAccount(kLogin, kPassword, true);
        C_KVDataLoginInfo login(kLogin, kPassword);
        C_KVDataBackupInfo backup;
        backup.m_name = QStringLiteral("My Mac");
        login.SetBackupInfo(&backup);
        C_KVServerUrls urls(m_standin.BaseUrl());
        SetServiceUrls(&urls);
        C_KVServer server;
        const e_KVNetResult made = server.Req_MKBACKUPACCOUNT(&login);
        SetServiceUrls(nullptr);
        ASSERT_EQ(made, KVNET_OK);
    }
    // The backup set's figures as the running engine gives them to the header.
    static int64_t HeaderFiles()
    {
        C_KVCommand ask(CMD_TOOL_ASK_BACKUP_INFO);
        C_KVCommandSynchrone waiter;
        I_KVCommand* answer = nullptr;
        if (!waiter.Send(&ask, CMD_TOOL_RET_BACKUP_INFO, answer, 20000))
            return -1;
        const std::unique_ptr<I_KVCommand> reply(answer);
        I_KVSerialize* object = nullptr;
        if (!reply->GetParam(1, &object))
            return -1;
        const std::unique_ptr<I_KVSerialize> owned(object);
        const auto* info = dynamic_cast<const C_KVDataBackupInfo*>(owned.get());
        return info ? info->m_nbFiles : -1;
    }
    // A restore of everything to its place by the running engine; the result of each item.
    QList<uint64_t> RestoreAll(const QString& below = QString())
    {
        GetAppCenter()->SetConf(C_KVBackupSelection::GetConfKeyForMode(KVSELECTMODE_RESTORE, KVCATEGORY_FILES),
            QString::number(KVSELECT_AUTOMATIC), KVCONF_LOCAL);
        C_KVCommand restore(CMD_ACTION_RESTORE);
        restore.AddParam(static_cast<uint16_t>(below.isEmpty() ? KVRESTORE_KEEP_NEWER : KVRESTORE_OVERWRITE));
        restore.AddParam(below);
        restore.AddParam(false);
        I_KVScheduler* scheduler = GetScheduler();
        if (!scheduler || !scheduler->SendCommand(&restore))
            return { 999 };
        if (!kvtest::WaitUntil([&] { return m_recorder->Count(CMD_TOOL_RESTORE_ENDED) > 0; }, kLongMs))
            return { 998 };
        QList<uint64_t> results;
        for (const auto& end : m_recorder->Received(CMD_TOOL_RESTORE_FILE_END))
            results << end.numbers.value(0);
        return results;
    }

    QString m_tree;
};

TEST_F(EngineRestart, ASecondEngineOfTheProcessSignsInAndBacksUpLikeTheFirst)
{
    ASSERT_TRUE(RunUntilUploaded(2));
    Shut();
    EXPECT_EQ(Stored("closed"), "1");
    EXPECT_EQ(Uploads(), (QMap<QString, int> { { m_tree + "first.txt", 1 }, { m_tree + "sub/second.txt", 1 } }));

    ASSERT_TRUE(kvcentre::WriteFile(m_tree + "sub/third.txt", "third"));
    ASSERT_TRUE(RunUntilUploaded(1));
    Shut();
    EXPECT_EQ(Stored("closed"), "1");
    EXPECT_EQ(Uploads(),
        (QMap<QString, int> {
            { m_tree + "first.txt", 1 }, { m_tree + "sub/second.txt", 1 }, { m_tree + "sub/third.txt", 1 } }));
}

// A service that lost the backup (reset, or another at the same address) while the client still
// believes it stored: the next run finds that the service holds less than the listing cache, rebuilds
// the cache, scans in full and uploads again every file, once; the figures and a restore are whole.
TEST_F(EngineRestart, AServiceThatLostTheBackupGetsEveryFileAgainOnce)
{
    ASSERT_TRUE(RunUntilUploaded(2));
    EXPECT_EQ(m_recorder->Count(CMD_ACTION_BUILD_CACHE), 0) << "the service holds what the cache says";
    Shut();
    ResetService();
    if (HasFatalFailure())
        return;

    ASSERT_TRUE(RunUntilUploaded(2));
    EXPECT_EQ(m_recorder->Count(CMD_ACTION_BUILD_CACHE), 1);
    EXPECT_EQ(m_recorder->Count(CMD_TOOL_BUILD_CACHE_END), 1);
    EXPECT_EQ(Uploads(), (QMap<QString, int> { { m_tree + "first.txt", 1 }, { m_tree + "sub/second.txt", 1 } }));
    EXPECT_EQ(HeaderFiles(), 2);

    ASSERT_TRUE(QFile::remove(m_tree + "first.txt"));
    ASSERT_TRUE(QFile::remove(m_tree + "sub/second.txt"));
    const QList<uint64_t> results = RestoreAll();
    ASSERT_FALSE(results.isEmpty());
    EXPECT_EQ(results.count(0), results.size()) << "every item restored";
    EXPECT_EQ(kvcentre::ReadFile(m_tree + "first.txt"), "first");
    EXPECT_EQ(kvcentre::ReadFile(m_tree + "sub/second.txt"), "second");
    EXPECT_EQ(m_recorder->Count(CMD_ACTION_BUILD_CACHE), 1) << "no rebuild once the service is whole again";
    Shut();
    EXPECT_EQ(Uploads(), (QMap<QString, int> { { m_tree + "first.txt", 1 }, { m_tree + "sub/second.txt", 1 } }));
}

// An earlier engine of the process, of another data folder since gone, left its vault registry as the
// process's. This run's engine works with its own: its restore finds the vaults it registered.
TEST_F(EngineRestart, ARegistryLeftByAnEarlierEngineOfTheProcessIsNotTaken)
{
    const QString gone = m_home.Sub("gone-data/");
    C_KVMetaVaultInfo earlier(gone + "VaultsInfos.cfg");
    ASSERT_TRUE(QDir(gone).removeRecursively());
    KVSetMetaVaultInfo(&earlier);

    ASSERT_TRUE(RunUntilUploaded(2));
    const QString below = m_home.Sub("restored");
    const QList<uint64_t> results = RestoreAll(below);
    ASSERT_FALSE(results.isEmpty());
    EXPECT_EQ(results.count(0), results.size()) << "every item restored";
    EXPECT_EQ(kvcentre::ReadFile(below + m_tree + "first.txt"), "first");
    EXPECT_EQ(kvcentre::ReadFile(below + m_tree + "sub/second.txt"), "second");
    EXPECT_NE(KVGetMetaVaultInfo(), &earlier);
    Shut();
}

// A client of the older layout, whose data lay in "~/Library/Application Support/.KVClient/", started by
// this version: it moves the folder to the XDG folders and goes on where it was, signed in to the same
// backup set, uploading nothing again, with its listing caches.
TEST_F(EngineRestart, AClientOfTheOlderLayoutGoesOnWhereItWas)
{
    ASSERT_TRUE(RunUntilUploaded(2));
    Shut();
    const QString loginInfo = Stored("LoginInfo");
    const QStringList caches = FilesBelow(CachePath());
    ASSERT_FALSE(caches.isEmpty());
    MakeOlderLayout();
    if (HasFatalFailure())
        return;

    ASSERT_TRUE(kvcentre::WriteFile(m_tree + "sub/third.txt", "third"));
    ASSERT_TRUE(RunUntilUploaded(1));
    EXPECT_EQ(m_recorder->Count(CMD_ACTION_BUILD_CACHE), 0) << "the listing caches were taken over";
    Shut();

    EXPECT_EQ(Stored("LoginInfo"), loginInfo) << "the same account and backup set";
    EXPECT_EQ(Uploads(),
        (QMap<QString, int> {
            { m_tree + "first.txt", 1 }, { m_tree + "sub/second.txt", 1 }, { m_tree + "sub/third.txt", 1 } }))
        << "nothing uploaded again";
    for (const QString& cache : caches)
        EXPECT_TRUE(QFileInfo::exists(CachePath() + cache)) << cache.toStdString();
    EXPECT_FALSE(QFileInfo::exists(OldFolder()));
    EXPECT_FALSE(QFileInfo::exists(m_home.Sub("Library/Application Support/.KVClient.moved")));
    for (const QString& folder :
        { m_home.DataHome() + "KVClient/", m_home.CacheHome() + "KVClient/", m_home.StateHome() + "KVClient/" })
        EXPECT_EQ(kvtest::OpenToOthers(folder), QStringList());
}

} // namespace
