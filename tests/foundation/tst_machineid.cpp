/*
 * Checks how a hardware serial becomes a machine key and a lasting machine identifier. A fake
 * hardware source hands out scripted readings and counts them, which shows both what was read and
 * whether anything was read at all. One reading falls back on the Ethernet address, fifty readings
 * are put to a vote, the key is a hash kept for the process, and the identifier is kept in the
 * settings. The hardware source is a process-wide pointer, so each test holds one fake at a time.
 */
#include "core/KVCoreLayer.h"
#include "foundation/KVCoreParts.h"
#include "foundation/KVMachineID.h"
#include "foundation/KVMachineKey.h"
#include "platform/I_KVHardwareIdentity.h"
#include "tests/foundation/KVFakeSettings.h"
#include "tests/support/KVReportCapture.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {
// Gives its serial readings in turn (the last one again when they run out), then the address.
class C_FakeIdentity : public I_KVHardwareIdentity
{
public:
    // Registers the object itself as the source, and the destructor sets the source to null. With
    // two alive at once, destroying either would leave the process without a source.
    C_FakeIdentity() { SetHardwareIdentity(this); }
    ~C_FakeIdentity() override { SetHardwareIdentity(nullptr); }
    QString PlatformSerial() const override
    {
        // Counts before looking at the list, so a reading that gives nothing counts too.
        ++m_reads;
        if (m_serials.isEmpty())
            return QString();
        // Takes readings off the list until one is left and then repeats that one. A list with the
        // single text "only" can thus answer all fifty readings.
        return m_serials.size() > 1 ? m_serials.takeFirst() : m_serials.first();
    }
    e_AddressResult PrimaryEthernetAddress(QByteArray& address) const override
    {
        // The address is handed over whatever the result says, so the result alone tells whether
        // it counts.
        address = m_address;
        return m_result;
    }
    // Mutable because the const interface methods use up the readings and count them.
    mutable QStringList m_serials;
    mutable int m_reads = 0;
    QByteArray m_address;
    e_AddressResult m_result = ADDRESS_NONE;
};

QStringList Readings(int a, const QString& first, int b, const QString& second)
{
    QStringList list;
    for (int i = 0; i < a; ++i)
        list << first;
    for (int i = 0; i < b; ++i)
        list << second;
    return list;
}
} // namespace

TEST(MachineSerial, TheMostFrequentOfFiftyReadings)
{
    C_FakeIdentity identity;
    struct Case {
        QStringList readings;
        QString expected;
    };
    // In the 25 to 25 tie "B" wins, the value read first, although "A" comes earlier in the
    // alphabet. At 24 to 26 the later value wins by two readings, so being first helps in a tie
    // but not against a majority.
    const Case cases[] = {
        { Readings(30, "A", 20, "B"), "A" },
        { Readings(20, "A", 30, "B"), "B" },
        { Readings(25, "B", 25, "A"), "A" },
        { Readings(24, "A", 26, "B"), "B" },
        { QStringList { "only" }, "only" },
    };
    for (const Case& c : cases) {
        identity.m_serials = c.readings;
        // The fake outlives the round, so its count has to start again for the check of 50.
        identity.m_reads = 0;
        EXPECT_EQ(GetVolumeSerial(), c.expected);
        EXPECT_EQ(identity.m_reads, 50);
    }
}

TEST(MachineSerial, EmptyReadingsTakePartInTheCount)
{
    C_FakeIdentity identity;
    identity.m_serials = Readings(20, "A", 30, "");
    C_KVReportCapture capture;
    // 30 empty readings (each tried the address, of which there is none) beat 20 of "A".
    EXPECT_EQ(GetVolumeSerial(), QString());
}

TEST(MachineSerial, WithoutAPlatformSerialThePrimaryEthernetAddress)
{
    C_FakeIdentity identity;
    identity.m_address = QByteArray::fromHex("0a0b0c0d0e0f");
    identity.m_result = I_KVHardwareIdentity::ADDRESS_FOUND;
    C_KVReportCapture capture;
    // The six address bytes come back as twelve lower-case hex digits without separators.
    EXPECT_EQ(GetVolumeOneSerial(), QString("0a0b0c0d0e0f"));
    ASSERT_EQ(capture.Lines().size(), 1);
    EXPECT_EQ(capture.Lines().first().text, QString("GetVolumeSerial() > use mac address"));
    EXPECT_EQ(capture.Lines().first().level, KVREPORT_PRIMARY);

    // The address is still marked as found, yet the platform serial goes first and no fallback is
    // reported.
    identity.m_serials = QStringList { "C02XK1ABJG5H" };
    capture.Clear();
    EXPECT_EQ(GetVolumeOneSerial(), QString("C02XK1ABJG5H"));
    EXPECT_TRUE(capture.Lines().isEmpty());
}

