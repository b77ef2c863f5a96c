/*
 * Checks where the program finds its folders and how it treats path texts: the user's standard
 * folders, the centre's folders and their fallback under the home, folder codes in stored paths,
 * and the splitting and cleaning of paths. Several folders keep their first answer for the life of
 * the process, so tests of that answer run in a fresh child process, where C_Checks turns
 * mismatches into an exit code. The environment, the kept folders and the centre pointer are
 * shared by the whole process, so a test that changes HOME, TMPDIR or the centre puts it back.
 */
#include "foundation/I_KVCentreFolders.h"
#include "foundation/KVPaths.h"
#include "platform/C_KVVolumeNames.h"
#include "tests/support/KVTempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The kept folders fill once per process, so the checks of their first answers run in a re-executed
// child process ("threadsafe" death tests): the test body runs again there from its start, then the
// checks, whose failures the child prints before it ends with code 1.
class C_Checks
{
public:
    // A failed EXPECT in the child would not count in the parent, which sees just the exit code
    // and the error output. Mismatches are therefore collected, and one run can show several of
    // them.
    void Equal(const QString& actual, const QString& expected, const char* what)
    {
        if (actual != expected)
            m_failures << QStringLiteral("%1: \"%2\" instead of \"%3\"").arg(QLatin1String(what), actual, expected);
    }
    // std::exit() does not destroy local objects, so the destructor of the QTemporaryDir never
    // runs in the child and its folder has to be removed by hand. Null means that there is none.
    // Code 0 is what EXPECT_IN_FRESH_PROCESS waits for, so a child block that does not end here
    // fails.
    [[noreturn]] void End(QTemporaryDir* home)
    {
        for (const QString& failure : m_failures)
            std::fprintf(stderr, "%s\n", qPrintable(failure));
        if (home)
            home->remove();
        std::exit(m_failures.isEmpty() ? 0 : 1);
    }

private:
    QStringList m_failures;
};

// Keeps the user's own XDG folders out of a test that sets HOME itself.
class C_NoXdg
{
public:
    C_NoXdg()
    {
        for (int i = 0; i < 4; ++i) {
            // Whether the variable was set is kept apart from its value, because qgetenv() gives
            // an empty array both for an unset variable and for an empty one.
            m_set[i] = qEnvironmentVariableIsSet(kNames[i]);
            m_values[i] = qgetenv(kNames[i]);
            qunsetenv(kNames[i]);
        }
    }
    ~C_NoXdg()
    {
        for (int i = 0; i < 4; ++i) {
            // A variable that was not set is left alone: putting back its empty value would make
            // it a set one.
            if (m_set[i])
                qputenv(kNames[i], m_values[i]);
        }
    }

private:
    static constexpr const char* kNames[4] = { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" };
    bool m_set[4] = {};
    QByteArray m_values[4];
};

// The whole block is one macro argument, and braces do not protect commas: a comma outside
// parentheses, as in "int a, b;", would split it and break the build. In the "threadsafe" style
// the child starts the test program anew, so nothing the parent has already asked for is kept
// there.
#define EXPECT_IN_FRESH_PROCESS(statement)                                                                             \
    do {                                                                                                               \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                                                                \
        EXPECT_EXIT(statement, ::testing::ExitedWithCode(0), "");                                                      \
    } while (0)

// Each getter gives a different text, so a short function that asks for the wrong one fails its
// comparison.
class C_FakeCentre : public I_KVCentreFolders
{
public:
    QString GetUserPath() const override { return QStringLiteral("/centre/user/"); }
    QString GetAppPath() const override { return QStringLiteral("/centre/app/"); }
    QString GetInstallerPath() const override { return QStringLiteral("/centre/app/Installer/InstallFiles/"); }
    QString GetTmpPath() const override { return QStringLiteral("/centre/user/Tmp/KVBackup/"); }
    QString GetBackupPath() const override { return QStringLiteral("/centre/user/Tmp/KVBackup/Backup/"); }
    QString GetCachePath() const override { return QStringLiteral("/centre/user/cache/"); }
    QString GetAppName() const override { return QStringLiteral("Backup"); }
    QString GetExeGuiName() const override { return QStringLiteral("KVBackup"); }
    QString GetExeCoreName() const override { return QStringLiteral("KVBackupCore"); }
    QString GetClient() const override { return QStringLiteral("Client"); }
    QString GetVersion() const override { return QStringLiteral("1.2.3"); }
    QString GetReleaseID() const override { return QStringLiteral("R42"); }
    QString GetServiceDescription() const override { return QStringLiteral("the service"); }
    QString GetServiceName() const override { return QStringLiteral("svc"); }
};

} // namespace

