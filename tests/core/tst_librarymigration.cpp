// The move of the older layout's folder, "~/Library/Application Support/.KVClient/", to the XDG
// folders: where each part lands, and that the old folder stays whole whenever the move cannot finish.
#include "core/C_KVAppCenter.h"
#include "core/C_KVLibraryMigration.h"
#include "tests/core/KVCentreTestKit.h"
#include "tests/support/KVFileSizeLimit.h"
#include "tests/support/KVOwnModes.h"
#include "tests/support/KVStderrCapture.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestLayers.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kvcentre;

namespace {

// Relative name (a final "/" for folders) to content of every item below a folder.
QMap<QString, QByteArray> Snapshot(const QString& folder)
{
    QMap<QString, QByteArray> items;
    QDirIterator it(
        folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(folder).relativeFilePath(path);
        if (it.fileInfo().isDir())
            items.insert(name + "/", QByteArray());
        else
            items.insert(name, ReadFile(path));
    }
    return items;
}

class LibraryMigration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_old = m_home.Sub("Library/Application Support/.KVClient/");
        // Today's layout as an older install made it: folders 0755, files 0644.
        const QMap<QString, QByteArray> files = {
            { "KVBackup/LocalConfig.cfg", "settings" },
            { "KVBackup/StateLog.cfg", "state" },
            { "KVBackup/Selection/Manual/0.sel", "selection" },
            { "KVBackup/recover/ScanQueue", "queue" },
            { "KVBackup/Activity Logs/2026/2026-12/Backup 2026-12-17.txt", "activity" },
            { "KVBackup/cache/purge.cache", "purge" },
            { "KVBackup/cache/purge.cache.idx", "purge index" },
            { "KVBackup/cache/#19000/dir.list", "listing" },
            { "KVBackup/Log/KVBackup.log", "log" },
            { "KVBackup/Tmp/KVBackup/Download/kept/part", "part" },
            { "DataCfg/VaultsInfos.cfg", "registry" },
        };
        for (auto it = files.begin(); it != files.end(); ++it)
            ASSERT_TRUE(WriteFile(m_old + it.key(), it.value()));
        QDirIterator walk(m_old, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            const QString path = walk.next();
            ::chmod(QFile::encodeName(path).constData(), walk.fileInfo().isDir() ? 0755 : 0644);
        }
        m_before = Snapshot(m_old);
    }

    QString Data() const { return m_home.DataHome() + "KVClient/"; }
    QString Cache() const { return m_home.CacheHome() + "KVClient/"; }
    QString State() const { return m_home.StateHome() + "KVClient/"; }
    // Nothing of a copy in progress is left in any of the three folders.
    void ExpectNoStaging()
    {
        for (const QString& base : { m_home.DataHome(), m_home.CacheHome(), m_home.StateHome() })
            EXPECT_FALSE(QFileInfo::exists(base + ".KVClient.moving")) << base.toStdString();
    }

    C_KVTempHome m_home;
    QString m_old;
    QMap<QString, QByteArray> m_before;
};

