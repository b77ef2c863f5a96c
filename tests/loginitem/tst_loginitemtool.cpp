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

struct s_Run {
    int status = -1;
    QString errors;
};

s_Run RunTool(const QString& home)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.remove("XDG_CONFIG_HOME");
    tool.setProcessEnvironment(env);
    tool.start(kTool, QStringList());
    s_Run run;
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
        EXPECT_TRUE(result.errors.contains("Adding " + kClient)) << qPrintable(result.errors);
        // The table is reported found only on the run that adds the entry.
        EXPECT_EQ(result.errors.contains("Autolaunch table found !"), run == 0)
            << qPrintable(result.errors);
    }
    EXPECT_EQ(Paths(), QStringList({ "/usr/bin/other", kClient }));
}

TEST(LoginItemTool, AUserWithoutLoginItemsGetsNone)
{
    C_KVTempHome home;
    const s_Run result = RunTool(home.Path());
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.errors.contains("Adding " + kClient));
    EXPECT_FALSE(result.errors.contains("Autolaunch table found !"));
    EXPECT_FALSE(QDir(C_KVLoginItemList::Folder()).exists());
}

TEST(LoginItemTool, AnEntryThatCannotBeWrittenEndsWithOneError)
{
    C_KVTempHome home;
    // A folder in which nobody, not even root, can create a file.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(C_KVLoginItemList::Folder()).path()));
    ASSERT_TRUE(QFile::link("/proc/self", C_KVLoginItemList::Folder()));
    const s_Run result = RunTool(home.Path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors.count("could not write the login item"), 1) << qPrintable(result.errors);
}