TEST(Paths, KeptFoldersTakeTheirFirstAnswer)
{
    C_NoXdg noXdg;
    QTemporaryDir tempHome;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("HOME", QFile::encodeName(tempHome.path()));
    qputenv("TMPDIR", "");
    // Three steps whose order matters. The first answers are taken under the temporary home. Then
    // a Desktop folder appears and HOME and TMPDIR change: the kept folders must not move, while
    // GetAllUserAppDataPath() is worked out anew and follows HOME. Last, the setters must win over
    // answers already kept.
    EXPECT_IN_FRESH_PROCESS({
        const QString home = tempHome.path();
        C_Checks checks;
        checks.Equal(GetMyDocsPath(), home + "/Documents/", "documents");
        checks.Equal(GetImagesPath(), home + "/Pictures/", "pictures");
        checks.Equal(GetMusicPath(), home + "/Music/", "music");
        checks.Equal(GetVideosPath(), home + "/Videos/", "videos");
        checks.Equal(GetLocalAppDataPath(), home + "/.local/share/", "data folder");
        checks.Equal(GetAllUserAppDataPath(), home + "/.local/share/", "all users");
        checks.Equal(GetLocalAppCachePath(), home + "/.cache/", "cache folder");
        checks.Equal(GetLocalAppStatePath(), home + "/.local/state/", "state folder");
        checks.Equal(GetSystemTempPath(), "/tmp/", "empty TMPDIR");
        // No Desktop folder: the French name, whether or not that one exists either.
        checks.Equal(GetDesktopPath(), home + "/Bureau/", "desktop");

        QDir().mkpath(home + "/Desktop");
        qputenv("HOME", "/somewhere/else");
        qputenv("TMPDIR", "/var/other");
        checks.Equal(GetDesktopPath(), home + "/Bureau/", "desktop kept");
        checks.Equal(GetMyDocsPath(), home + "/Documents/", "documents kept");
        checks.Equal(GetVideosPath(), home + "/Videos/", "videos kept");
        checks.Equal(GetLocalAppDataPath(), home + "/.local/share/", "data folder kept");
        checks.Equal(GetSystemTempPath(), "/tmp/", "temporary kept");
        checks.Equal(GetAllUserAppDataPath(), "/somewhere/else/.local/share/", "all users follows");

        SetMyDocsPath(QStringLiteral("/set/docs/"));
        SetDesktopPath(QStringLiteral("/set/desk/"));
        checks.Equal(GetMyDocsPath(), "/set/docs/", "documents set");
        checks.Equal(GetDesktopPath(), "/set/desk/", "desktop set");
        checks.End(&tempHome);
    });
    // Reached in the parent alone, as the child ends inside the block.
    qputenv("HOME", oldHome);
    qputenv("TMPDIR", oldTmp);
}

TEST(Paths, DesktopFolderAndTmpdirWithoutFinalSlash)
{
    C_NoXdg noXdg;
    QTemporaryDir home;
    // The folder has to exist before the desktop is first asked for, because that call chooses
    // between "Desktop" and "Bureau" and keeps its choice.
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Desktop")));
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("HOME", QFile::encodeName(home.path()));
    // This folder is never made, and no slash is added to it: TMPDIR is passed on as it stands.
    // Code that joins a file name to the temporary path cannot count on a slash at its end.
    qputenv("TMPDIR", QFile::encodeName(home.path() + "/tmp"));
    EXPECT_IN_FRESH_PROCESS({
        C_Checks checks;
        checks.Equal(GetDesktopPath(), home.path() + "/Desktop/", "desktop");
        checks.Equal(GetSystemTempPath(), home.path() + "/tmp", "TMPDIR as it is");
        checks.Equal(GetProgramFiles(), "/Applications/", "applications");
        checks.Equal(GetUserDirectory(), "/", "user directory");
        checks.Equal(GetCommonProgramMenu(), "/", "program menu");
        checks.End(&home);
    });
    qputenv("HOME", oldHome);
    qputenv("TMPDIR", oldTmp);
}

