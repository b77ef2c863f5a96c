/*
 * Exercises the lookup that turns a logical Thunderbird folder such as "Local Folders/Inbox/" into
 * the path of its mbox. The profile is found first, its accounts and folders are written to a list
 * file, and the folder is searched for in that list; on request, missing folders are made. Each
 * test sets up its temporary home before the profile, since the profile is placed in it and the
 * list's path depends on it. A lookup also rewrites the folder it is given, so the tests that loop
 * over cases pass a copy and check that too.
 */
#include "sources/mail/C_KVThunderbird.h"

#include "data/StringFile.h"
#include "foundation/KVPaths.h"
#include "tests/sources/mail/KVThunderbirdProfile.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVTempHome.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QStringList ListLines(const QString& path)
{
    StringFile list(path, false, false, true);
    QStringList lines;
    for (unsigned i = 0; i < list.count(); ++i)
        lines << list.Get(i);
    return lines;
}

// Worked out on each call, because the path lies in the temporary home that the calling test has
// set up.
QString ListPath()
{
    return userpath() + QStringLiteral("MailsData/tfl");
}

// The usual local tree: Inbox with a subfolder, Sent, and entries that are no folders.
void MakeLocalTree(const C_ThunderbirdProfile& profile)
{
    const QString local = profile.LocalDir();
    // The Inbox has content so that a test can tell whether making a folder below it changed the
    // file.
    C_ThunderbirdProfile::Write(local + "Inbox", "From - Mon Jan 01 00:00:00 2024\n\nhello\n");
    C_ThunderbirdProfile::Write(local + "Inbox.msf", "summary");
    C_ThunderbirdProfile::Write(local + "Inbox.sbd/Archive", "");
    C_ThunderbirdProfile::Write(local + "Inbox.sbd/Archive.msf", "");
    C_ThunderbirdProfile::Write(local + "Sent", "");
    C_ThunderbirdProfile::Write(local + ".hidden", "");
    C_ThunderbirdProfile::Write(local + "filterlog.html", "");
    // A subfolder folder without its mbox is no folder and is not walked.
    C_ThunderbirdProfile::Write(local + "Orphan.sbd/Lost", "");
    // The second account has an Inbox as well, so the account's name has to decide which one is
    // meant.
    C_ThunderbirdProfile::Write(profile.PopDir() + "Inbox", "");
}

// Runs in a working folder of its own, to show that nothing lands there.
class C_WorkingFolder
{
public:
    C_WorkingFolder()
        : m_old(QDir::currentPath())
    {
        // m_old already holds the former folder here, since the initialiser list runs before the
        // body.
        QDir::setCurrent(m_dir.path());
    }
    // Members are destroyed after this body, so the process has left the temporary folder by the
    // time m_dir removes it.
    ~C_WorkingFolder() { QDir::setCurrent(m_old); }
    QStringList Entries() const { return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }

private:
    QTemporaryDir m_dir;
    QString m_old;
};

} // namespace

TEST(ThunderbirdProfile, NoProfileMeansNothingAndNoLogLine)
{
    C_KVTempHome home;
    // Starts before the lookups, so that a line logged by any of them is caught.
    C_KVReportCapture log;
    C_KVThunderbird thunderbird;
    EXPECT_EQ(thunderbird.GetThunderbirdPrefsFile(), QString());
    EXPECT_EQ(thunderbird.GetThunderbirdAddressBook(), QString());
    EXPECT_FALSE(thunderbird.GetThunderbirdFolderList(ListPath()));
    QString folder = QStringLiteral("Local Folders/Inbox/");
    EXPECT_EQ(thunderbird.ThunderbirdFolderToMBOXFile(folder, false), QString());
    EXPECT_TRUE(log.Texts().isEmpty()) << log.Texts().join('\n').toStdString();

    // Creation says why it cannot work.
    EXPECT_EQ(thunderbird.ThunderbirdFolderToMBOXFile(folder, true), QString());
    EXPECT_TRUE(log.Contains(QStringLiteral(
        "   -Error-Impossible de creer un dossier Thunderbird, Thunderbird ne semble pas etre installe")));
}

