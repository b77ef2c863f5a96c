/*
 * Checks the list of programs started at log-in: adding, finding and removing entries by path,
 * choosing the path to register for an application folder, and AutoStart(), which brings these
 * together and takes a watcher daemon along. Results are mostly judged by reading the list back
 * through C_KVLoginItemList rather than by the answers of the functions under test. The fixture
 * holds a temporary home, and tests that write foreign entries make the list folder first.
 */
#include "foundation/KVLoginItems.h"
#include "platform/C_KVLoginItemList.h"
#include "tests/foundation/KVFakeFolders.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVTempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
class LoginItems : public ::testing::Test
{
protected:
    // Has to run before AddByAnotherProgram(), which opens a file in this folder and does not
    // create the folder.
    void MakeList() { ASSERT_TRUE(QDir().mkpath(C_KVLoginItemList::Folder())); }
    // Keeps the order in which Read() gives the items. The tests compare whole lists, so a changed
    // order fails them as a missing entry would.
    QStringList Paths()
    {
        QList<C_KVLoginItemList::s_Item> items;
        C_KVLoginItemList::Read(items);
        QStringList paths;
        for (const C_KVLoginItemList::s_Item& item : items)
            paths << item.path;
        return paths;
    }
    // Writes the entry by hand, past the functions under test. The file name is free, so two files
    // can carry the same Exec path. A failed ASSERT_TRUE leaves just this helper: the calling test
    // goes on.
    void AddByAnotherProgram(const QString& file, const QString& path)
    {
        QFile out(C_KVLoginItemList::Folder() + "/" + file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("[Desktop Entry]\nType=Application\nExec=" + path.toUtf8() + "\n");
    }
    // GoogleTest makes a new fixture object for each test, so each one gets its own home object.
    C_KVTempHome m_home;
};
} // namespace

TEST_F(LoginItems, AddingTwiceLeavesOneEntryAfterTheOthers)
{
    MakeList();
    AddByAnotherProgram("other.desktop", "/usr/bin/other");
    EXPECT_FALSE(CAIsApplicationALoginItem("/Applications/Tool.app"));
    CAAddApplicationToLoginItems("/Applications/Tool.app");
    CAAddApplicationToLoginItems("/Applications/Tool.app");
    EXPECT_EQ(Paths(), QStringList({ "/usr/bin/other", "/Applications/Tool.app" }));
    EXPECT_TRUE(CAIsApplicationALoginItem("/Applications/Tool.app"));
    // Exact and case-sensitive.
    EXPECT_FALSE(CAIsApplicationALoginItem("/applications/tool.app"));
    EXPECT_FALSE(CAIsApplicationALoginItem("/Applications/Tool"));

    CARemoveApplicationFromLoginItems("/Applications/Tool.app");
    EXPECT_EQ(Paths(), QStringList({ "/usr/bin/other" }));
    // Removing what is not there changes nothing.
    CARemoveApplicationFromLoginItems("/Applications/Tool.app");
    EXPECT_EQ(Paths(), QStringList({ "/usr/bin/other" }));
}

TEST_F(LoginItems, AFreshAccountGetsItsListMadeByTheFirstItem)
{
    // Without this the test could pass on a folder that was already there and would show nothing
    // about its creation.
    ASSERT_FALSE(QDir(C_KVLoginItemList::Folder()).exists());
    EXPECT_TRUE(CAAddApplicationToLoginItems("/Applications/Tool.app"));
    EXPECT_TRUE(CAIsApplicationALoginItem("/Applications/Tool.app"));
    EXPECT_EQ(Paths(), QStringList({ "/Applications/Tool.app" }));
    CARemoveApplicationFromLoginItems("/Applications/Tool.app");
    EXPECT_TRUE(Paths().isEmpty());
}

TEST_F(LoginItems, RemovingADuplicateEntryLeavesTheOther)
{
    MakeList();
    AddByAnotherProgram("a.desktop", "/opt/KVBackup/KVBackup");
    AddByAnotherProgram("b.desktop", "/opt/KVBackup/KVBackup");
    CARemoveApplicationFromLoginItems("/opt/KVBackup/KVBackup");
    EXPECT_EQ(Paths(), QStringList({ "/opt/KVBackup/KVBackup" }));
    EXPECT_TRUE(CAIsApplicationALoginItem("/opt/KVBackup/KVBackup"));
}

