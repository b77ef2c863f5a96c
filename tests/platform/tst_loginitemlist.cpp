#include "platform/C_KVLoginItemList.h"
#include "tests/support/KVTempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
class LoginItemList : public ::testing::Test
{
protected:
    void MakeFolder() { ASSERT_TRUE(QDir().mkpath(C_KVLoginItemList::Folder())); }
    void WriteEntry(const QString& file, const QByteArray& text)
    {
        QFile out(C_KVLoginItemList::Folder() + "/" + file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    }
    QList<C_KVLoginItemList::s_Item> Items()
    {
        QList<C_KVLoginItemList::s_Item> items;
        EXPECT_TRUE(C_KVLoginItemList::Read(items));
        return items;
    }
    C_KVTempHome m_home;
};
} // namespace

TEST_F(LoginItemList, AFreshAccountHasNoListUntilTheFirstEntryMakesItsFolders)
{
    EXPECT_EQ(C_KVLoginItemList::Folder(), m_home.Sub(".config/autostart"));
    QList<C_KVLoginItemList::s_Item> items;
    EXPECT_FALSE(C_KVLoginItemList::Read(items));
    ASSERT_FALSE(QFileInfo::exists(m_home.Sub(".config")));
    ASSERT_TRUE(C_KVLoginItemList::Append({ "/opt/KVBackup/KVBackup", false, QString() }));
    ASSERT_EQ(Items().size(), 1);
    EXPECT_EQ(Items().first().path, QString("/opt/KVBackup/KVBackup"));
    // The folders it made are the owner's only.
    for (const QString& made : { m_home.Sub(".config"), C_KVLoginItemList::Folder() }) {
        struct stat info;
        ASSERT_EQ(::stat(QFile::encodeName(made).constData(), &info), 0) << made.toStdString();
        EXPECT_EQ(info.st_mode & 07777, 0700u) << made.toStdString();
    }
}

