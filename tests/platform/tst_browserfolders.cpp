/*
 * Builds browser folders of several layouts in a temporary HOME and checks which of them
 * C_KVBrowserFolders picks, and in which order it lists Firefox profiles and cookie stores. The
 * answers depend on what exists on disk at the moment of the call, so the tests add folders and
 * files step by step and ask again after each step. XDG_CONFIG_HOME changes the answers too, so
 * C_ConfigHome controls it in each test and puts it back afterwards.
 */
#include "platform/C_KVBrowserFolders.h"

#include "tests/support/KVTempHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Keeps XDG_CONFIG_HOME out of the way (or pointed into the temporary HOME) for one test.
class C_ConfigHome
{
public:
    explicit C_ConfigHome(const QByteArray& value = QByteArray())
        : m_had(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
        , m_old(qgetenv("XDG_CONFIG_HOME"))
    {
        // An empty value means unset here, which is what the default argument gives.
        if (value.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", value);
    }
    // Restores what the constructor found. In a test with two of these objects the later one goes
    // first, so the variable returns step by step to its first state.
    ~C_ConfigHome()
    {
        if (m_had)
            qputenv("XDG_CONFIG_HOME", m_old);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

private:
    // Kept beside the value, to tell a variable that was unset from one that was set to nothing.
    bool m_had;
    QByteArray m_old;
};

// Makes the parent folders and replaces any earlier content. A failed open is reported, but it
// ends only this helper and not the test.
void Touch(const QString& path, const QByteArray& bytes = QByteArray())
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

TEST(BrowserFolders, TheLinuxPlacesComeFirst)
{
    C_KVTempHome home;
    C_ConfigHome config;
    // A browser folder that does not exist gives an empty string, while the Safari cookie file
    // below is named without being there.
    EXPECT_EQ(C_KVBrowserFolders::SafariFolder(), QString());
    EXPECT_EQ(C_KVBrowserFolders::FirefoxFolder(), QString());
    EXPECT_EQ(C_KVBrowserFolders::ChromeFolder(), QString());
    EXPECT_EQ(C_KVBrowserFolders::SafariCookieFile(), home.Sub("Library/Cookies/Cookies.plist"));

    QDir().mkpath(home.Sub("Library/Safari"));
    QDir().mkpath(home.Sub("Library/Application Support/Firefox"));
    QDir().mkpath(home.Sub("Library/Application Support/Google/Chrome"));
    EXPECT_EQ(C_KVBrowserFolders::SafariFolder(), home.Sub("Library/Safari/"));
    EXPECT_EQ(C_KVBrowserFolders::FirefoxFolder(), home.Sub("Library/Application Support/Firefox/"));
    EXPECT_EQ(C_KVBrowserFolders::ChromeFolder(), home.Sub("Library/Application Support/Google/Chrome/"));

    // The Library folders still exist, so these answers show that the Linux places win over them.
    QDir().mkpath(home.Sub(".mozilla/firefox"));
    QDir().mkpath(home.Sub(".config/google-chrome"));
    EXPECT_EQ(C_KVBrowserFolders::FirefoxFolder(), home.Sub(".mozilla/firefox/"));
    EXPECT_EQ(C_KVBrowserFolders::ChromeFolder(), home.Sub(".config/google-chrome/"));
    // Today's Firefox starts new profiles under XDG_CONFIG_HOME, and keeps using the folder that holds
    // its profiles.ini.
    QDir().mkpath(home.Sub(".config/mozilla/firefox"));
    // With no profiles.ini in either place the newer folder wins. Next only the older one has the
    // file and wins, and once both have it the newer one wins again.
    EXPECT_EQ(C_KVBrowserFolders::FirefoxFolder(), home.Sub(".config/mozilla/firefox/"));
    Touch(home.Sub(".mozilla/firefox/profiles.ini"));
    EXPECT_EQ(C_KVBrowserFolders::FirefoxFolder(), home.Sub(".mozilla/firefox/"));
    Touch(home.Sub(".config/mozilla/firefox/profiles.ini"));
    EXPECT_EQ(C_KVBrowserFolders::FirefoxFolder(), home.Sub(".config/mozilla/firefox/"));

    // Chrome's folder follows XDG_CONFIG_HOME.
    C_ConfigHome moved(home.Sub("xdg").toUtf8());
    // .config/google-chrome still exists but is no longer looked at once the variable points
    // elsewhere, so the answer falls back to Library.
    EXPECT_EQ(C_KVBrowserFolders::ChromeFolder(), home.Sub("Library/Application Support/Google/Chrome/"));
    QDir().mkpath(home.Sub("xdg/google-chrome"));
    EXPECT_EQ(C_KVBrowserFolders::ChromeFolder(), home.Sub("xdg/google-chrome/"));
}

TEST(BrowserFolders, FirefoxProfilesDefaultFirst)
{
    C_KVTempHome home;
    C_ConfigHome config;
    const QString root = home.Sub(".mozilla/firefox/");
    QDir().mkpath(root);
    EXPECT_TRUE(C_KVBrowserFolders::FirefoxProfileFolders().isEmpty());

    // The expected order is the default of the Install section, then the profile marked Default=1,
    // then the others as they stand in the file. main.default-release is named by two sections but
    // listed once. "../../outside" and "." are left out, since a relative path must lead to a
    // folder below the root, while the absolute path with IsRelative=0 is taken as it is.
    Touch(root + "profiles.ini",
        "[General]\nStartWithLastProfile=1\n\n"
        "[Profile2]\nName=other\nIsRelative=1\nPath=other.profile\n\n"
        "[Profile1]\nName=old default\nIsRelative=1\nPath=old.default\nDefault=1\n\n"
        "[Profile0]\nName=escape\nIsRelative=1\nPath=../../outside\n\n"
        "[Profile3]\nName=elsewhere\nIsRelative=0\nPath=/srv/profiles/mine\n\n"
        "[Profile4]\nName=root itself\nIsRelative=1\nPath=.\n\n"
        "[InstallABCDEF]\nDefault=main.default-release\nLocked=1\n\n"
        "[Profile5]\nName=main\nIsRelative=1\nPath=main.default-release\n");
    EXPECT_EQ(C_KVBrowserFolders::FirefoxProfileFolders(),
        QStringList(
            { root + "main.default-release/", root + "old.default/", root + "other.profile/", "/srv/profiles/mine/" }));

    // Only the profiles that hold a store are searched.
    EXPECT_TRUE(C_KVBrowserFolders::FirefoxCookieStores().isEmpty());
    // Made in the opposite order to the one expected, so the list follows the order of the
    // profiles and not that of the files.
    Touch(root + "other.profile/cookies.sqlite");
    Touch(root + "main.default-release/cookies.sqlite");
    EXPECT_EQ(C_KVBrowserFolders::FirefoxCookieStores(),
        QStringList({ root + "main.default-release/cookies.sqlite", root + "other.profile/cookies.sqlite" }));
}

TEST(BrowserFolders, ChromeStores)
{
    C_KVTempHome home;
    C_ConfigHome config;
    EXPECT_TRUE(C_KVBrowserFolders::ChromeCookieStores().isEmpty());
    const QString root = home.Sub(".config/google-chrome/");
    Touch(root + "Default/Cookies");
    EXPECT_EQ(C_KVBrowserFolders::ChromeCookieStores(), QStringList({ root + "Default/Cookies" }));
    // When both places hold a store, both are listed, the one under Network first.
    Touch(root + "Default/Network/Cookies");
    EXPECT_EQ(C_KVBrowserFolders::ChromeCookieStores(),
        QStringList({ root + "Default/Network/Cookies", root + "Default/Cookies" }));
}