TEST_F(LibraryMigration, EveryPartLandsInItsXdgFolderTheUsersAlone)
{
    C_KVLibraryMigration migration("KVClient");
    EXPECT_EQ(migration.PendingUserFolder("KVBackup"), m_old + "KVBackup/");
    ASSERT_TRUE(migration.Run()) << migration.Error().toStdString();

    const QMap<QString, QByteArray> data = {
        { "DataCfg/", "" },
        { "DataCfg/VaultsInfos.cfg", "registry" },
        { "KVBackup/", "" },
        { "KVBackup/Activity Logs/", "" },
        { "KVBackup/Activity Logs/2026/", "" },
        { "KVBackup/Activity Logs/2026/2026-12/", "" },
        { "KVBackup/Activity Logs/2026/2026-12/Backup 2026-12-17.txt", "activity" },
        { "KVBackup/LocalConfig.cfg", "settings" },
        { "KVBackup/Selection/", "" },
        { "KVBackup/Selection/Manual/", "" },
        { "KVBackup/Selection/Manual/0.sel", "selection" },
        { "KVBackup/StateLog.cfg", "state" },
        { "KVBackup/cache/", "" },
        { "KVBackup/cache/purge.cache", "purge" },
        { "KVBackup/cache/purge.cache.idx", "purge index" },
        { "KVBackup/recover/", "" },
        { "KVBackup/recover/ScanQueue", "queue" },
    };
    EXPECT_EQ(Snapshot(Data()), data);
    const QMap<QString, QByteArray> cache = {
        { "KVBackup/", "" },
        { "KVBackup/Tmp/", "" },
        { "KVBackup/Tmp/KVBackup/", "" },
        { "KVBackup/Tmp/KVBackup/Download/", "" },
        { "KVBackup/Tmp/KVBackup/Download/kept/", "" },
        { "KVBackup/Tmp/KVBackup/Download/kept/part", "part" },
        { "KVBackup/cache/", "" },
        { "KVBackup/cache/#19000/", "" },
        { "KVBackup/cache/#19000/dir.list", "listing" },
    };
    EXPECT_EQ(Snapshot(Cache()), cache);
    const QMap<QString, QByteArray> state
        = { { "KVBackup/", "" }, { "KVBackup/Log/", "" }, { "KVBackup/Log/KVBackup.log", "log" } };
    EXPECT_EQ(Snapshot(State()), state);
    for (const QString& root : { Data(), Cache(), State() }) {
        EXPECT_EQ(kvtest::OpenToOthers(root), QStringList());
    }
    EXPECT_FALSE(QFileInfo::exists(m_old));
    EXPECT_FALSE(QFileInfo::exists(m_home.Sub("Library/Application Support/.KVClient.moved")));
    ExpectNoStaging();
    EXPECT_EQ(migration.PendingUserFolder("KVBackup"), QString());

    // Done once: a later start leaves the new folders as they are.
    ASSERT_TRUE(WriteFile(Data() + "KVBackup/LocalConfig.cfg", "newer settings"));
    ASSERT_TRUE(C_KVLibraryMigration("KVClient").Run());
    EXPECT_EQ(ReadFile(Data() + "KVBackup/LocalConfig.cfg"), QByteArray("newer settings"));
}

// A data, cache or state folder that cannot be made (its place is a file, which binds root too), and a
// disk that fills during the copy: one error line, the old folder whole, nothing half-made, the old
// folder still the one to use; the next start that can, moves it.
TEST_F(LibraryMigration, AFailedMoveLeavesTheOldFolderWholeAndIsTriedAgain)
{
    struct s_Case {
        const char* name;
        const char* variable;
    } cases[] = { { "data", "XDG_DATA_HOME" }, { "cache", "XDG_CACHE_HOME" }, { "state", "XDG_STATE_HOME" },
        { "full disk", nullptr } };
    ASSERT_TRUE(WriteFile(m_home.Sub("blocker"), "a file where a folder should be"));
    for (const s_Case& row : cases) {
        SCOPED_TRACE(row.name);
        QString error;
        {
            std::unique_ptr<C_KVFileSizeLimit> full;
            if (row.variable)
                qputenv(row.variable, QFile::encodeName(m_home.Sub("blocker/xdg")));
            else
                full = std::make_unique<C_KVFileSizeLimit>(4);
            C_KVLibraryMigration migration("KVClient");
            EXPECT_FALSE(migration.Run());
            error = migration.Error();
            EXPECT_EQ(migration.PendingUserFolder("KVBackup"), m_old + "KVBackup/");
            if (row.variable)
                qunsetenv(row.variable);
        }
        EXPECT_TRUE(error.startsWith("MigrateConfFolder() > ")) << error.toStdString();
        EXPECT_TRUE(error.contains(m_old)) << error.toStdString();
        EXPECT_FALSE(error.contains('\n'));
        EXPECT_EQ(Snapshot(m_old), m_before);
        EXPECT_FALSE(QFileInfo::exists(Data()));
        EXPECT_FALSE(QFileInfo::exists(Cache()));
        EXPECT_FALSE(QFileInfo::exists(State()));
        ExpectNoStaging();
    }
    C_KVLibraryMigration again("KVClient");
    ASSERT_TRUE(again.Run()) << again.Error().toStdString();
    EXPECT_EQ(ReadFile(Data() + "KVBackup/LocalConfig.cfg"), QByteArray("settings"));
    EXPECT_FALSE(QFileInfo::exists(m_old));
}