TEST_F(LoginItemList, AFileWhereTheFolderShouldBeIsNoListAndTakesNoEntry)
{
    ASSERT_TRUE(QDir().mkpath(m_home.Sub(".config")));
    QFile blocker(C_KVLoginItemList::Folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QList<C_KVLoginItemList::s_Item> items;
    EXPECT_FALSE(C_KVLoginItemList::Read(items));
    EXPECT_FALSE(C_KVLoginItemList::Append({ "/opt/KVBackup/KVBackup", false, QString() }));
    EXPECT_TRUE(QFileInfo(C_KVLoginItemList::Folder()).isFile());
}

TEST_F(LoginItemList, TheFolderFollowsAnAbsoluteXdgConfigHome)
{
    struct Case {
        const char* name;
        QString value;
        QString folder;
    } cases[] = {
        { "absolute", m_home.Sub("xdg/conf"), m_home.Sub("xdg/conf/autostart") },
        { "relative, ignored", QStringLiteral("xdg/conf"), m_home.Sub(".config/autostart") },
        { "empty, ignored", QString(), m_home.Sub(".config/autostart") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("XDG_CONFIG_HOME", c.value.toUtf8());
        EXPECT_EQ(C_KVLoginItemList::Folder(), c.folder);
        ASSERT_TRUE(C_KVLoginItemList::Append({ "/opt/" + QString(c.name), false, QString() }));
        EXPECT_TRUE(QFileInfo(c.folder).isDir());
    }
    qunsetenv("XDG_CONFIG_HOME");
}

TEST_F(LoginItemList, AppendedItemsReadBackWithAwkwardPaths)
{
    MakeFolder();
    const QStringList paths
        = { "/Applications/Tool.app", "/opt/My Tool/run \"it\" 100% $HOME `x` \\here", "/opt/été/KVBackup" };
    for (const QString& path : paths)
        ASSERT_TRUE(C_KVLoginItemList::Append({ path, false, QString() }));
    ASSERT_TRUE(C_KVLoginItemList::Append({ "/opt/hidden/app", true, QString() }));

    const QList<C_KVLoginItemList::s_Item> items = Items();
    ASSERT_EQ(items.size(), 4);
    for (int i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(items.at(i).path, paths.at(i));
        EXPECT_FALSE(items.at(i).hide);
    }
    EXPECT_TRUE(items.at(3).hide);
    EXPECT_TRUE(QFileInfo::exists(m_home.Sub(".config/autostart/Tool.desktop")));

    QFile tool(m_home.Sub(".config/autostart/Tool.desktop"));
    ASSERT_TRUE(tool.open(QIODevice::ReadOnly));
    const QByteArray text = tool.readAll();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("\nType=Application\n"));
    EXPECT_TRUE(text.contains("\nExec=\"/Applications/Tool.app\"\n"));
    // The standard Hidden key means "deleted" to the desktops: the hide flag must not use it.
    EXPECT_FALSE(text.contains("\nHidden="));
}

TEST_F(LoginItemList, TheExecLineAloneNamesTheSameProgram)
{
    MakeFolder();
    const QString path = "/opt/My Tool/run \"it\" 100% $HOME `x` \\here";
    ASSERT_TRUE(C_KVLoginItemList::Append({ path, false, QString() }));
    const QString file = Items().first().file;

    // What a desktop sees: drop our own keys and read the Exec line only.
    QFile entry(file);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    QByteArray text;
    for (const QByteArray& line : entry.readAll().split('\n'))
        if (!line.startsWith("X-KV-"))
            text += line + "\n";
    entry.close();
    ASSERT_TRUE(QFile::remove(file));
    WriteEntry("exec-only.desktop", text);
    ASSERT_EQ(Items().size(), 1);
    EXPECT_EQ(Items().first().path, path);
}

TEST_F(LoginItemList, TheSameNameTwiceGetsTwoFiles)
{
    MakeFolder();
    ASSERT_TRUE(C_KVLoginItemList::Append({ "/a/KVBackup", false, QString() }));
    ASSERT_TRUE(C_KVLoginItemList::Append({ "/b/KVBackup", false, QString() }));
    EXPECT_TRUE(QFileInfo::exists(m_home.Sub(".config/autostart/KVBackup.desktop")));
    EXPECT_TRUE(QFileInfo::exists(m_home.Sub(".config/autostart/KVBackup-2.desktop")));
    EXPECT_EQ(Items().size(), 2);
}

TEST_F(LoginItemList, ReadsEntriesOfOtherPrograms)
{
    MakeFolder();
    WriteEntry("plain.desktop", "[Desktop Entry]\nType=Application\nExec=/usr/bin/plain --start %U\n");
    WriteEntry("quoted.desktop",
        "# comment\n[Desktop Entry]\nExec=\"/usr/bin/with space\" -x\n"
        "[Desktop Action x]\nExec=/other\n");
    WriteEntry("masked.desktop", "[Desktop Entry]\nExec=/usr/bin/masked\nHidden=true\n");
    WriteEntry("broken.desktop", "no group at all\nExec=/usr/bin/broken\n");
    WriteEntry("notes.txt", "[Desktop Entry]\nExec=/usr/bin/notes\n");

    QStringList paths;
    for (const C_KVLoginItemList::s_Item& item : Items())
        paths << item.path;
    paths.sort();
    EXPECT_EQ(paths, QStringList({ "/usr/bin/plain", "/usr/bin/with space" }));
}

TEST_F(LoginItemList, RemoveDeletesOnlyEntryFilesOfTheFolder)
{
    MakeFolder();
    ASSERT_TRUE(C_KVLoginItemList::Append({ "/opt/one", false, QString() }));
    const QList<C_KVLoginItemList::s_Item> items = Items();
    ASSERT_EQ(items.size(), 1);

    QFile outside(m_home.Sub("keep.desktop"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    EXPECT_FALSE(C_KVLoginItemList::Remove({ "/opt/one", false, m_home.Sub("keep.desktop") }));
    EXPECT_FALSE(C_KVLoginItemList::Remove({ "/opt/one", false, C_KVLoginItemList::Folder() + "/../../keep.desktop" }));
    EXPECT_TRUE(QFileInfo::exists(m_home.Sub("keep.desktop")));

    EXPECT_TRUE(C_KVLoginItemList::Remove(items.first()));
    EXPECT_TRUE(Items().isEmpty());
}
