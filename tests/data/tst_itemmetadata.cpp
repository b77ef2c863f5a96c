/*
 * Checks the one-line texts that describe an item's kind and attributes. What stands before the
 * first bar is the version: version 1 lists fields by position, version 2 holds entries of key,
 * length and value. C_KVDataUtils finds the type in such a text, C_KVItemMetaData builds one or
 * splits it up, and the record classes fill themselves from it. The first tests compare fixed
 * texts with exact results; the fuzz tests damage valid texts and check rules that must hold for
 * whatever comes out.
 */
#include "KVTestRecords.h"

#include "data/C_KVDataBookmarkInfo.h"
#include "data/C_KVDataContactsInfo.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataMailInfo.h"
#include "data/C_KVDataRemoteFileInfo.h"
#include "data/C_KVDataUtils.h"
#include "data/C_KVItemMetaData.h"
#include "data/C_KVVersionInfo.h"
#include "data/KVDataTypes.h"
#include "tests/support/KVReportCapture.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>

namespace {
// An entry reads #key=length|value|, where the length counts the characters of the value: 5 for
// 26180.
const QString kFileExample = "2|#type=1|0|#hidden=1|0|#system=1|0|#readonly=1|1|#permissions=5|26180|#;";

TEST(ItemMetaData, TypeOfATextTable)
{
    // -2 means no type. Version 1 takes the second field, which needs a closing bar, and reads a
    // word as 0; version 2 finds the type entry wherever it stands. An empty value is type 0 in
    // version 1 but no type in version 2. 4294967296 is 2^32, which cut to 32 bits would become 0,
    // the file type.
    const struct {
        QString meta;
        int type;
    } cases[] = {
        { "", -2 },
        { "abc", -2 },
        { "1|3", -2 },
        { "1|12|x|y|z|0|0|0", 12 },
        { kFileExample, 0 },
        { "2|#;", -2 },
        { "7|0|", -2 },
        { "3|#type=1|0|#;", -2 },
        { "1|x|", 0 },
        { "1||", 0 },
        { "1|-5|", -5 },
        { "01|5|", 5 },
        { "|1|2", -2 },
        { "2|#type=2|12|#;", 12 },
        { "2|#type=1|x|#;", 0 },
        { "2|#a=1|b|#;", -2 },
        { "2|#type=0||#;", -2 },
        { "2|#a=1|b|#type=2|10|#;", 10 },
        { "2|#type=1|3|#;\r\n", 3 },
        { "1|12\n", -2 },
        { "2|garbage", -2 },
        { "2|#type=1|1", 1 },
        // A type beyond 32 bits is no type of this system rather than a wrapped one.
        { "1|4294967296|", -2 },
        { "2|#type=10|4294967297|#;", -2 },
        { "1|18446744073709551614|", -2 },
        { "4294967298|#type=1|1|#;", -2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(C_KVDataUtils::MetaDataToType(c.meta), c.type) << c.meta.toStdString();

    EXPECT_EQ(C_KVDataUtils::TypeToMetaData(KVTYPE_FILE), "0");
    EXPECT_EQ(C_KVDataUtils::TypeToMetaData(KVTYPE_REMOTE_FILE), "12");
    EXPECT_EQ(C_KVDataUtils::TypeToMetaData(static_cast<e_KVType>(-2)), "-2");
}

TEST(ItemMetaData, WrittenAsVersionTwoWithTheTypeFirst)
{
    EXPECT_EQ(C_KVItemMetaData::Build(KVTYPE_FILE,
                  { { "hidden", "0" }, { "system", "0" }, { "readonly", "1" }, { "permissions", "26180" } }),
        kFileExample);
    EXPECT_EQ(C_KVItemMetaData::Build(KVTYPE_REMOTE_FILE, {}), "2|#type=2|12|#;");
    // Empty values are not written: a contact without telephone has no "phone" entry.
    EXPECT_EQ(C_KVItemMetaData::Build(KVTYPE_CONTACT, { { "alias", "Ann" }, { "phone", "" }, { "mail", "m1" } }),
        "2|#type=2|10|#alias=3|Ann|#mail=2|m1|#;");
    // The value holds the format's own separators and a line end. Its length, 5, carries the
    // reader past them, and because #; closes the text, stripping line ends from the tail does not
    // reach the value.
    const QString odd = QString::fromUtf8("é|#;\n");
    const QString text = C_KVItemMetaData::Build(KVTYPE_MAIL, { { "subject", odd } });
    EXPECT_EQ(C_KVDataUtils::MetaDataToType(text), KVTYPE_MAIL);
    EXPECT_EQ(C_KVItemMetaData(text).Value("subject"), odd);
}

TEST(ItemMetaData, VersionBeforeTheFirstBar)
{
    // A version needs at least one character before the bar, so |2|x has none, while abc|x has one
    // that reads as 0. 4294967298 is kept whole and does not wrap to 2.
    const struct {
        QString meta;
        bool has;
        long long version;
        QString text;
    } cases[] = {
        { "", false, 0, "" },
        { "abc", false, 0, "abc" },
        { "|2|x", false, 0, "|2|x" },
        { "2|", true, 2, "2|" },
        { "abc|x", true, 0, "abc|x" },
        { "12|x", true, 12, "12|x" },
        { "1|12|x\r\n\n", true, 1, "1|12|x" },
        { "4294967298|x", true, 4294967298LL, "4294967298|x" },
        { "\n", false, 0, "" },
    };
    for (const auto& c : cases) {
        const C_KVItemMetaData meta(c.meta);
        EXPECT_EQ(meta.HasVersion(), c.has) << c.meta.toStdString();
        EXPECT_EQ(meta.Version(), c.version) << c.meta.toStdString();
        EXPECT_EQ(meta.Text(), c.text) << c.meta.toStdString();
    }
}

TEST(ItemMetaData, PositionalAndKeyedReading)
{
    const QStringList fields = C_KVItemMetaData("1|12|x|y|z|0|0|0\n").Fields();
    ASSERT_EQ(fields.size(), 8);
    EXPECT_EQ(fields.at(1), "12");
    EXPECT_EQ(fields.at(4), "z");
    // In a positional text a doubled bar stands for one bar inside a field.
    EXPECT_EQ(C_KVItemMetaData("1|1|a||b|c").Fields(), QStringList({ "1", "1", "a|b", "c" }));

    // A repeated key appears in Entries each time it occurs, while Value gives the first.
    const C_KVItemMetaData keyed("2|#type=1|0|#hidden=1|1|#hidden=1|0|#odd=0||#;");
    const QList<C_KVItemMetaData::Entry> entries = keyed.Entries();
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries.at(0), C_KVItemMetaData::Entry("type", "0"));
    EXPECT_EQ(entries.at(1), C_KVItemMetaData::Entry("hidden", "1"));
    EXPECT_EQ(entries.at(2), C_KVItemMetaData::Entry("hidden", "0"));
    EXPECT_EQ(entries.at(3), C_KVItemMetaData::Entry("odd", ""));
    EXPECT_EQ(keyed.Value("hidden"), "1");
    // Value answers the same for a missing key as for an empty entry; Entries tells them apart.
    EXPECT_EQ(keyed.Value("missing"), "");
    // An entry cut off before any value is left out.
    EXPECT_EQ(C_KVItemMetaData("2|#type=1|0|#k=").Entries().size(), 1);

    // What a broken text held before its fault is still read.
    const C_KVItemMetaData broken("2|#type=2|12|#did=2|55|#digest=");
    EXPECT_EQ(broken.Type(), 12);
    EXPECT_EQ(broken.Value("did"), "55");
    EXPECT_TRUE(C_KVItemMetaData("1|12|x").Entries().isEmpty());
}

TEST(ItemMetaData, StoredMailNames)
{
    // With .eml removed, an ending of _# and eight characters gives the ID; they need not be hex
    // digits, as ABCDEFGH shows. Otherwise the subject is the last part of the path and the ID is
    // the whole path. Short_#1234567 has seven characters, so it falls under the second rule.
    const struct {
        QString stored;
        QString subject;
        QString id;
    } cases[] = {
        { "/Inbox/Hello_#0A1B2C3D.eml", "Hello", "0A1B2C3D" },
        { "Hello_#0A1B2C3D.eml", "Hello", "0A1B2C3D" },
        { "_#0A1B2C3D.eml", "", "0A1B2C3D" },
        { "/Inbox/a/b_#0A1B2C3D.eml", "b", "0A1B2C3D" },
        { "/Inbox/Hello.eml", "Hello", "/Inbox/Hello" },
        { "/x/Short_#1234567.eml", "Short_#1234567", "/x/Short_#1234567" },
        { "/a/b/Re: x_#ABCDEFGH", "Re: x", "ABCDEFGH" },
        { ".eml", "", "" },
        { "", "", "" },
    };
    for (const auto& c : cases) {
        // No case expects this value, so an output left unwritten fails the test, even for an
        // empty name.
        QString subject = "unset";
        QString id = "unset";
        C_KVItemMetaData::SplitStoredMailName(c.stored, subject, id);
        EXPECT_EQ(subject, c.subject) << c.stored.toStdString();
        EXPECT_EQ(id, c.id) << c.stored.toStdString();
    }
}

TEST(ItemMetaData, ErrorLinesGoToTheReportManager)
{
    C_KVReportCapture capture;
    C_KVItemMetaData::ReportError("C_KVDataFileInfo::RestoreFromMetaData() unknow metadata version 3|x");
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.at(0).text, "   -Error-C_KVDataFileInfo::RestoreFromMetaData() unknow metadata version 3|x");
    EXPECT_EQ(lines.at(0).level, KVREPORT_ERROR);
    EXPECT_EQ(lines.at(0).tag, 2048u);
}

TEST(ItemMetaData, RecordsAreRestoredFromTheirKindsText)
{
    C_KVDataFileInfo file;
    // Set beforehand, so the 0 in the text has to clear it.
    file.SetAttribute(KVATTRIBUTE_HIDDEN, true);
    // False is not a failure here: the attributes are read, as the next lines show, but a file
    // record still needs its source.
    EXPECT_FALSE(file.RestoreFromMetaData(kFileExample + "\r\n"));
    EXPECT_TRUE(file.GetAttribute(KVATTRIBUTE_READONLY));
    EXPECT_FALSE(file.GetAttribute(KVATTRIBUTE_HIDDEN));
    EXPECT_EQ(static_cast<int>(file.GetPermissions()), 26180);

    C_TestItemRecord item;
    EXPECT_TRUE(item.RestoreFromMetaData(C_KVItemMetaData::Build(C_TestItemRecord::kType, { { "subject", "s" } })));
    EXPECT_EQ(item.m_subject, "s");
    EXPECT_FALSE(item.RestoreFromMetaData(kFileExample));
}

// Texts in the shapes the kinds read, broken in every small way, must give the error values
// (no type, no version, no entries) and never crash.
class MetaDataFuzz : public ::testing::Test
{
protected:
    void SetUp() override { RegisterDataTypes(); }

