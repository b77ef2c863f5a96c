// The start-up's own pieces: the command line, the shown version, the marker a refused version
// leaves, the tree-icon cells and which addresses the shell opens.
#include "gui/shell/KVShellLinks.h"
#include "gui/shell/KVShellStart.h"
#include "tests/gui/shell/KVRecordingOpener.h"
#include "tests/support/KVTempHome.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One command line and what must be read from it. The last field counts the calls of the sleep
// hook, not the time slept.
struct s_LineCase {
    QStringList arguments;
    bool custom;
    QString folder;
    int sleeps;
};

TEST(ShellCommandLine, ArgumentsAreMatchedExactlyAndTheLastCustomFolderWins)
{
    const QList<s_LineCase> cases = {
        { {}, false, "", 0 },
        { { "-custom" }, true, "", 0 },
        { { "-custom", "/a", "-custom", "/b" }, true, "/b", 0 },
        { { "other", "/a" }, false, "", 0 },
        { { "/delayed", "/delayed" }, false, "", 2 },
        { { "/Delayed", "-Custom", "/a", "/DELAYED" }, false, "", 0 },
        // The word after "-custom" is its folder, even when it looks like an argument.
        { { "-custom", "/delayed" }, true, "/delayed", 0 },
        { { "/delayed", "-custom", "skin" }, true, "skin", 1 },
    };
    for (const s_LineCase& one : cases) {
        QList<unsigned long> slept;
        // The hook notes the wait instead of sleeping, so the "/delayed" cases take no real 20
        // seconds. It writes to this round's list by reference, and the next round puts its own
        // hook in place.
        KVSetShellStartHooks({ [&](unsigned long ms) { slept << ms; }, QString() });
        const s_KVCommandLine line = KVParseCommandLine(one.arguments);
        const std::string name = one.arguments.join(' ').toStdString();
        EXPECT_EQ(line.custom, one.custom) << name;
        EXPECT_EQ(line.folder, one.folder) << name;
        EXPECT_EQ(slept.size(), one.sleeps) << name;
        for (unsigned long ms : slept)
            EXPECT_EQ(ms, 20000u) << name;
    }
    // The last hook still refers to a list that is gone by now, so it must not stay for later
    // tests.
    KVSetShellStartHooks({});
}

TEST(ShellDisplayVersion, TheBuildNumberFollowsTheDisplayTextWhenAsked)
{
    EXPECT_EQ(KVDisplayVersion("3.2", true, "3.2.1.145"), QString("3.2.145"));
    EXPECT_EQ(KVDisplayVersion("3.2", false, "3.2.1.145"), QString("3.2"));
    EXPECT_EQ(KVDisplayVersion("3.2", true, "145"), QString("3.2"));
    EXPECT_EQ(KVDisplayVersion("", true, "1.0.0.1"), QString(".1"));
}

TEST(ShellBackupLock, TheMarkerIsMadeOnlyWhereNothingIsAndNeverThroughALink)
{
    QTemporaryDir dir;
    const QString marker = dir.filePath("backup.lock");
    ASSERT_TRUE(KVCreateBackupLock(marker));
    EXPECT_TRUE(QFileInfo(marker).isFile());
    EXPECT_EQ(QFileInfo(marker).size(), 0);

    // A marker already there keeps its bytes.
    QFile kept(dir.filePath("kept.lock"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("keep me");
    kept.close();
    // An existing marker counts as success, but it must not be opened in a way that empties it.
    EXPECT_TRUE(KVCreateBackupLock(kept.fileName()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
    kept.close();

    // A link planted at the name: neither followed to an existing file nor to a new one.
    QFile target(dir.filePath("target.txt"));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("precious");
    target.close();
    const QString toFile = dir.filePath("link.lock");
    ASSERT_TRUE(QFile::link(target.fileName(), toFile));
    EXPECT_FALSE(KVCreateBackupLock(toFile));
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), QByteArray("precious"));
    const QString toNothing = dir.filePath("dangling.lock");
    // A link to nothing looks absent to an existence check that follows links, so a plain "is it
    // there" test would go on and make the file at the link's far end.
    ASSERT_TRUE(QFile::link(dir.filePath("made-through-link"), toNothing));
    EXPECT_FALSE(KVCreateBackupLock(toNothing));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("made-through-link")));

    // The missing folder is not made; the call fails.
    EXPECT_FALSE(KVCreateBackupLock(dir.filePath("no-folder/backup.lock")));
}

TEST(ShellLinks, OnlyWebAddressesAreOpened)
{
    kvshell::C_KVRecordingOpener opener;
    const QStringList open = { "http://help.example/", "https://help.example/a?b=c", "HTTPS://help.example/" };
    const QStringList refused = { "", "file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.example",
        "/usr/bin/xterm", "http://", "ftp://files.example/" };
    for (const QString& link : open)
        EXPECT_TRUE(KVOpenWebLink(link)) << link.toStdString();
    for (const QString& link : refused)
        EXPECT_FALSE(KVOpenWebLink(link)) << link.toStdString();
    // The accepted addresses arrive in order and as they were written, upper-case scheme included;
    // a refused one would show up here as an extra entry.
    EXPECT_EQ(opener.opened, open);
}

} // namespace