TEST(Paths, UnsetHomeReadsAsEmpty)
{
    C_NoXdg noXdg;
    const QByteArray oldHome = qgetenv("HOME");
    qunsetenv("HOME");
    QTemporaryDir* none = nullptr;
    // The desktop check looks at the root of the machine it runs on, since with an empty home the
    // folder looked for is "/Desktop/", which may or may not exist there.
    EXPECT_IN_FRESH_PROCESS({
        C_Checks checks;
        checks.Equal(GetMyDocsPath(), "/Documents/", "documents");
        checks.Equal(GetLocalAppDataPath(), "/.local/share/", "data folder");
        checks.Equal(
            GetDesktopPath(), QFileInfo(QStringLiteral("/Desktop/")).isDir() ? "/Desktop/" : "/Bureau/", "desktop");
        checks.End(none);
    });
    qputenv("HOME", oldHome);
}

// A French desktop as xdg-user-dirs-update wrote it (tests/data/user-dirs): the categories' folders and
// the folder codes follow its names.
TEST(Paths, UserFoldersAreThoseOfUserDirs)
{
    C_NoXdg noXdg;
    QTemporaryDir home;
    // QFile::copy() does not make missing folders, so the target folder comes first.
    ASSERT_TRUE(QDir().mkpath(home.path() + "/.config"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KV_TEST_SOURCE_DIR "/tests/data/user-dirs/fr/user-dirs.dirs"),
        home.path() + "/.config/user-dirs.dirs"));
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    // Images, Musique and Vidéos prove that the file was read, since without it the names are
    // Pictures, Music and Videos. Bureau and Documents would come out either way. None of these
    // folders is made in the temporary home, so the names count without the folders being there.
    EXPECT_IN_FRESH_PROCESS({
        const QString h = home.path();
        C_Checks checks;
        checks.Equal(GetDesktopPath(), h + "/Bureau/", "desktop");
        checks.Equal(GetMyDocsPath(), h + "/Documents/", "documents");
        checks.Equal(GetImagesPath(), h + QString::fromUtf8("/Images/"), "pictures");
        checks.Equal(GetMusicPath(), h + "/Musique/", "music");
        checks.Equal(GetVideosPath(), h + QString::fromUtf8("/Vidéos/"), "videos");
        checks.Equal(id2Folder("0|8|clip.mp4"), h + QString::fromUtf8("/Vidéos/clip.mp4"), "videos code");
        checks.End(&home);
    });
    qputenv("HOME", oldHome);
}

TEST(Paths, FoldersWithoutCounterpartAreEmpty)
{
    EXPECT_EQ(GetWindowsPath(), QString());
    EXPECT_EQ(GetDocumentAndSettingsPath(), QString());
    EXPECT_EQ(GetRecentPath(), QString());
    EXPECT_EQ(GetInternetTempPath(), QString());
    EXPECT_FALSE(IsASystemPath(QStringLiteral("/System/")));
    EXPECT_FALSE(IsASystemPath(QStringLiteral("/")));
}

TEST(Paths, PathTextsAreTakenApart)
{
    const struct {
        const char* path;
        // Cut after the last '/' or '\', with one final separator passed over first: "/a/b/c/"
        // gives "/a/b/". Since just one is passed over, "/a/b//" gives "/a/b/" and not "/a/".
        const char* folder;
        // What follows the last '/', so a final slash leaves it empty. A backslash does not
        // separate here, unlike in the folder: "C:\dir\f.doc" stays whole.
        const char* fileName;
        // Like the file name, but one final '/' is dropped first: "/a/b/c/" gives "c", while
        // "/a/b//" still ends in a slash after that and gives nothing.
        const char* name;
        // What follows the last dot of the whole path, not of its last part. With "/a.b/c" the dot
        // is in the folder and the result is "b/c"; ".hidden" counts as an extension altogether.
        const char* ext;
    } cases[] = {
        { "/a/b/c", "/a/b/", "c", "c", "" },
        { "/a/b/c/", "/a/b/", "", "c", "" },
        { "/", "", "", "", "" },
        { "file", "", "file", "file", "" },
        { "", "", "", "", "" },
        { "/a/b.txt", "/a/", "b.txt", "b.txt", "txt" },
        { "/a.b/c", "/a.b/", "c", "c", "b/c" },
        { "x.tar.gz", "", "x.tar.gz", "x.tar.gz", "gz" },
        { "noext", "", "noext", "noext", "" },
        { "/a", "/", "a", "a", "" },
        { "C:\\dir\\f.doc", "C:\\dir\\", "C:\\dir\\f.doc", "C:\\dir\\f.doc", "doc" },
        { "C:\\dir\\", "C:\\", "C:\\dir\\", "C:\\dir\\", "" },
        { "/a/b//", "/a/b/", "", "", "" },
        { "/a/.hidden", "/a/", ".hidden", ".hidden", "hidden" },
    };
    for (const auto& c : cases) {
        const QString path = QLatin1String(c.path);
        EXPECT_EQ(ExtractPath(path), QLatin1String(c.folder)) << c.path;
        EXPECT_EQ(ExtractFileName(path), QLatin1String(c.fileName)) << c.path;
        EXPECT_EQ(ExtractName(path), QLatin1String(c.name)) << c.path;
        EXPECT_EQ(extension(path), QLatin1String(c.ext)) << c.path;
        EXPECT_EQ(ShortPath(path), path);
        EXPECT_EQ(LongPath(path), path);
    }
}