TEST(MachineSerial, AddressFailuresAreReported)
{
    C_FakeIdentity identity;
    struct Case {
        I_KVHardwareIdentity::e_AddressResult result;
        QStringList errors;
    };
    // A failed interface list is reported by each step on the way out, three lines in order. A
    // machine that simply has no address gives just the last of them.
    const Case cases[] = {
        { I_KVHardwareIdentity::ADDRESS_NONE, { "   -Error-GetMACAddress returned error" } },
        { I_KVHardwareIdentity::ADDRESS_LIST_FAILED,
            { "   -Error-IOServiceGetMatchingServices returned error",
                "   -Error-FindEthernetInterfaces returned error", "   -Error-GetMACAddress returned error" } },
    };
    for (const Case& c : cases) {
        identity.m_result = c.result;
        C_KVReportCapture capture;
        EXPECT_EQ(GetVolumeOneSerial(), QString());
        QStringList errors;
        for (const C_KVReportCapture::Line& line : capture.Lines()) {
            // Lines of other levels are passed over, so that the comparison covers the errors
            // alone.
            if (line.level == KVREPORT_ERROR) {
                EXPECT_EQ(line.tag, 2048u);
                errors << line.text;
            }
        }
        EXPECT_EQ(errors, c.errors);
    }
}

TEST(MachineKey, HashOfTheText)
{
    const QString start = CalcStrHash("");
    bool ok = false;
    start.toInt(&ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(start, QString("5381"));
    // h × 33 + c, with Latin-1 codes as signed bytes and 32-bit wrap-around.
    EXPECT_EQ(CalcStrHash("A"), QString::number(5381 * 33 + 65));
    // 0xE9 is 233, which as a signed byte is 233 - 256 = -23. The hash is therefore 177573 - 23 =
    // 177550; an unsigned byte would give 177806.
    EXPECT_EQ(CalcStrHash(QString(QChar(0xE9))), QString::number(5381 * 33 - 23));
    EXPECT_EQ(CalcStrHash("C02XK1ABJG5H"), CalcStrHash("C02XK1ABJG5H"));
    EXPECT_NE(CalcStrHash("C02XK1ABJG5H"), CalcStrHash("C02XK1ABJG5G"));
    // Beyond Latin-1 counts as code 0.
    EXPECT_EQ(CalcStrHash(QString::fromUtf8("a\u20ACb")), CalcStrHash(QString("a") + QChar(0) + "b"));
    // This character lies outside the first 65536 codes, so QString holds it as two UTF-16 units
    // and it counts as two zeros, not one.
    EXPECT_EQ(CalcStrHash(QString::fromUtf8("\U0001F600")), CalcStrHash(QString(2, QChar(0))));
    // Long texts wrap around in 32 bits and are written signed.
    for (int length : { 7, 8, 40 }) {
        // The product is taken unsigned, because signed overflow is undefined in C++. After three
        // letters the value is 193514003; the fourth gives 193514003 × 33 + 122, more than 32 bits
        // hold, so each of the three lengths wraps.
        qint32 value = 5381;
        for (int i = 0; i < length; ++i)
            value = static_cast<qint32>(static_cast<quint32>(value) * 33u + 'z');
        EXPECT_EQ(CalcStrHash(QString(length, 'z')), QString::number(value)) << length;
    }
}

TEST(MachineKey, TheSerialIsReadOncePerProcess)
{
    C_FakeIdentity identity;
    identity.m_serials = QStringList { "FIRST-SERIAL" };
    // Has to be the first call of GetOldMachineID() in the process: a key kept from an earlier
    // call would not match this serial.
    const QString key = GetOldMachineID();
    EXPECT_EQ(key, CalcStrHash("FIRST-SERIAL"));
    identity.m_serials = QStringList { "OTHER-SERIAL" };
    identity.m_reads = 0;
    EXPECT_EQ(GetOldMachineID(), key);
    EXPECT_EQ(identity.m_reads, 0);
}

TEST(MachineKey, InstalledAsTheCryptBufferKey)
{
    C_FakeIdentity identity;
    identity.m_serials = QStringList { "C02XK1ABJG5H" };
    ASSERT_TRUE(KVInstallCoreLayer());
    // Compared with GetOldMachineID() and not with the hash of the serial set above, since the key
    // may have been kept from an earlier test with another serial.
    EXPECT_EQ(GetCryptMachineKey(), GetOldMachineID());
    EXPECT_FALSE(GetCryptMachineKey().isEmpty());
    // Takes the installed parts out again, so that later tests do not find them in place.
    KVUninstallCoreParts();
}

TEST(MachineIdentifier, MadeOnceThenReadFromTheSettings)
{
    C_KVFakeSettings settings;
    C_FakeIdentity identity;
    identity.m_serials = QStringList { "C02XK1ABJG5H" };
    EXPECT_EQ(GetMachineID(), QString("KVC02XK1ABJG5H"));
    EXPECT_EQ(settings.GetConfValue("MachineUniqueID"), QString("KVC02XK1ABJG5H"));
    EXPECT_EQ(settings.Kind("MachineUniqueID"), 3);

    // The hardware changes; the identifier does not.
    identity.m_serials = QStringList { "NEW-BOARD" };
    // A count that stays at 0 proves that the second answer came from the settings and that the
    // hardware was not asked.
    identity.m_reads = 0;
    EXPECT_EQ(GetMachineID(), QString("KVC02XK1ABJG5H"));
    EXPECT_EQ(identity.m_reads, 0);
}

TEST(MachineIdentifier, AnExistingSettingIsKept)
{
    C_KVFakeSettings settings;
    // The text has nothing to do with the serial set below. It is returned as it stands, without
    // being compared with the hardware.
    settings.Set("MachineUniqueID", "KVfromanotherversion");
    C_FakeIdentity identity;
    identity.m_serials = QStringList { "C02XK1ABJG5H" };
    EXPECT_EQ(GetMachineID(), QString("KVfromanotherversion"));
    EXPECT_EQ(identity.m_reads, 0);
}