    // Covers both versions and the kinds that read them. The empty text can only grow, which
    // builds broken texts from nothing.
    static QStringList Seeds()
    {
        return {
            kFileExample,
            "1|12|x|y|z|0|0|0",
            "1|1|sender|8",
            C_KVItemMetaData::Build(
                KVTYPE_REMOTE_FILE, { { "did", "55" }, { "digest", "SHA" }, { "crypto", "KV3DESCBC" } }),
            C_KVItemMetaData::Build(KVTYPE_MAIL,
                { { "mailer", "18446744073709551614" }, { "subject", QString::fromUtf8("Été") }, { "sender", "s" },
                    { "att", "1" } }),
            C_KVItemMetaData::Build(KVTYPE_CONTACT, { { "provider", "5" }, { "alias", "Ann" }, { "mail", "m1" } }),
            C_KVItemMetaData::Build(KVTYPE_BOOKMARK, { { "browser", "2" }, { "alias", "b" }, { "url", "http://u" } }),
            "",
        };
    }

    // Makes 1 to 4 random edits to its own copy of the text, drawing on an alphabet that includes
    // the format's digits and separators so that damage hits the syntax.
    static QString Mutate(QString text, std::mt19937& random)
    {
        static const QString alphabet = QString::fromUtf8("0129|#=;typeé\n\r-x");
        const int steps = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < steps; ++i) {
            // The position may equal the size, meaning the end. Inserting there is valid but
            // removing or replacing is not, hence the size checks in those cases.
            const int at = text.isEmpty() ? 0 : static_cast<int>(random() % static_cast<unsigned>(text.size() + 1));
            const QChar c = alphabet.at(static_cast<int>(random() % static_cast<unsigned>(alphabet.size())));
            switch (random() % 6) {
            case 0:
                text.insert(at, c);
                break;
            case 1:
                if (at < text.size())
                    text.remove(at, 1);
                break;
            case 2:
                if (at < text.size())
                    text[at] = c;
                break;
            case 3:
                text.truncate(at);
                break;
            case 4:
                // Repeats a piece of the text: at position 10, up to eight characters from
                // position 5 on are inserted again.
                text.insert(at, text.mid(at / 2, 1 + static_cast<int>(random() % 8)));
                break;
            default:
                // A length prefix that lies about its value.
                text.insert(at, QString::number(random() % 100000) + "|");
                break;
            }
        }
        return text;
    }