TEST(LoginItemPath, TheBundleOfTheApplicationFolder)
{
    struct Case {
        const char* folder;
        QString expected;
    };
    const QString program = QCoreApplication::applicationFilePath();
    // The cut comes after the last path component that ends in ".app": of Old.app/Inner.app the
    // inner one is taken. In "/opt/my.apps/bin/" the letters are part of a longer name, so the
    // path of the running executable is used.
    const Case cases[] = {
        { "/Applications/Tool.app/Contents/MacOS/", "/Applications/Tool.app" },
        { "/Applications/Old.app/Inner.app/Contents/", "/Applications/Old.app/Inner.app" },
        { "/Volumes/Tool.app", "/Volumes/Tool.app" },
        { "/opt/my.apps/bin/", program },
        { "/opt/kvbackup/", program },
        { "", program },
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoginItemPathFor(c.folder), c.expected) << c.folder;
}

TEST_F(LoginItems, AutoStartRegistersAndRemovesThisProgram)
{
    MakeList();
    // Has to exist before AutoStart() is called, to catch the line it reports.
    C_KVReportCapture capture;
    AutoStart(true, "");
    // The folder of the test program differs from build to build, so the expected path is worked
    // out here instead of being written down.
    const QString program = LoginItemPathFor(QCoreApplication::applicationDirPath() + "/");
    EXPECT_EQ(Paths(), QStringList({ program }));
    // Ends the test before first() is called on an empty list, which Qt does not allow.
    ASSERT_FALSE(capture.Lines().isEmpty());
    EXPECT_EQ(capture.Lines().first().text, QString("AutoStart()"));
    EXPECT_EQ(capture.Lines().first().level, KVREPORT_PRIMARY);
    EXPECT_EQ(capture.Lines().first().tag, 1u);

    // Another second argument still leaves one entry: the path decides whether the program is
    // already listed, not this text.
    AutoStart(true, "KVBackup");
    EXPECT_EQ(Paths().size(), 1);
    AutoStart(false, "");
    EXPECT_TRUE(Paths().isEmpty());
}

TEST_F(LoginItems, AutoStartRegistersTheBundleOfTheApplicationFolder)
{
    MakeList();
    C_KVFakeFolders folders("/Applications/Tool.app/Contents/MacOS/", "/tmp/");
    AutoStart(true, "");
    EXPECT_EQ(Paths(), QStringList({ "/Applications/Tool.app" }));
    AutoStart(false, "Tool");
    EXPECT_TRUE(Paths().isEmpty());
}

// The watcher daemon of the application folder starts at log-in with the client: its entry comes and
// goes with the client's, and a folder without it (or with a file that cannot run) adds none.
TEST_F(LoginItems, AutoStartTakesTheWatcherDaemonOfTheApplicationFolder)
{
    struct Case {
        const char* name;
        bool present;
        QFile::Permissions mode;
    } cases[] = {
        { "runnable", true, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner },
        { "not runnable", true, QFile::ReadOwner | QFile::WriteOwner },
        { "missing", false, {} },
    };
    // Each round has its own application folder, but the login list belongs to the fixture and
    // passes from round to round. A round therefore has to end with an empty list, or the next
    // comparison fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString daemon = folder.path() + "/KVMacFSWatcher";
        EXPECT_EQ(WatcherPathFor(folder.path() + "/"), daemon);
        if (c.present) {
            QFile file(daemon);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The first two cases differ just in the ExeOwner bit, so the permission decides here
            // and not this content.
            file.write("#!/bin/sh\n");
            file.close();
            ASSERT_TRUE(file.setPermissions(c.mode));
        }
        // The folder is given with its final slash, because the daemon's path is the folder text
        // with the file name put straight after it.
        C_KVFakeFolders folders(folder.path() + "/", "/tmp/");
        const QString program = LoginItemPathFor(folder.path() + "/");
        EXPECT_TRUE(AutoStart(true, ""));
        const bool runnable = c.present && (c.mode & QFile::ExeOwner);
        EXPECT_EQ(Paths(), runnable ? QStringList({ program, daemon }) : QStringList({ program }));
        // Again: nothing twice.
        AutoStart(true, "");
        EXPECT_EQ(Paths().size(), runnable ? 2 : 1);
        // Unticked, both go, also when the daemon has gone from the folder meanwhile.
        QFile::remove(daemon);
        // False is not a failure here: the entries are gone, as the next check shows. The result
        // tells whether the program is now registered, true after ticking and false after
        // unticking.
        EXPECT_FALSE(AutoStart(false, ""));
        EXPECT_EQ(Paths(), QStringList());
    }
}
