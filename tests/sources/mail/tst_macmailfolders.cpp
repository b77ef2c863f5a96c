/*
 * These tests build a mail store in a temporary HOME and check the folder side of the Mac mail
 * vault: the flat folder list, the mapping from logical names to directories, and folder sizes.
 * GetFoldersList walks the store into lines of index, name, parent index and directory, and
 * FolderToPath resolves names against those lines. The list and its build time are static and
 * outlive a test, so the build time has to be reset before the list can be trusted to describe the
 * current HOME. Expected lines are computed from the order in which the disk gives the entries,
 * since the numbering depends on it.
 */
#include "sources/mail/C_KVVaultMailMacMail.h"

#include "core/command/C_KVDataMailCanceler.h"
#include "data/C_KVChildInfo.h"
#include "tests/sources/mail/KVMacMailStore.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVWaitUntil.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Builds one list line, for example "4|INBOX|3|<directory>/": the third field is the index of the
// parent's line, 0 for the two top folders.
QString Line(int index, const QString& name, int parent, const QString& directory)
{
    return QStringLiteral("%1|%2|%3|%4").arg(index).arg(name).arg(parent).arg(directory);
}

// Each test starts from a list that is not fresh, as the folder list lives for the whole process.
void ForgetFolderList()
{
    // An invalid time counts as expired, so the next GetFoldersList walks the disk again.
    C_KVVaultMailMacMail::SetLastFolderIndexTime(QDateTime());
}

// Rebuilds the list and returns it. A failed build is reported by EXPECT, since ASSERT cannot be
// used in a function that returns a value.
QStringList Fresh()
{
    ForgetFolderList();
    EXPECT_TRUE(C_KVVaultMailMacMail::GetFoldersList());
    return C_KVVaultMailMacMail::FoldersList();
}

} // namespace

TEST(MacMailFolders, TwoPopAccountsAndTheMailboxesGiveTheListLineForLine)
{
    C_KVTempHome home;
    C_MacMailStore store(home);
    for (const char* account : { "POP-first", "POP-second" }) {
        store.Folder(QString(account) + "/INBOX.mbox");
        store.Folder(QString(account) + "/Sent Messages.mbox");
    }
    store.Folder("Mailboxes/Work.mbox");
    store.Folder("Mailboxes/Travel.mbox");

    // The folder list follows the order in which the file system gives each directory's entries.
    QStringList expected { Line(1, "Mac Inbox", 0, store.Store()) };
    // Numbering starts at 3 because the inbox has 1 and 2 stays unused. The first account takes 3
    // and its mailboxes 4 and 5, the second takes 6, 7 and 8, and "On my Mac" gets 9.
    int index = 3;
    for (const QString& account : C_MacMailStore::InDiskOrder(store.Store())) {
        if (!account.startsWith("POP-"))
            continue;
        const int parent = index;
        expected << Line(parent, account.mid(4), 1, store.Store() + account + "/");
        for (const QString& mailbox : C_MacMailStore::InDiskOrder(store.Store() + account))
            expected << Line(++index, mailbox.chopped(5), parent, store.Store() + account + "/" + mailbox + "/");
        // Moves past the last mailbox, so that the next account, or "On my Mac", starts on an
        // unused index.
        ++index;
    }
    // Checks the test's own arithmetic, 3 + 2 * 3, before 9 is used as a literal for the parent of
    // the mailboxes.
    EXPECT_EQ(index, 9);
    expected << Line(9, "On my Mac", 0, store.Mailboxes());
    for (const QString& mailbox : C_MacMailStore::InDiskOrder(store.Mailboxes()))
        expected << Line(++index, mailbox.chopped(5), 9, store.Mailboxes() + mailbox + "/");

    const QStringList lines = Fresh();
    EXPECT_EQ(lines, expected) << lines.join('\n').toStdString();
    // The second account takes 6: each account folder and mailbox used up one index, 2 none.
    ASSERT_GE(lines.size(), 5);
    EXPECT_TRUE(lines.at(4).startsWith("6|first|1|") || lines.at(4).startsWith("6|second|1|"));
    for (const QString& line : lines)
        EXPECT_FALSE(line.startsWith("2|"));
}