    // The type rule where it does not depend on the FLU reader.
    static bool TypeObeysTheRule(const QString& meta, int type)
    {
        QString text = meta;
        SupprEndL(text);
        const int first = text.indexOf('|');
        if (first < 0)
            return type == C_KVDataUtils::kNoType;
        const long long version = KVStrToInt(text.left(first));
        if (version == 1) {
            const int second = text.indexOf('|', first + 1);
            if (second < 0)
                return type == C_KVDataUtils::kNoType;
            const long long named = KVStrToInt(text.mid(first + 1, second - first - 1));
            // The number is read in 64 bits and has to fit an int: 4294967296 does not, so the
            // expected answer is no type instead of 0.
            const bool fits = named >= std::numeric_limits<int>::min() && named <= std::numeric_limits<int>::max();
            return type == (fits ? static_cast<int>(named) : C_KVDataUtils::kNoType);
        }
        if (version != 2)
            return type == C_KVDataUtils::kNoType;
        return true;
    }

    // The ASSERT macros need a void function and leave only this one, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop their own loop.
    static void Check(const QString& meta)
    {
        const int type = C_KVDataUtils::MetaDataToType(meta);
        ASSERT_TRUE(TypeObeysTheRule(meta, type)) << meta.toStdString() << " -> " << type;

        const C_KVItemMetaData data(meta);
        EXPECT_EQ(data.HasVersion(), data.Text().indexOf('|') > 0);
        EXPECT_FALSE(data.Text().endsWith('\n') || data.Text().endsWith('\r'));
        EXPECT_GE(data.Fields().size(), 1);
        for (const auto& entry : data.Entries())
            EXPECT_FALSE(entry.first.contains('='));
        data.Value("type");

        QString subject;
        QString id;
        C_KVItemMetaData::SplitStoredMailName(meta + ".eml", subject, id);
        // The added .eml comes off again, so the ID can be no longer than the text itself.
        EXPECT_LE(id.size(), meta.size());

        // Every kind reads what it can of any text; only its own kind of text makes a kind answer
        // that it needs nothing more of its source.
        C_KVDataFileInfo file;
        EXPECT_FALSE(file.RestoreFromMetaData(meta));
        C_KVDataFolderInfo folder;
        EXPECT_FALSE(folder.RestoreFromMetaData(meta));
        C_KVDataRemoteFileInfo remote;
        const bool remoteRead = remote.RestoreFromMetaData(meta);
        // A true answer requires the remote file type, but a text of that type may still be
        // answered with false.
        EXPECT_TRUE(!remoteRead || type == KVTYPE_REMOTE_FILE);
        C_KVDataMailInfo mail;
        const bool mailRead = mail.RestoreFromMetaData(meta);
        EXPECT_TRUE(!mailRead || data.HasVersion());
        C_KVDataContactsInfo contact;
        EXPECT_EQ(contact.RestoreFromMetaData(meta), data.HasVersion());
        C_KVDataBookmarkInfo bookmark;
        EXPECT_EQ(bookmark.RestoreFromMetaData(meta), data.HasVersion());
        C_TestItemRecord item;
        EXPECT_EQ(item.RestoreFromMetaData(meta), type == C_TestItemRecord::kType);

        // Any meta-data text travels unchanged inside a record text.
        C_KVDataFileInfo carrier("/a/b.txt", -1, "-");
        carrier.SetMetaData(meta);
        QString text = carrier.Serialize();
        C_KVDataFileInfo back;
        ASSERT_TRUE(back.DeSerialize(text));
        EXPECT_EQ(back.GetMetaData(), meta);

        // And the record of the kind the text names is rebuilt from a source carrying it.
        I_KVDataInfo* rebuilt = nullptr;
        // Null is an accepted outcome, as a damaged text may name no kind that can be built. A
        // record that does come back is owned here and must have the type the text names.
        C_KVDataUtils::BuildDataInfoFromMetaData(&carrier, &rebuilt);
        std::unique_ptr<I_KVDataInfo> owned(rebuilt);
        if (rebuilt) {
            EXPECT_EQ(static_cast<int>(rebuilt->GetType()), type);
        }
    }
};

