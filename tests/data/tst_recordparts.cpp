/*
 * Pins the exact text that the version, display and child records write, and what they accept when
 * reading it back. The first two use named entries with a length before each value, the third a
 * plain list of numbers. Round trips go through the factory by way of Rebuild, after the fixture
 * has registered the types. Text to be refused also goes straight to DeSerialize on an object with
 * known contents, so a partial read would show.
 */
#include "data/C_KVChildInfo.h"
#include "data/C_KVDisplayInfo.h"
#include "data/C_KVVersionInfo.h"
#include "data/KVDataTypes.h"
#include "foundation/C_KVSerialize.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <ostream>

// GoogleTest finds this by argument-dependent lookup, so it stands in the global namespace with
// QString and not in the unnamed one below. The quotes make an empty string or a trailing blank
// visible in a failure message.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {
// Gives nullptr both when the factory refuses the text and when it builds another type, so the
// result alone does not tell the two apart.
template <typename T> std::unique_ptr<T> Rebuild(const QString& text)
{
    QString copy = text;
    I_KVSerialize* object = nullptr;
    if (!C_KVSerialize::BuildOject(copy, &object))
        return nullptr;
    // Ownership is taken before the type check, so an object of the wrong type is freed on the
    // early return.
    std::unique_ptr<I_KVSerialize> owned(object);
    if (!dynamic_cast<T*>(object))
        return nullptr;
    return std::unique_ptr<T>(static_cast<T*>(owned.release()));
}

class RecordParts : public ::testing::Test
{
protected:
    void SetUp() override { RegisterDataTypes(); }
};

TEST_F(RecordParts, VersionInfoText)
{
    EXPECT_EQ(C_KVVersionInfo().Serialize(), "type=23|ver=1|#nbV=1|0|#sV=1|0|#vID=1|0|#;");
    C_KVVersionInfo negative(-1, 4096);
    EXPECT_EQ(negative.GetVersionID(), 0u);
    // The count is widened to 64 bits with its sign, so -1 is written as 2^64-1, whose 20 digits
    // give the length in front. Reading it back must yield -1 again.
    EXPECT_EQ(negative.Serialize(), "type=23|ver=1|#nbV=20|18446744073709551615|#sV=4|4096|#vID=1|0|#;");

    const struct {
        int32_t count;
        uint64_t size;
        uint64_t id;
    } cases[] = {
        { 0, 0, 0 },
        { -1, 1, 1 },
        { std::numeric_limits<int32_t>::min(), 0, std::numeric_limits<uint64_t>::max() },
        { std::numeric_limits<int32_t>::max(), std::numeric_limits<uint64_t>::max(), 9 },
    };
    for (const auto& c : cases) {
        C_KVVersionInfo version(c.count, c.size);
        version.SetVersionID(c.id);
        const auto back = Rebuild<C_KVVersionInfo>(version.Serialize());
        ASSERT_NE(back, nullptr) << c.count;
        EXPECT_EQ(back->GetNbVersions(), c.count);
        EXPECT_EQ(back->GetSizeVersions(), c.size);
        EXPECT_EQ(back->GetVersionID(), c.id);
        C_KVVersionInfo copy(version);
        EXPECT_EQ(copy.Serialize(), version.Serialize());
    }
}

TEST_F(RecordParts, DisplayInfoText)
{
    EXPECT_EQ(C_KVDisplayInfo().Serialize(), "");
    EXPECT_EQ(C_KVDisplayInfo("b.txt", KVICON_FILE).Serialize(), "type=22|ver=1|#caption=5|b.txt|#ico=1|3|#;");
    // An empty caption is left out altogether instead of being written with length 0.
    EXPECT_EQ(C_KVDisplayInfo("", KVICON_FOLDER).Serialize(), "type=22|ver=1|#ico=1|1|#;");

    // The caption holds the separator and the end mark; the length before the value keeps them
    // from being taken for syntax.
    const auto back = Rebuild<C_KVDisplayInfo>(C_KVDisplayInfo(QString::fromUtf8("é|#;"), KVICON_BOOKMARK).Serialize());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetCaption(), QString::fromUtf8("é|#;"));
    EXPECT_EQ(back->GetIcon(), KVICON_BOOKMARK);

    C_KVDisplayInfo assigned;
    assigned = C_KVDisplayInfo("c", KVICON_MAIL);
    EXPECT_EQ(assigned.GetCaption(), "c");
    EXPECT_EQ(assigned.GetIcon(), KVICON_MAIL);

    // Missing entries read as empty; only the own type at version 1 is read.
    C_KVDisplayInfo missing("old", KVICON_FILE);
    QString empty = "type=22|ver=1|#;";
    EXPECT_TRUE(missing.DeSerialize(empty));
    EXPECT_EQ(missing.GetCaption(), "");
    EXPECT_EQ(missing.GetIcon(), KVICON_NONE);
}