TEST(MacMailFolders, SkippedNamesUseUpAnIndexAndPlainFoldersAreWalked)
{
    C_KVTempHome home;
    C_MacMailStore store(home);
    // Account folders match "POP-" in any case; the name loses only the exact "POP-".
    store.Folder("pop-lower/INBOX.mbox");
    // Neither this account nor the hidden one below uses up an index: "On my Mac" is expected at
    // 5, directly after the 3 and 4 of pop-lower.
    store.Folder("IMAP-someone@example.org/INBOX.mbox");
    store.Folder(".POP-hidden");
    store.Folder("Mailboxes/Old (2009).mbox");
    store.Folder("Mailboxes/IMAP-x");
    // Gives three levels: a plain folder that is walked, a mailbox in it that is listed, and a
    // directory inside that mailbox that must not appear.
    store.Folder("Mailboxes/Projects/2011.mbox/Inner");
    store.Folder("Mailboxes/Projects.mbox");
    store.Folder("Mailboxes/A|B.mbox");

    const QStringList lines = Fresh();
    EXPECT_EQ(lines.at(0), Line(1, "Mac Inbox", 0, store.Store()));
    EXPECT_EQ(lines.at(1), Line(3, "pop-lower", 1, store.Store() + "pop-lower/"));
    EXPECT_EQ(lines.at(2), Line(4, "INBOX", 3, store.Store() + "pop-lower/INBOX.mbox/"));
    EXPECT_EQ(lines.at(3), Line(5, "On my Mac", 0, store.Mailboxes()));

    // Below "On my Mac" every subdirectory takes the next index, listed or not, depth first.
    QStringList expected;
    // Starts at the index of "On my Mac" and is raised before each entry is looked at, so a
    // skipped name leaves a gap. If "Old (2009).mbox" comes first, it uses up 6 and the next entry
    // is 7.
    int index = 5;
    for (const QString& name : C_MacMailStore::InDiskOrder(store.Mailboxes())) {
        ++index;
        if (name.contains('(') || name.contains("IMAP"))
            continue;
        if (name.endsWith(".mbox")) {
            expected << Line(index, name.chopped(5), 5, store.Mailboxes() + name + "/");
            continue;
        }
        // The plain folder is walked, a mailbox below it is not.
        const int parent = index;
        // The folder loses no suffix, and its child refers to it by index. With the folder at 8,
        // "2011" is 9 with parent 8, and the next entry continues at 10.
        expected << Line(parent, name, 5, store.Mailboxes() + name + "/");
        expected << Line(++index, "2011", parent, store.Mailboxes() + name + "/2011.mbox/");
    }
    EXPECT_EQ(lines.mid(4), expected) << lines.join('\n').toStdString();
    // Four fixed lines, then Projects, 2011, Projects.mbox and "A|B". The name with the separator
    // is listed as it is, which gives its line an extra field.
    EXPECT_EQ(lines.size(), 4 + 4);
    EXPECT_FALSE(lines.join('\n').contains("Inner"));
    EXPECT_FALSE(lines.join('\n').contains("hidden"));
}

TEST(MacMailFolders, TheListIsReusedForTwentySecondsAndACutListIsNot)
{
    C_KVTempHome home;
    C_MacMailStore store(home);
    store.Folder("POP-first/INBOX.mbox");
    store.Folder("Mailboxes/Work.mbox");
    const QStringList first = Fresh();
    const QDateTime built = C_KVVaultMailMacMail::LastFolderIndexTime();
    ASSERT_TRUE(built.isValid());

    // Added after the list was built, so its presence in a later list proves that the disk was
    // walked again.
    store.Folder("Mailboxes/Later.mbox");
    struct Case {
        int age;
        bool rebuilt;
    };
    // The expired age has to come last: its rebuild picks up "Later", and a reused list would hold
    // it from then on.
    for (const Case& c : { Case { 0, false }, Case { 19, false }, Case { 20, true } }) {
        // Backdates the build time instead of waiting. The list is reused at 19 seconds and
        // rebuilt at 20.
        C_KVVaultMailMacMail::SetLastFolderIndexTime(QDateTime::currentDateTime().addSecs(-c.age));
        ASSERT_TRUE(C_KVVaultMailMacMail::GetFoldersList());
        EXPECT_EQ(C_KVVaultMailMacMail::FoldersList().join('\n').contains("Later"), c.rebuilt) << c.age;
    }

    // A cancel cuts the account walk: the list keeps "On my Mac" and is rebuilt by the next call.
    ForgetFolderList();
    C_KVDataMailCanceler::SetCancel(true);
    // A cut walk still returns true. What marks the list as incomplete is the build time, which is
    // left invalid.
    ASSERT_TRUE(C_KVVaultMailMacMail::GetFoldersList());
    const QStringList cut = C_KVVaultMailMacMail::FoldersList();
    EXPECT_FALSE(cut.join('\n').contains("|first|")) << cut.join('\n').toStdString();
    // With no account walked, "On my Mac" moves up to 3, the first index after the unused 2.
    EXPECT_TRUE(cut.contains(Line(3, "On my Mac", 0, store.Mailboxes())));
    EXPECT_FALSE(C_KVVaultMailMacMail::LastFolderIndexTime().isValid());
    // The flag has to be down before the next call, or that walk would be cut as well. The test
    // does not lower it but waits until it reads false.
    ASSERT_TRUE(kvtest::WaitUntil([] { return !C_KVDataMailCanceler::IsCancel(); }));
    ASSERT_TRUE(C_KVVaultMailMacMail::GetFoldersList());
    EXPECT_TRUE(C_KVVaultMailMacMail::FoldersList().join('\n').contains("|first|1|"));
}