TEST_F(MetaDataFuzz, EveryPrefixOfTheKindsTexts)
{
    for (const QString& seed : Seeds()) {
        // The bound is inclusive, so the empty text and the whole seed are both checked.
        for (int length = 0; length <= seed.size(); ++length)
            ASSERT_NO_FATAL_FAILURE(Check(seed.left(length)));
    }
}

TEST_F(MetaDataFuzz, RandomDamage)
{
    // The fixed seed repeats the same damage on each run, so the index printed on a failure leads
    // back to its text. The eight seed texts take turns, 312 or 313 rounds each.
    std::mt19937 random(20110901);
    const QStringList seeds = Seeds();
    for (int i = 0; i < 2500; ++i) {
        const QString meta = Mutate(seeds.at(i % seeds.size()), random);
        ASSERT_NO_FATAL_FAILURE(Check(meta)) << i;
    }
}

TEST_F(MetaDataFuzz, DamagedRecordTextsAreRefusedOrReadNeverCrash)
{
    C_KVDataFileInfo file("/Users/a/b.txt", -1, "-");
    file.SetMetaData(kFileExample);
    file.SetVersionInfo(new C_KVVersionInfo(2, 10));
    file.SetDateLastModif("2011-09-01 10:00:00");
    // Even rounds damage the file text and odd rounds the folder text; both record classes then
    // try to read each result.
    const QString seeds[] = { file.Serialize(), C_KVDataFolderInfo("/a/b/", 3, "x").Serialize() };
    std::mt19937 random(42);
    for (int i = 0; i < 2000; ++i) {
        const QString text = Mutate(seeds[i % 2], random);
        C_KVDataFileInfo asFile;
        // Each reader starts from a fresh copy, so what one does to the string cannot affect the
        // next.
        QString copy = text;
        if (asFile.DeSerialize(copy)) {
            // A damaged text may be accepted, but the record must stay consistent: its ID is the
            // path followed by the name.
            EXPECT_EQ(asFile.GetID(), asFile.GetAbsolutePath() + asFile.GetName());
            asFile.Serialize();
        }
        C_KVDataFolderInfo asFolder;
        copy = text;
        if (asFolder.DeSerialize(copy))
            asFolder.Serialize();
        I_KVSerialize* object = nullptr;
        copy = text;
        // Success has to come with an object, which is deleted here. After a refusal the pointer
        // is not looked at.
        if (C_KVSerialize::BuildOject(copy, &object)) {
            EXPECT_NE(object, nullptr);
            delete object;
        }
    }
}
} // namespace