TEST(ThunderbirdProfile, FoundInBothLayoutsLinuxFirst)
{
    // Each pass has a home with only one of the two layouts, so a hit cannot come from the other.
    for (const auto layout : { C_ThunderbirdProfile::LINUX, C_ThunderbirdProfile::LIBRARY }) {
        SCOPED_TRACE(layout == C_ThunderbirdProfile::LINUX ? "linux" : "library");
        C_KVTempHome home;
        C_ThunderbirdProfile profile(home, layout);
        C_KVThunderbird thunderbird;
        EXPECT_EQ(C_KVThunderbird::ThunderbirdFolder(), profile.Base());
        EXPECT_EQ(thunderbird.GetThunderbirdPrefsFile(), profile.Profile() + "prefs.js");
        // The address book's path is given whether the file exists or not.
        EXPECT_EQ(thunderbird.GetThunderbirdAddressBook(), profile.Profile() + "abook.mab");
        QFile::remove(profile.Profile() + "prefs.js");
        EXPECT_EQ(thunderbird.GetThunderbirdPrefsFile(), QString());
        EXPECT_EQ(thunderbird.GetThunderbirdAddressBook(), profile.Profile() + "abook.mab");
    }

    C_KVTempHome home;
    // The library layout is made first, so the Linux one cannot win merely by having been there
    // earlier.
    C_ThunderbirdProfile library(home, C_ThunderbirdProfile::LIBRARY);
    C_ThunderbirdProfile linuxProfile(home, C_ThunderbirdProfile::LINUX);
    EXPECT_EQ(C_KVThunderbird().GetThunderbirdPrefsFile(), linuxProfile.Profile() + "prefs.js");

    // A profile that is not relative is the path itself.
    const QString elsewhere = home.Sub("elsewhere/profile");
    // The file has to exist at the new place, or the lookup would give an empty path whatever it
    // read from profiles.ini.
    C_ThunderbirdProfile::Write(elsewhere + "/prefs.js", "");
    // This replaces the ini of the Linux layout, the one used when both are present. With
    // IsRelative=0, Path is taken as it stands instead of being joined to the folder of
    // profiles.ini.
    C_ThunderbirdProfile::Write(linuxProfile.Base() + "profiles.ini",
        "[Profile0]\nName=default\nIsRelative=0\nPath=" + elsewhere.toUtf8() + "\n");
    EXPECT_EQ(C_KVThunderbird().GetThunderbirdPrefsFile(), elsewhere + "/prefs.js");
}

TEST(ThunderbirdFolders, TheListNamesEveryFolderAndWritesNothingInTheProfile)
{
    C_KVTempHome home;
    C_ThunderbirdProfile profile(home);
    MakeLocalTree(profile);
    const QStringList before = C_ThunderbirdProfile::Tree(profile.Base());

    C_KVThunderbird thunderbird;
    ASSERT_TRUE(thunderbird.GetThunderbirdFolderList(ListPath()));
    const QString local = profile.LocalDir();
    const QString pop = profile.PopDir();
    EXPECT_EQ(ListLines(ListPath()),
        QStringList({
            "1|Local Folders|0|" + local,
            "2|Inbox|1|" + local + "Inbox",
            "3|Archive|2|" + local + "Inbox.sbd/Archive",
            "4|Sent|1|" + local + "Sent",
            "5|alice@example.org|0|" + pop,
            "6|Inbox|5|" + pop + "Inbox",
        }));
    // No ".sbd" folder appeared for Sent or Archive: a listing only reads.
    EXPECT_EQ(C_ThunderbirdProfile::Tree(profile.Base()), before);
    // The list was put in place whole: no partial files stay beside it.
    EXPECT_FALSE(QFileInfo::exists(ListPath() + ".part"));
    EXPECT_FALSE(QFileInfo::exists(ListPath() + ".part.idx"));
}

// Freshness belongs to a path, not to the last listing made: a list just written at one path must
// not make an older file at another pass for fresh.
TEST(ThunderbirdFolders, AFreshListIsReusedOnlyAtItsOwnPath)
{
    C_KVTempHome home;
    C_ThunderbirdProfile profile(home);
    MakeLocalTree(profile);
    C_KVThunderbird thunderbird;
    const QString first = home.Sub("lists/first");
    const QString second = home.Sub("lists/second");
    ASSERT_TRUE(thunderbird.GetThunderbirdFolderList(first));
    const QStringList firstLines = ListLines(first);

    // A stale list left at the second path by an earlier run.
    {
        // The block ends the writer's life, so the file is closed before the lookup opens it.
        StringFile stale(second, true, false, true);
        stale.Add(QStringLiteral("1|Stale|0|/nowhere/"));
    }
    // Made after the first list was written, so Drafts tells an old list from a new one: the first
    // path must still lack it, the second must have it.
    C_ThunderbirdProfile::Write(profile.LocalDir() + "Drafts", "");

    ASSERT_TRUE(thunderbird.GetThunderbirdFolderList(first));
    EXPECT_EQ(ListLines(first), firstLines);
    ASSERT_TRUE(thunderbird.GetThunderbirdFolderList(second));
    const QStringList secondLines = ListLines(second);
    // Drafts sorts ahead of Inbox and takes id 2, which Inbox had in the first list. An id
    // therefore means something only within its own list.
    EXPECT_TRUE(secondLines.contains("2|Drafts|1|" + profile.LocalDir() + "Drafts"))
        << secondLines.join('\n').toStdString();
    EXPECT_FALSE(secondLines.join('\n').contains("Stale"));

    // A list whose files went away is written again at once.
    QFile::remove(first + ".idx");
    ASSERT_TRUE(thunderbird.GetThunderbirdFolderList(first));
    // The first list now has Drafts too, so both paths hold the same lines. Losing the ".idx" file
    // alone was enough to have the list rewritten.
    EXPECT_EQ(ListLines(first), secondLines);
}

