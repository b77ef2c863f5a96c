#include "platform/C_KVFileBrowserInfo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(FileBrowserInfo, NamesAndTheHiddenList)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("Shown"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("Secret"));
    QFile list(dir.filePath(".hidden"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("Other\r\nSecret\n");
    list.close();

    QString name;
    bool hidden = true;
    EXPECT_TRUE(C_KVFileBrowserInfo::LookUp(dir.filePath("Shown") + "/", name, hidden));
    EXPECT_EQ(name, QString("Shown"));
    EXPECT_FALSE(hidden);
    EXPECT_TRUE(C_KVFileBrowserInfo::LookUp(dir.filePath("Secret"), name, hidden));
    EXPECT_EQ(name, QString("Secret"));
    EXPECT_TRUE(hidden);

    EXPECT_FALSE(C_KVFileBrowserInfo::LookUp(dir.filePath("Missing"), name, hidden));
    EXPECT_TRUE(name.isEmpty());
    EXPECT_FALSE(C_KVFileBrowserInfo::LookUp("", name, hidden));
}