TEST(MacMailFolders, WithoutAStoreThereIsNoListAndNoPath)
{
    C_KVTempHome home;
    C_KVReportCapture log;
    ForgetFolderList();
    EXPECT_FALSE(C_KVVaultMailMacMail::GetFoldersList());
    // Even a failed build leaves the inbox line, so the return value and not an empty list tells
    // the failure.
    EXPECT_EQ(C_KVVaultMailMacMail::FoldersList(), QStringList { Line(1, "Mac Inbox", 0, home.Sub("Library/Mail/")) });
    QString directory;
    // Creation is asked for, yet without a store the call fails and must not make Library/Mail
    // itself.
    EXPECT_FALSE(C_KVVaultMailMacMail::FolderToPath("On my Mac/Work/", directory, true));
    EXPECT_TRUE(log.Contains("   -Error-C_KVVaultMailMacMail::FolderToPath : couldn't retrieve Mac Mail folders"));
    EXPECT_FALSE(QFileInfo::exists(home.Sub("Library/Mail")));
}

TEST(MacMailFolders, LogicalNamesFindTheirDirectoryOrMakeAMailboxInsideTheStore)
{
    C_KVTempHome home;
    C_MacMailStore store(home);
    store.Folder("POP-first/INBOX.mbox");
    store.Folder("Mailboxes/Work.mbox");
    store.Folder("Mailboxes/Gone.mbox");
    store.Folder("Mailboxes/A|B.mbox");
    // The list has to be built while Gone.mbox still exists, so that its line outlives the
    // directory.
    Fresh();
    // Deleted after the list was built: it no longer resolves.
    QDir(store.Mailboxes() + "Gone.mbox").removeRecursively();

    const QString mailboxes = store.Mailboxes();
    struct Case {
        QString name;
        bool create;
        bool result;
        QString directory;
    };
    // The order matters: "Gone" must fail without creation before a later row creates it. A
    // created name loses its first part, the middle parts become plain folders and the last gets
    // ".mbox", so "/On my Mac/Projects/2011/" gives Projects/2011.mbox. A lost inbox account is
    // also made under the mailboxes, and a name of one part, "Single", is used as it stands.
    const Case cases[] = {
        { "/On my Mac/Work/", false, true, mailboxes + "Work.mbox/" },
        { "On my Mac/Work", false, true, mailboxes + "Work.mbox/" },
        { "On my Mac//Work/", false, true, mailboxes + "Work.mbox/" },
        { "Mac Inbox/first/INBOX/", false, true, store.Store() + "POP-first/INBOX.mbox/" },
        { "On my Mac/", false, true, mailboxes },
        { "Mac Inbox", false, true, store.Store() },
        { "On my Mac/Missing/", false, false, QString() },
        { "On my Mac/Gone/", false, false, QString() },
        // A name holding the list's separator never matches a line.
        { "On my Mac/A|B/", false, false, QString() },
        { "/On my Mac/Projects/2011/", true, true, mailboxes + "Projects/2011.mbox/" },
        { "Mac Inbox/lost/INBOX/", true, true, mailboxes + "lost/INBOX.mbox/" },
        { "On my Mac/Gone/", true, true, mailboxes + "Gone.mbox/" },
        { "Single", true, true, mailboxes + "Single.mbox/" },
    };
    for (const Case& c : cases) {
        QString directory;
        EXPECT_EQ(C_KVVaultMailMacMail::FolderToPath(c.name, directory, c.create), c.result) << c.name.toStdString();
        if (c.result) {
            EXPECT_EQ(directory, c.directory) << c.name.toStdString();
            EXPECT_TRUE(QFileInfo(directory).isDir()) << c.name.toStdString();
        }
    }
    EXPECT_TRUE(QFileInfo(mailboxes + "Projects").isDir());
    EXPECT_TRUE(QFileInfo(mailboxes + "lost").isDir());
}