// A kill after the old folder was set aside and before the new ones took their places: the next start
// finishes the move from the set-aside copy; a kill after they took them: it only removes that copy.
TEST_F(LibraryMigration, AStartAfterAKillFinishesTheMove)
{
    const QString moved = m_home.Sub("Library/Application Support/.KVClient.moved/");
    ASSERT_TRUE(QDir().rename(m_old, moved));
    ASSERT_TRUE(WriteFile(Cache() + "KVBackup/cache/stale.list", "of the interrupted move"));
    C_KVLibraryMigration migration("KVClient");
    EXPECT_EQ(migration.PendingUserFolder("KVBackup"), moved + "KVBackup/");
    ASSERT_TRUE(migration.Run()) << migration.Error().toStdString();
    EXPECT_EQ(ReadFile(Data() + "KVBackup/LocalConfig.cfg"), QByteArray("settings"));
    EXPECT_EQ(ReadFile(Cache() + "KVBackup/cache/#19000/dir.list"), QByteArray("listing"));
    EXPECT_FALSE(QFileInfo::exists(Cache() + "KVBackup/cache/stale.list"));
    EXPECT_FALSE(QFileInfo::exists(moved));

    ASSERT_TRUE(WriteFile(moved + "KVBackup/LocalConfig.cfg", "left by a kill"));
    ASSERT_TRUE(C_KVLibraryMigration("KVClient").Run());
    EXPECT_FALSE(QFileInfo::exists(moved));
    EXPECT_EQ(ReadFile(Data() + "KVBackup/LocalConfig.cfg"), QByteArray("settings"));
}

// The centre on a HOME whose data folder cannot be made: it says so once on the terminal and in its
// log, and works in the old folder.
TEST_F(LibraryMigration, TheCentreKeepsTheOldFolderWhileTheMoveFails)
{
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, m_home.Sub("etc-xdg"));
    ASSERT_TRUE(kvtest::InstallCoreLayer());
    QTemporaryDir app;
    ASSERT_TRUE(WriteFile(app.path() + "/CoreConf.ini", CoreConf()));
    ASSERT_TRUE(WriteFile(m_home.Sub("blocker"), "a file where a folder should be"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.Sub("blocker/share")));
    QByteArray terminal;
    {
        C_KVStderrCapture capture;
        CreateAppCenter(15, 0x27, app.path() + "/");
        terminal = capture.Text();
    }
    C_KVAppCenter* centre = GetAppCenter();
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre->GetUserPath(), m_old + "KVBackup/");
    EXPECT_EQ(centre->GetLogPath(), m_old + "KVBackup/Log/");
    EXPECT_EQ(centre->GetCachePath(), m_old + "KVBackup/cache/");
    EXPECT_EQ(terminal.count('\n'), 1) << terminal.toStdString();
    EXPECT_TRUE(terminal.startsWith("MigrateConfFolder() > cannot create ")) << terminal.toStdString();
    delete centre;
    qunsetenv("XDG_DATA_HOME");
    const QString log = Unscramble(ReadFile(m_old + "KVBackup/Log/KVBackup.log"));
    EXPECT_TRUE(log.contains("   -Error-MigrateConfFolder() > cannot create ")) << log.toStdString();
    // The settings were saved where the centre worked.
    EXPECT_TRUE(QFileInfo(m_old + "KVBackup/LocalConfig.cfg").isFile());
    EXPECT_EQ(ReadFile(m_old + "KVBackup/StateLog.cfg"), QByteArray("state"));
}

} // namespace