TEST(Paths, FixSlashDocCleansPathsWithoutFinalSlash)
{
    // A path that already ends in a slash is left as it is, even "/x//../". Others are cleaned and
    // then get their slash: "/a//b/../c" becomes "/a/c" and then "/a/c/". Where cleaning leaves
    // just the root, as with "/a/..", no second slash is added.
    const struct {
        const char* path;
        const char* fixed;
    } cases[] = {
        { "/a//b/../c", "/a/c/" },
        { "/x/", "/x/" },
        { "/x//../", "/x//../" },
        { "", "/" },
        { "/", "/" },
        { "/a/./b", "/a/b/" },
        { "/a/b/..", "/a/" },
        { "/a/..", "/" },
        { "rel/../x", "x/" },
        { "/a///b", "/a/b/" },
    };
    for (const auto& c : cases) {
        // FixSlashDoc() changes its argument in place, so each case needs a string of its own.
        QString path = QLatin1String(c.path);
        FixSlashDoc(path);
        EXPECT_EQ(path, QLatin1String(c.fixed)) << c.path;
    }
}

TEST(Paths, ShortHandsGiveTheCentreValuesUnchanged)
{
    C_FakeCentre centre;
    // The centre is a local object and its address goes into a process-wide pointer, so the
    // pointer has to be null again before this test returns.
    SetCentreFolders(&centre);
    EXPECT_EQ(userpath(), centre.GetUserPath());
    EXPECT_EQ(appath(), centre.GetAppPath());
    EXPECT_EQ(installerpath(), centre.GetInstallerPath());
    EXPECT_EQ(tmppath(), centre.GetTmpPath());
    EXPECT_EQ(bkpath(), centre.GetBackupPath());
    EXPECT_EQ(cachepath(), centre.GetCachePath());
    EXPECT_EQ(GetAppName(), centre.GetAppName());
    EXPECT_EQ(ExeGuiName(), centre.GetExeGuiName());
    EXPECT_EQ(ExeCoreName(), centre.GetExeCoreName());
    EXPECT_EQ(GetAppClient(), centre.GetClient());
    EXPECT_EQ(GetAppVersion(), centre.GetVersion());
    EXPECT_EQ(GetRelease(), centre.GetReleaseID());
    EXPECT_EQ(GetServiceDescription(), centre.GetServiceDescription());
    EXPECT_EQ(GetServiceName(), centre.GetServiceName());
    SetCentreFolders(nullptr);
    EXPECT_EQ(GetCentreFolders(), nullptr);
}