TEST(MacMailFolders, ARestoredNameNeverMakesAFolderOutsideTheMailboxes)
{
    C_KVTempHome home;
    C_MacMailStore store(home);
    store.Folder("Mailboxes/Work.mbox");
    Fresh();
    // The snapshots are taken after the list is built and before the first name is tried, so any
    // difference later comes from FolderToPath.
    const QStringList before = QDir(home.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const QStringList storeBefore = C_MacMailStore::InDiskOrder(store.Store());
    const QStringList mailboxesBefore = C_MacMailStore::InDiskOrder(store.Mailboxes());

    C_KVReportCapture log;
    // Names with "." or ".." are refused as such, even where they would end inside the store, as
    // "On my Mac/./Work/" does. Empty names and a lone slash have nothing to create.
    for (const QString& name : { QString(), QString("/"), QString("On my Mac/../../../evil/"),
             QString("On my Mac/./Work/"), QString("On my Mac/Work/.."), QString(".."), QString("On my Mac/../x"),
             QString("On my Mac/Work/../../Out/") }) {
        QString directory;
        EXPECT_FALSE(C_KVVaultMailMacMail::FolderToPath(name, directory, true)) << name.toStdString();
        EXPECT_TRUE(directory.isEmpty()) << name.toStdString();
    }
    EXPECT_TRUE(
        log.Contains("   -Error-C_KVVaultMailMacMail::FolderToPath can't create Path for Folder On my Mac/../x"));
    EXPECT_EQ(QDir(home.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    EXPECT_EQ(C_MacMailStore::InDiskOrder(store.Store()), storeBefore);
    EXPECT_EQ(C_MacMailStore::InDiskOrder(store.Mailboxes()), mailboxesBefore);
    // The comparisons above look at one level each; this one catches a folder made inside the
    // existing mailbox.
    EXPECT_TRUE(QDir(store.Mailboxes() + "Work.mbox").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST(MacMailFolders, FolderSizesCountTheMessageFilesOnly)
{
    C_KVTempHome home;
    C_MacMailStore store(home);
    // The contents are plain filler rather than valid messages, as sizes come from the files and
    // not from parsing. The two visible .emlx files give 100 + 23 = 123; the text file and the
    // hidden one add nothing.
    store.Message("Mailboxes/Work.mbox", "1.emlx", QByteArray(100, 'a'));
    store.Message("Mailboxes/Work.mbox", "2.emlx", QByteArray(23, 'b'));
    store.Message("Mailboxes/Work.mbox", "notes.txt", QByteArray(1000, 'c'));
    store.Message("Mailboxes/Work.mbox", ".3.emlx", QByteArray(1000, 'd'));
    store.Folder("Mailboxes/Empty.mbox");

    struct Case {
        QString directory;
        uint32_t count;
        uint64_t size;
    };
    // The store's own directory gives zero although a mailbox below it has messages: sizes are not
    // summed over subfolders. A missing directory gives zero as well, without an error.
    const Case cases[] = {
        { store.Mailboxes() + "Work.mbox/", 2, 123 },
        { store.Mailboxes() + "Empty.mbox/", 0, 0 },
        { store.Store(), 0, 0 },
        { store.Mailboxes() + "Missing.mbox/", 0, 0 },
    };
    for (const Case& c : cases) {
        const C_KVChildInfo info = C_KVVaultMailMacMail::GetFolderSize(c.directory);
        EXPECT_EQ(info.Count(), c.count) << c.directory.toStdString();
        EXPECT_EQ(info.GetSize(), c.size) << c.directory.toStdString();
    }
}
