#include "platform/C_KVMachineName.h"

#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(MachineName, PrettyHostNameElseHostName)
{
    QTemporaryDir dir;
    struct Case {
        QByteArray text;
        QString expected;
    };
    const Case cases[] = {
        { "CHASSIS=laptop\nPRETTY_HOSTNAME=\"Anne's \\\"Laptop\\\"\"\n", "Anne's \"Laptop\"" },
        { "PRETTY_HOSTNAME=Office\n", "Office" },
        { "PRETTY_HOSTNAME='Mac Mini'\n", "Mac Mini" },
        { "PRETTY_HOSTNAME=\n", QSysInfo::machineHostName() },
        { "CHASSIS=desktop\n", QSysInfo::machineHostName() },
    };
    for (const Case& c : cases) {
        QFile file(dir.filePath("machine-info"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        file.close();
        EXPECT_EQ(C_KVMachineName::Read(file.fileName()), c.expected) << c.text.data();
    }
    EXPECT_EQ(C_KVMachineName::Read(dir.filePath("missing")), QSysInfo::machineHostName());
}