// The mbox path is the result, and the normal form comes back through the argument: no leading
// slash, "/" between names and one at the end. Backslashes and the closing colon are turned into
// "/", so those spellings of the Inbox all become "Local Folders/Inbox/".
TEST(ThunderbirdFolders, LogicalFoldersFindTheirMbox)
{
    C_KVTempHome home;
    C_ThunderbirdProfile profile(home);
    MakeLocalTree(profile);
    C_ThunderbirdProfile::Write(profile.LocalDir() + "Work|2023", "");
    struct Case {
        QString folder;
        QString normal;
        QString mbox;
    };
    const QString local = profile.LocalDir();
    // An account by itself gives its directory and not an mbox. A folder that is not found gives
    // an empty path, yet its name is still put in normal form. Orphan has only an ".sbd" folder,
    // so the list does not hold it and nothing is found.
    const Case cases[] = {
        { "Local Folders/Inbox/", "Local Folders/Inbox/", local + "Inbox" },
        { "\\Local Folders\\Inbox", "Local Folders/Inbox/", local + "Inbox" },
        { "Local Folders/Inbox:", "Local Folders/Inbox/", local + "Inbox" },
        { "/Local Folders/Inbox/Archive", "Local Folders/Inbox/Archive/", local + "Inbox.sbd/Archive" },
        { "alice@example.org/Inbox", "alice@example.org/Inbox/", profile.PopDir() + "Inbox" },
        // A name holding the list's separator is still found.
        { "Local Folders/Work|2023/", "Local Folders/Work|2023/", local + "Work|2023" },
        { "Local Folders/", "Local Folders/", local },
        { "Local Folders/Missing/", "Local Folders/Missing/", QString() },
        { "Local Folders/Orphan/", "Local Folders/Orphan/", QString() },
        { "", "", QString() },
    };
    C_KVThunderbird thunderbird;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        QString folder = c.folder;
        EXPECT_EQ(thunderbird.ThunderbirdFolderToMBOXFile(folder, false), c.mbox);
        EXPECT_EQ(folder, c.normal);
    }
}

TEST(ThunderbirdFolders, IdsOfAThousandAndMoreWork)
{
    C_KVTempHome home;
    C_ThunderbirdProfile profile(home);
    // Names are padded to four digits, F0000 to F1099, so that name order is number order. With
    // the account as id 1, F0000 is 2, F1050 is 1052 and its subfolder Sub is 1053, which puts
    // both the parent's id and the child's at four digits.
    for (int i = 0; i < 1100; ++i)
        C_ThunderbirdProfile::Write(profile.LocalDir() + QStringLiteral("F%1").arg(i, 4, 10, QLatin1Char('0')), "");
    C_ThunderbirdProfile::Write(profile.LocalDir() + "F1050.sbd/Sub", "");
    C_KVThunderbird thunderbird;
    QString folder = QStringLiteral("Local Folders/F1050/Sub/");
    EXPECT_EQ(thunderbird.ThunderbirdFolderToMBOXFile(folder, false), profile.LocalDir() + "F1050.sbd/Sub");
    // This account is listed after the local folders, as id 1103, so its lookup has to get past
    // all of them.
    folder = QStringLiteral("alice@example.org/");
    EXPECT_EQ(thunderbird.ThunderbirdFolderToMBOXFile(folder, false), profile.PopDir());
}

TEST(ThunderbirdFolders, ABadListLineIsLoggedAndSkipped)
{
    C_KVTempHome home;
    C_ThunderbirdProfile profile(home);
    MakeLocalTree(profile);
    C_KVThunderbird thunderbird;
    ASSERT_TRUE(thunderbird.GetThunderbirdFolderList(ListPath()));
    // While the list is fresh it is read as it stands.
    {
        StringFile list(ListPath(), true, false, true);
        // It has two fields instead of four, and goes in before the lines for Sent so that the
        // search must carry on past it.
        list.Add(QStringLiteral("bad|line"));
        list.Add("1|Local Folders|0|" + profile.LocalDir());
        list.Add("2|Sent|1|" + profile.LocalDir() + "Sent");
    }
    // Started only now, so that it catches what the lookup logs and not what the listing above may
    // have.
    C_KVReportCapture log;
    QString folder = QStringLiteral("Local Folders/Sent/");
    EXPECT_EQ(thunderbird.ThunderbirdFolderToMBOXFile(folder, false), profile.LocalDir() + "Sent");
    EXPECT_TRUE(log.Contains(
        QStringLiteral("   -Error-C_KVThunderbird::ThunderbirdFolderToMBOXFile() bad line in loc_THFolderList")));
}