TEST_F(RecordParts, OnlyTheirOwnTypeAtVersionOneIsRead)
{
    const QString refused[] = {
        "type=22|ver=2|#caption=1|x|#ico=1|1|#;",
        "type=22|#caption=1|x|#ico=1|1|#;",
        "type=23|ver=1|#nbV=1|5|#;",
        "type=22",
        "",
    };
    for (const QString& text : refused) {
        // Known contents show that a refused text changes neither field.
        C_KVDisplayInfo display("kept", KVICON_FILE);
        QString copy = text;
        EXPECT_FALSE(display.DeSerialize(copy)) << text.toStdString();
        EXPECT_EQ(display.GetCaption(), "kept");
        EXPECT_EQ(display.GetIcon(), KVICON_FILE);
    }
    const QString refusedVersions[] = {
        "type=23|ver=0|#nbV=1|5|#;",
        "type=23|ver=2|#nbV=1|5|#;",
        "type=22|ver=1|#caption=1|x|#;",
        "type=23",
    };
    for (const QString& text : refusedVersions) {
        C_KVVersionInfo version(3, 4);
        QString copy = text;
        EXPECT_FALSE(version.DeSerialize(copy)) << text.toStdString();
        EXPECT_EQ(version.GetNbVersions(), 3);
        EXPECT_EQ(version.GetSizeVersions(), 4u);
    }
}

TEST_F(RecordParts, ChildInfoListForm)
{
    EXPECT_EQ(C_KVChildInfo().Serialize(), "type=203|0|0");
    EXPECT_EQ(C_KVChildInfo(3, 4096).Serialize(), "type=203|3|4096");

    // Two fields must follow the type, but they need not be numbers: "x" counts as 0 and the read
    // succeeds, while a lone 7 is refused. Fields past the second are ignored.
    const struct {
        QString text;
        bool ok;
        uint32_t count;
        uint64_t size;
    } cases[] = {
        { "type=203|0|0", true, 0, 0 },
        { "type=203|3|4096", true, 3, 4096 },
        { "type=203|x|5", true, 0, 5 },
        { "type=203|4294967295|18446744073709551615", true, std::numeric_limits<uint32_t>::max(),
            std::numeric_limits<uint64_t>::max() },
        { "type=203|1|2|extra", true, 1, 2 },
        { "type=203|7", false, 9, 9 },
        { "type=203", false, 9, 9 },
        { "type=18|1|2", false, 9, 9 },
        { "203|1|2", false, 9, 9 },
        { "", false, 9, 9 },
    };
    for (const auto& c : cases) {
        C_KVChildInfo info(9, 9);
        QString copy = c.text;
        EXPECT_EQ(info.DeSerialize(copy), c.ok) << c.text.toStdString();
        EXPECT_EQ(info.Count(), c.count) << c.text.toStdString();
        EXPECT_EQ(info.GetSize(), c.size) << c.text.toStdString();
    }

    // 2^40 does not fit in 32 bits; a size narrowed on the way would come back as 0.
    const auto back = Rebuild<C_KVChildInfo>(C_KVChildInfo(12, 1ull << 40).Serialize());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Count(), 12u);
    EXPECT_EQ(back->GetSize(), 1ull << 40);
    EXPECT_EQ(Rebuild<C_KVChildInfo>("type=203|7"), nullptr);
}
} // namespace
