// An engine stopped and started again in the same process, as the application does after a sign-out
// and a new sign-in: the second engine signs in, backs up what changed and stops like the first.
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "foundation/KVCommandID.h"
#include "tests/engine/KVEngineRunKit.h"
#include "tests/engine/KVEngineTestKit.h"
#include "tests/journey/KVJourneyKit.h"
#include "tests/support/KVOwnModes.h"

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
                CMD_ACTION_BUILD_CACHE })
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
