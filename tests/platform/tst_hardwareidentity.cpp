#include "platform/C_KVLinuxHardwareIdentity.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
QString Write(const QTemporaryDir& dir, const QString& name, const QByteArray& text)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
    return path;
}
} // namespace

TEST(HardwareIdentity, SerialFromDmiThenMachineId)
{
    QTemporaryDir dir;
    const QString machineId = Write(dir, "machine-id", "0123456789abcdef0123456789abcdef\n");
    const QString missing = dir.filePath("none");
    struct Case {
        QByteArray dmi;
        bool dmiReadable;
        const char* expected;
    };
    const Case cases[] = {
        { "C02XK1ABJG5H\n", true, "C02XK1ABJG5H" },
        { "  SER 42  \n", true, "SER 42" },
        { "To be filled by O.E.M.\n", true, "0123456789abcdef0123456789abcdef" },
        { "Default string", true, "0123456789abcdef0123456789abcdef" },
        { "\n", true, "0123456789abcdef0123456789abcdef" },
        { "", false, "0123456789abcdef0123456789abcdef" },
    };
    for (const Case& c : cases) {
        const QString dmi = c.dmiReadable ? Write(dir, "serial", c.dmi) : missing;
        EXPECT_EQ(C_KVLinuxHardwareIdentity(dmi, machineId).PlatformSerial(), QString(c.expected)) << c.dmi.data();
    }
    EXPECT_EQ(C_KVLinuxHardwareIdentity(missing, missing).PlatformSerial(), QString());
}

TEST(HardwareIdentity, PrimaryEthernetAddressIsSixNonZeroBytesWhenThereIsOne)
{
    QByteArray address;
    const auto result = C_KVLinuxHardwareIdentity().PrimaryEthernetAddress(address);
    ASSERT_NE(result, I_KVHardwareIdentity::ADDRESS_LIST_FAILED);
    if (result == I_KVHardwareIdentity::ADDRESS_FOUND) {
        EXPECT_EQ(address.size(), 6);
        EXPECT_NE(address, QByteArray(6, '\0'));
    } else {
        EXPECT_TRUE(address.isEmpty());
    }
}