TEST(Paths, ShortHandsFallBackOnHomeBeforeTheCentre)
{
    // The fallback is used just while no centre is set. A centre left behind by another test would
    // make the comparisons below meaningless, so the test stops here.
    ASSERT_EQ(GetCentreFolders(), nullptr);
    C_KVTempHome home;
    EXPECT_EQ(userpath(), home.DataHome() + "KVBackup/");
    EXPECT_EQ(tmppath(), home.CacheHome() + "KVBackup/Tmp/KVBackup/");
    EXPECT_EQ(bkpath(), home.CacheHome() + "KVBackup/Tmp/KVBackup/Backup/");
    EXPECT_EQ(cachepath(), home.CacheHome() + "KVBackup/cache/");
    // The application folder comes from the running program and not from the home, and the
    // installer folder is built on it.
    EXPECT_EQ(appath(), QCoreApplication::applicationDirPath() + "/");
    EXPECT_EQ(installerpath(), appath() + "Installer/InstallFiles/");
    EXPECT_EQ(GetAppName(), QString());
    EXPECT_EQ(GetRelease(), QString());
    // Nothing is created by asking.
    EXPECT_EQ(QDir(home.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

    // The fallback follows the new home at once: unlike the user's standard folders, it is worked
    // out at each call and not kept.
    C_KVTempHome other;
    EXPECT_EQ(userpath(), other.DataHome() + "KVBackup/");
}

TEST(Paths, Id2FolderExpandsTheFolderCodes)
{
    // The folders of codes 2 to 8 are set first, so that no result depends on the machine. They
    // stay set for the rest of the process, so a later test in the same process that wants first
    // answers needs a fresh one.
    SetDesktopPath(QStringLiteral("/h/Desktop/"));
    SetFavoritPath(QStringLiteral("/h/Fav/"));
    SetMyDocsPath(QStringLiteral("/h/Documents/"));
    SetCookiesPath(QStringLiteral("/h/Cookies/"));
    SetMyImagesPath(QStringLiteral("/h/Pictures/"));
    SetMyMusicPath(QStringLiteral("/h/Music/"));
    SetMyVideosPath(QStringLiteral("/h/Movies/"));
    // The code at the start picks the folder, and each further occurrence of that same code is
    // replaced too: "0|4|a0|4|b" gets the documents folder twice, while in "0|4|a0|6|b" the second
    // code stays as text. Code 0 just drops the code. Codes 1 and 9 give an empty result, and so
    // does "x0|4|", where the code is not at the start.
    const struct {
        const char* text;
        const char* folder;
    } cases[] = {
        { "0|0|abs/x", "abs/x" },
        { "0|2|a", "/h/Desktop/a" },
        { "0|3|a", "/h/Fav/a" },
        { "0|4|letters/a.txt", "/h/Documents/letters/a.txt" },
        { "0|5|c", "/h/Cookies/c" },
        { "0|6|p.jpg", "/h/Pictures/p.jpg" },
        { "0|7|m.mp3", "/h/Music/m.mp3" },
        { "0|8|v.mov", "/h/Movies/v.mov" },
        { "0|4|a0|4|b", "/h/Documents/a/h/Documents/b" },
        { "0|4|a0|6|b", "/h/Documents/a0|6|b" },
        { "0|1|x", "" },
        { "0|9|x", "" },
        { "x0|4|", "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(id2Folder(QLatin1String(c.text)), QLatin1String(c.folder)) << c.text;
    // The getters answer with what the setters stored, although some pairs differ in name, such as
    // SetMyImagesPath() and GetImagesPath().
    EXPECT_EQ(GetMyDocsPath(), QLatin1String("/h/Documents/"));
    EXPECT_EQ(GetImagesPath(), QLatin1String("/h/Pictures/"));
    EXPECT_EQ(GetFavoritPath(), QLatin1String("/h/Fav/"));
    EXPECT_EQ(GetCookiesPath(), QLatin1String("/h/Cookies/"));
}

TEST(Paths, ValidWindowsFileName)
{
    QString name = QStringLiteral("a?b\\c*d<e>f|g:h\"i/j.k");
    SetValidWindowsFileName(name);
    EXPECT_EQ(name, QLatin1String("a_b_c_d_e_f_g_h_i/j.k"));
}

TEST(Paths, DriveNameAndDrives)
{
    // The label depends on the machine, so the expected name is read from it; an empty label gives
    // the French default name.
    const QString label = C_KVVolumeNames::BootVolumeLabel();
    EXPECT_EQ(GetDriveName(QStringLiteral("/")), label.isEmpty() ? QStringLiteral("Disque local") : label);
    EXPECT_EQ(GetDriveName(QStringLiteral("/home")), QString());
    EXPECT_EQ(GetDriveName(QString()), QString());

    // Neither argument changes the answer in these two calls: the root is the one drive listed.
    EXPECT_EQ(GetDrives(QString(), false), QStringList { "/" });
    EXPECT_EQ(GetDrives(QStringLiteral("ignored"), true), QStringList { "/" });
}
