/*
 * Runs the built login item tool as a separate process on a temporary HOME and judges it by its
 * exit status, its standard error and the login item list that is left behind. RunTool prepares
 * the child's environment and collects what it reports, while Paths and C_KVLoginItemList::Folder
 * work in the test process itself. Both processes therefore have to see the same HOME and
 * XDG_CONFIG_HOME, or the list read back would not be the one the tool wrote.
 */
#include "platform/C_KVLoginItemList.h"
#include "tests/support/KVTempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {
const QString kTool = QStringLiteral(KV_TEST_PROGRAM_DIR "/KVLoginItem");
const QString kClient = QStringLiteral(KV_TEST_PROGRAM_DIR "/KVBackup");
// Built beside the tool, it starts at log-in with the client.
const QString kDaemon = QStringLiteral(KV_TEST_PROGRAM_DIR "/KVMacFSWatcher");

// The status stays -1 when the tool did not start, crashed or ran out of time, so it matches
// neither the 0 nor the 1 the tests expect.
struct s_Run {
    int status = -1;
    QString errors;
};

// The tool over that HOME, and that XDG_CONFIG_HOME when one is given.
s_Run RunTool(const QString& home, const QString& xdgConfig = QString())
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    // Dropped first, so that a value from the session running the tests cannot lead the tool out
    // of the temporary HOME.
    env.remove("XDG_CONFIG_HOME");
    if (!xdgConfig.isEmpty())
        env.insert("XDG_CONFIG_HOME", xdgConfig);
    tool.setProcessEnvironment(env);
    tool.start(kTool, QStringList());
    s_Run run;
    // waitForFinished is also false for a program that never started, so a missing tool ends here
    // with status -1.
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = tool.exitCode();
    run.errors = QString::fromUtf8(tool.readAllStandardError());
    return run;
}

QStringList Paths()
{
    QList<C_KVLoginItemList::s_Item> items;
    C_KVLoginItemList::Read(items);
    QStringList paths;
    for (const C_KVLoginItemList::s_Item& item : items)
        paths << item.path;
    return paths;
}
} // namespace

TEST(LoginItemTool, RunThreeTimesAddsTheClientOnceAfterTheOtherPrograms)
{
    C_KVTempHome home;
    ASSERT_TRUE(QDir().mkpath(C_KVLoginItemList::Folder()));
    QFile other(C_KVLoginItemList::Folder() + "/other.desktop");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("[Desktop Entry]\nType=Application\nExec=/usr/bin/other\n");
    other.close();

    for (int run = 0; run < 3; ++run) {
        const s_Run result = RunTool(home.Path());
        EXPECT_EQ(result.status, 0) << qPrintable(result.errors);
        // "Adding" is reported on all three runs, so it does not prove that an entry was written;
        // the list compared after the loop does.
        EXPECT_TRUE(result.errors.contains("Adding " + kClient)) << qPrintable(result.errors);
        // The table is reported found only on the run that adds the entry.
        EXPECT_EQ(result.errors.contains("Autolaunch table found !"), run == 0) << qPrintable(result.errors);
    }
    EXPECT_EQ(Paths(), QStringList({ "/usr/bin/other", kClient, kDaemon }));
}

TEST(LoginItemTool, AFreshAccountGetsItsAutostartFolderWithTheClient)
{
    struct Case {
        const char* name;
        QString xdgConfig;
        QString folder;
    } cases[]
        = { { "no XDG_CONFIG_HOME", QString(), ".config/autostart" }, { "XDG_CONFIG_HOME", "conf", "conf/autostart" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        C_KVTempHome home;
        const QString config = c.xdgConfig.isEmpty() ? QString() : home.Sub(c.xdgConfig);
        const s_Run result = RunTool(home.Path(), config);
        EXPECT_EQ(result.status, 0) << qPrintable(result.errors);
        EXPECT_TRUE(result.errors.contains("Adding " + kClient));
        // There was no table to find: the entry made it.
        EXPECT_FALSE(result.errors.contains("Autolaunch table found !"));
        // Folder and Paths read this process's environment, which RunTool leaves alone, so the
        // variable given to the child has to be set here too.
        if (!config.isEmpty())
            qputenv("XDG_CONFIG_HOME", config.toUtf8());
        EXPECT_EQ(C_KVLoginItemList::Folder(), home.Sub(c.folder));
        EXPECT_EQ(Paths(), QStringList({ kClient, kDaemon }));
        qunsetenv("XDG_CONFIG_HOME");
    }
}

TEST(LoginItemTool, AnEntryThatCannotBeWrittenEndsWithOneError)
{
    C_KVTempHome home;
    // A folder in which nobody, not even root, can create a file.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(C_KVLoginItemList::Folder()).path()));
    // Only the parent folder was made above, because the link itself must take the name of the
    // autostart folder.
    ASSERT_TRUE(QFile::link("/proc/self", C_KVLoginItemList::Folder()));
    const s_Run result = RunTool(home.Path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors.count("could not write the login item"), 1) << qPrintable(result.errors);
}
