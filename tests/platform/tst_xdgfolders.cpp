/*
 * Checks where the user's folders are looked up: the named ones through user-dirs.dirs, the base
 * ones through XDG variables with a fallback under HOME. Each test first makes a temporary HOME,
 * so that the real user's settings play no part, then installs a file or sets a variable, and only
 * then asks for the folder. The folder is asked for again after each change, so an answer kept
 * from an earlier call would fail here.
 */
#include "platform/KVXdgFolders.h"

#include "tests/support/KVTempHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

QString Fixture(const QString& relative)
{
    return QStringLiteral(KV_TEST_SOURCE_DIR "/tests/data/user-dirs/") + relative;
}

// user-dirs.dirs of the fixture in the temporary HOME's configuration folder.
void InstallUserDirs(const C_KVTempHome& home, const QString& which)
{
    ASSERT_TRUE(QDir().mkpath(home.Sub(".config")));
    // QFile::copy neither makes folders nor overwrites, so the folder is made first and each HOME
    // can take only one fixture.
    ASSERT_TRUE(QFile::copy(Fixture(which + "/user-dirs.dirs"), home.Sub(".config/user-dirs.dirs")));
}

void WriteUserDirs(const C_KVTempHome& home, const QByteArray& text)
{
    ASSERT_TRUE(QDir().mkpath(home.Sub(".config")));
    QFile file(home.Sub(".config/user-dirs.dirs"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(text), text.size());
}

// The expected folder names of one fixture, in UTF-8 and relative to HOME. A null entry means that
// the folder lies outside HOME.
struct s_Desktop {
    const char* fixture;
    const char* desktop;
    const char* documents;
    const char* pictures;
    const char* music;
    const char* videos;
};

} // namespace

// What xdg-user-dirs-update wrote on French, German and hand-edited desktops, read back folder by folder.
TEST(XdgFolders, UserFoldersAreThoseXdgUserDirsWrote)
{
    const s_Desktop desktops[] = {
        { "fr", "Bureau", "Documents", "Images", "Musique", "Vidéos" },
        { "de", "Schreibtisch", "Dokumente", "Bilder", "Musik", "Videos" },
        { "edited", "Desktop", "Documents", "Pictures", nullptr, "Videos" },
    };
    for (const s_Desktop& desktop : desktops) {
        SCOPED_TRACE(desktop.fixture);
        // A new HOME for each round, since the copy would fail on the file left by the round
        // before.
        C_KVTempHome home;
        InstallUserDirs(home, desktop.fixture);
        const auto inHome = [&](const char* name) { return home.Path() + "/" + QString::fromUtf8(name); };
        EXPECT_EQ(KVXdgUserDir(KVUSERDIR_DESKTOP), inHome(desktop.desktop));
        EXPECT_EQ(KVXdgUserDir(KVUSERDIR_DOCUMENTS), inHome(desktop.documents));
        EXPECT_EQ(KVXdgUserDir(KVUSERDIR_PICTURES), inHome(desktop.pictures));
        // The edited fixture puts music at an absolute path outside HOME. The "$" and the
        // backslash in it must come out as plain characters.
        EXPECT_EQ(KVXdgUserDir(KVUSERDIR_MUSIC),
            desktop.music ? inHome(desktop.music) : QStringLiteral("/srv/media/My $ongs \\ more"));
        EXPECT_EQ(KVXdgUserDir(KVUSERDIR_VIDEOS), inHome(desktop.videos));
    }
}

TEST(XdgFolders, WithoutTheFileOrItsLineThereIsNoUserFolder)
{
    C_KVTempHome home;
    // A missing file gives an empty answer, not a guess. The default name is a separate question
    // that needs no file.
    EXPECT_EQ(KVXdgUserDir(KVUSERDIR_VIDEOS), QString());
    EXPECT_EQ(KVXdgDefaultUserDirName(KVUSERDIR_VIDEOS), QStringLiteral("Videos"));
    EXPECT_EQ(KVXdgDefaultUserDirName(KVUSERDIR_DESKTOP), QStringLiteral("Desktop"));

    // Lines that no reader of the desktop takes: relative, unquoted, of another "$" variable, commented.
    WriteUserDirs(home,
        "XDG_VIDEOS_DIR=\"Films\"\n"
        "XDG_MUSIC_DIR=$HOME/Music\n"
        "XDG_PICTURES_DIR=\"$HOMEPAGE/x\"\n"
        "# XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n"
        "XDG_DESKTOP_DIR=\"$HOME/First\"\n"
        "XDG_DESKTOP_DIR=\"$HOME/Second/\"\n");
    // "Films" starts with neither "/" nor "$HOME/". "$HOMEPAGE/x" only begins like $HOME, so
    // replacing that prefix without checking for the slash after it would wrongly give a path.
    EXPECT_EQ(KVXdgUserDir(KVUSERDIR_VIDEOS), QString());
    EXPECT_EQ(KVXdgUserDir(KVUSERDIR_MUSIC), QString());
    EXPECT_EQ(KVXdgUserDir(KVUSERDIR_PICTURES), QString());
    EXPECT_EQ(KVXdgUserDir(KVUSERDIR_DOCUMENTS), QString());
    // The last line of a key counts, as when the file is sourced.
    EXPECT_EQ(KVXdgUserDir(KVUSERDIR_DESKTOP), home.Path() + "/Second");
}

// An XDG variable counts only when it holds an absolute path.
TEST(XdgFolders, BaseFoldersTakeAbsoluteVariablesOnly)
{
    struct s_Case {
        const char* variable;
        QString (*folder)();
        const char* fallback;
    } cases[] = {
        { "XDG_CONFIG_HOME", KVXdgConfigHome, ".config" },
        { "XDG_DATA_HOME", KVXdgDataHome, ".local/share" },
        { "XDG_CACHE_HOME", KVXdgCacheHome, ".cache" },
        { "XDG_STATE_HOME", KVXdgStateHome, ".local/state" },
    };
    C_KVTempHome home;
    for (const s_Case& row : cases) {
        SCOPED_TRACE(row.variable);
        // Counts on the variable being unset when the row starts. An empty or relative value must
        // then give the same fallback.
        EXPECT_EQ(row.folder(), home.Path() + "/" + row.fallback) << "unset";
        qputenv(row.variable, "");
        EXPECT_EQ(row.folder(), home.Path() + "/" + row.fallback) << "empty";
        qputenv(row.variable, "relative/place");
        EXPECT_EQ(row.folder(), home.Path() + "/" + row.fallback) << "relative";
        // The doubled and closing slashes show that the path is cleaned: "elsewhere//x/" comes
        // back as "elsewhere/x".
        qputenv(row.variable, QFile::encodeName(home.Sub("elsewhere//x/")));
        EXPECT_EQ(row.folder(), home.Path() + "/elsewhere/x") << "absolute";
        // The environment belongs to the whole process, so a value left here would reach the tests
        // that run later.
        qunsetenv(row.variable);
    }
}