TEST(ThunderbirdFolders, ARestoreCreatesMissingFoldersInTheirAccount)
{
    C_KVTempHome home;
    C_ThunderbirdProfile profile(home);
    MakeLocalTree(profile);
    const QString local = profile.LocalDir();
    const QByteArray inbox = C_ThunderbirdProfile::Read(local + "Inbox");
    C_KVThunderbird thunderbird;

    struct Case {
        QString folder;
        QString normal;
        QString mbox;
    };
    // The cases are a folder below an existing one, one directly in the account, and one whose
    // parent is missing too: for Work/Deep, Work has to be made on the way, in the second account.
    const Case cases[] = {
        { "Local Folders/Inbox/New/", "Local Folders/Inbox/New/", local + "Inbox.sbd/New" },
        { "Local Folders/Fresh/", "Local Folders/Fresh/", local + "Fresh" },
        { "alice@example.org/Work/Deep", "alice@example.org/Work/Deep/", profile.PopDir() + "Work.sbd/Deep" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        QString folder = c.folder;
        EXPECT_EQ(thunderbird.ThunderbirdFolderToMBOXFile(folder, true), c.mbox);
        EXPECT_EQ(folder, c.normal);
        // A folder made by a restore is a pair, the mbox file and an ".sbd" folder beside it that
        // can take subfolders.
        EXPECT_TRUE(QFileInfo(c.mbox).isFile());
        EXPECT_TRUE(QFileInfo(c.mbox + ".sbd").isDir());
        // Asked again, the same folder is found, not made a second time.
        folder = c.folder;
        EXPECT_EQ(thunderbird.ThunderbirdFolderToMBOXFile(folder, true), c.mbox);
    }
    // New was made below Inbox, and the mail already in Inbox must come through unchanged.
    EXPECT_EQ(C_ThunderbirdProfile::Read(local + "Inbox"), inbox);
    EXPECT_EQ(QFileInfo(local + "Inbox.sbd/New").size(), 0);
    // The account's name is no folder of it.
    EXPECT_FALSE(QFileInfo::exists(local + "Local Folders"));

    // A local-folders prefix is taken off the folder before its folders are made.
    profile.WritePrefs({ { "mail.server.server1", "none", "Dossiers locaux", "[ProfD]Mail/Local Folders" } });
    QString folder = QStringLiteral("Dossiers locaux/Archives/2023/");
    EXPECT_EQ(thunderbird.ThunderbirdFolderToMBOXFile(folder, true), local + "Archives.sbd/2023");
    // The caller's folder loses the prefix as well, whereas in the cases above the account's name
    // stays in it.
    EXPECT_EQ(folder, QStringLiteral("Archives/2023/"));
}

TEST(ThunderbirdFolders, ARestoreNeverMakesFoldersOutsideAnAccount)
{
    C_KVTempHome home;
    C_ThunderbirdProfile profile(home);
    MakeLocalTree(profile);
    // A path built without an account directory would be relative and end up in the working
    // folder, so that place is watched too.
    C_WorkingFolder working;
    const QStringList before = C_ThunderbirdProfile::Tree(home.Path());
    C_KVThunderbird thunderbird;
    // Made fresh first, so that the tree compared below holds the list already.
    ASSERT_TRUE(thunderbird.GetThunderbirdFolderList(ListPath()));
    const QStringList listed = C_ThunderbirdProfile::Tree(home.Path());

    // Nobody is not an account; the next entries have ".", ".." or an empty name among their
    // parts, even behind an existing folder such as Inbox; the last two name nothing at all. Each
    // is refused as a whole, with no folder made for the valid names in front.
    const QString refused[] = {
        "Nobody/Inbox/",
        "Local Folders/../Escape/",
        "Local Folders/./Dot/",
        "Local Folders//Empty/",
        "Local Folders/Inbox/../../../../Up/",
        "alice@example.org/../../Up/",
        "alice@example.org/..",
        "",
        "/",
    };
    for (const QString& text : refused) {
        SCOPED_TRACE(text.toStdString());
        QString folder = text;
        EXPECT_EQ(thunderbird.ThunderbirdFolderToMBOXFile(folder, true), QString());
    }
    // The whole home is compared and not just the account, because ".." could lead into the
    // profile or above it.
    EXPECT_EQ(C_ThunderbirdProfile::Tree(home.Path()), listed);
    EXPECT_TRUE(working.Entries().isEmpty()) << working.Entries().join(' ').toStdString();
    EXPECT_FALSE(before.isEmpty());
}
