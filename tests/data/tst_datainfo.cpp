/*
 * Pins down the record classes: the exact text they write and read, and how ID, path, name, hash,
 * caption, vault and parent depend on each other. A file record derives its ID from path and name,
 * its hash from the date and a missing caption from the name, so the order of setter calls matters
 * in many tests. The test item kind, registered by the fixture, shows how a record without those
 * rules behaves. Later tests cover copies, building one record from another, and the old text
 * layout.
 */
#include "KVTestRecords.h"

#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDisplayInfo.h"
#include "data/C_KVVersionInfo.h"
#include "data/KVDataTypes.h"
#include "foundation/C_KVFLU.h"
#include "foundation/C_KVSerialize.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

namespace {
// Each field is a key, the length of its value and the value: #id=14 precedes the 14 characters of
// /Users/a/b.txt. Nested texts are counted the same way, so the 37 of #child covers everything
// from #name up to and including its own #; mark. Changing a value means changing its length and
// that of each text around it.
const QString kExample = "type=0|ver=1|#id=14|/Users/a/b.txt|#hash=19|2011-09-01 10:00:00|#path=9|/Users/a/|#size=1|5|"
                         "#date=19|2011-09-01 10:00:00|#att=1|3|#vault=6|100000|#app=1|-|#display=42|type=22|ver=1|"
                         "#caption=5|b.txt|#ico=1|3|#;|#child=37|#name=5|b.txt|#permissions=5|26180|#;|#;";

class DataInfo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The factory, BuildOject, can only make kinds that have a builder, so both the real kinds
        // and the test kind are registered before each test.
        RegisterDataTypes();
        C_KVSerialize::RegisterBuilder(C_TestItemRecord::kType, &BuildTestItemRecord);
    }
    void TearDown() override { C_KVSerialize::UnregisterBuilder(C_TestItemRecord::kType); }

    // Sets the values behind kExample. ID, hash and caption are not set here: they come from path
    // and name, from the date, and from the name.
    static std::unique_ptr<C_KVDataFileInfo> ExampleFile()
    {
        auto file = std::make_unique<C_KVDataFileInfo>();
        file->SetAbsolutePath("/Users/a/");
        file->SetName("b.txt");
        file->SetSize(5);
        file->SetDateLastModif("2011-09-01 10:00:00");
        file->SetAllAttributes(3);
        file->SetVaultID(100000);
        file->SetPermissions(QFile::Permissions(26180));
        return file;
    }
};

TEST_F(DataInfo, DisplayAndPermissionNumbersAreWrittenAsTheKeyedTextWritesThem)
{
    // The numbers are written in place; the text is the one the keyed-text writer gives.
    for (int32_t icon : { 0, 3, 12, 2147483647, -1, -2147483647 - 1 }) {
        // The icons differ in digits and sign because the length is written too: 12 gives
        // #ico=2|12| and -1 gives #ico=2|-1|. The smallest value takes 11 characters.
        const C_KVDisplayInfo display("b.txt", static_cast<e_KVDiplayIcon>(icon));
        C_KVFLU fields;
        fields.AddParam("caption", "b.txt");
        fields.AddParam("ico", QString::number(icon));
        EXPECT_EQ(display.Serialize(), C_KVSerialize::Serialize(KVTYPE_DISPLAY_INFO, 1) + fields.GetFLUString())
            << icon;
    }
    // Here -1 means that permissions are never set. Such a record writes 0 plus a
    // permissions_unknown mark, while permissions set to 0 are written without the mark, so a
    // reader can tell the two apart.
    for (int permissions : { -1, 0, 0400, 26180, 0x7777 }) {
        C_KVDataFileInfo file;
        file.SetName("b.txt");
        C_KVFLU fields;
        fields.AddParam("name", "b.txt");
        if (permissions >= 0) {
            file.SetPermissions(QFile::Permissions(permissions));
            fields.AddParam("permissions", QString::number(permissions));
        } else {
            fields.AddParam("permissions", "0");
            fields.AddParam("permissions_unknown", "1");
        }
        const QString child = fields.GetFLUString();
        // Looks for the whole nested text with its length and the closing mark right behind it, so
        // an extra or missing field in the child part fails too.
        EXPECT_TRUE(file.Serialize().contains("#child=" + QString::number(child.size()) + "|" + child + "|#;"))
            << permissions << " " << file.Serialize().toStdString();
    }
}

TEST_F(DataInfo, FreshRecordsHaveNoVaultAndReadBackSo)
{
    C_KVDataFileInfo file;
    C_TestItemRecord item;
    // The file kind and the item kind are checked through their common base, since these starting
    // values hold for both.
    for (C_KVDataInfo* record : { static_cast<C_KVDataInfo*>(&file), static_cast<C_KVDataInfo*>(&item) }) {
        EXPECT_EQ(record->GetSize(), 0u);
        EXPECT_EQ(record->GetAllAttributes(), 0u);
        EXPECT_EQ(record->GetVaultID(), -1);
        EXPECT_EQ(record->GetApplicationData(), "-");
        EXPECT_EQ(record->GetAbsolutePath(), "");
        EXPECT_EQ(record->GetMetaData(), "");
        EXPECT_EQ(record->GetBuiltFrom(), nullptr);
        EXPECT_EQ(record->GetVersionInfo(), nullptr);
        EXPECT_EQ(record->GetParent(), nullptr);
        EXPECT_EQ(record->GetDisplayInfo()->GetCaption(), "");

        const QString text = record->Serialize();
        // The vault is a signed 32-bit number but is written as an unsigned 64-bit one, so -1
        // becomes the largest value, with 20 digits.
        EXPECT_TRUE(text.contains("#vault=20|18446744073709551615|")) << text.toStdString();
        I_KVSerialize* object = nullptr;
        QString copy = text;
        ASSERT_TRUE(C_KVSerialize::BuildOject(copy, &object));
        std::unique_ptr<I_KVSerialize> owned(object);
        auto* back = dynamic_cast<C_KVDataInfo*>(object);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetVaultID(), -1);
        EXPECT_EQ(back->Serialize(), text);
    }
    EXPECT_EQ(item.GetDisplayInfo()->GetIcon(), KVICON_NONE);
    // An empty caption without icon has no text, so the record carries no entry for it.
    EXPECT_FALSE(item.Serialize().contains("#display="));
}

// Writing and reading are both held against one fixed text. A round trip alone would not notice a
// change that writer and reader make together, such as another field order.
TEST_F(DataInfo, ExampleRecordTextIsWrittenAndReadExactly)
{
    EXPECT_EQ(ExampleFile()->Serialize(), kExample);

    C_KVDataFileInfo back;
    QString text = kExample;
    ASSERT_TRUE(back.DeSerialize(text));
    EXPECT_EQ(back.GetID(), "/Users/a/b.txt");
    EXPECT_EQ(back.GetHashData(), "2011-09-01 10:00:00");
    EXPECT_EQ(back.GetDateLastModif(), "2011-09-01 10:00:00");
    EXPECT_EQ(back.GetSize(), 5u);
    EXPECT_EQ(back.GetAllAttributes(), 3u);
    EXPECT_EQ(back.GetVaultID(), 100000);
    EXPECT_EQ(back.GetName(), "b.txt");
    EXPECT_EQ(back.GetDisplayInfo()->GetCaption(), "b.txt");
    EXPECT_EQ(back.GetDisplayInfo()->GetIcon(), KVICON_FILE);
    EXPECT_EQ(static_cast<int>(back.GetPermissions()), 26180);
    EXPECT_EQ(back.Serialize(), kExample);
}

TEST_F(DataInfo, EveryFieldRoundTripsWithItsExtremes)
{
    // Contains the marks the format itself uses. A reader that searched for a bar or an end mark,
    // instead of counting by the written length, would cut this value short.
    const QString odd = QString::fromUtf8("é|#;=\n\r|| x#;");
    const struct {
        const char* what;
        QString path;
        QString name;
        uint64_t size;
        uint64_t attributes;
        int32_t vault;
        QString date;
        QString hash;
        QString app;
        QString meta;
        bool version;
        int32_t count;
        uint64_t versionSize;
        uint64_t versionID;
        QString caption;
        e_KVDiplayIcon icon;
    } cases[] = {
        { "zeros", "/", "a", 0, 0, 0, "", "", "", "", false, 0, 0, 0, "", KVICON_NONE },
        { "largest", "/p/", "n", std::numeric_limits<uint64_t>::max(), std::numeric_limits<uint64_t>::max(),
            std::numeric_limits<int32_t>::max(), "9999-12-31 23:59:59", "h", "app", "2|#type=1|0|#;", true,
            std::numeric_limits<int32_t>::max(), std::numeric_limits<uint64_t>::max(),
            std::numeric_limits<uint64_t>::max(), "c", KVICON_BOOKMARK },
        { "negative", "/p/q/", "n", 1, 1, std::numeric_limits<int32_t>::min(), "d", "other hash", "-", "m", true,
            std::numeric_limits<int32_t>::min(), 0, 0, "", static_cast<e_KVDiplayIcon>(-7) },
        { "no vault", "/x/", "y", 4096, 0x800000, -1, "2011-09-01 10:00:00", "2011-09-01 10:00:00", "-", "", true, -1,
            1, 1, "", KVICON_NONE },
        { "special characters", "/" + odd + "/", odd, 7, 0x20, 100013, odd, odd, odd, odd, false, 0, 0, 0, odd,
            KVICON_FOLDER },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        C_KVDataFileInfo file;
        file.SetAbsolutePath(c.path);
        file.SetName(c.name);
        file.SetSize(c.size);
        file.SetAllAttributes(c.attributes);
        file.SetVaultID(c.vault);
        file.SetDateLastModif(c.date);
        // Comes after the date, because setting the date of a file record also sets its hash and
        // would overwrite this one.
        file.SetHashData(c.hash);
        file.SetApplicationData(c.app);
        file.SetMetaData(c.meta);
        if (c.version) {
            auto* version = new C_KVVersionInfo(c.count, c.versionSize);
            version->SetVersionID(c.versionID);
            file.SetVersionInfo(version);
        }
        // Comes after the name, because SetName fills an empty caption. This puts the case's own
        // caption back, empty ones included.
        file.SetDisplayInfo(C_KVDisplayInfo(c.caption, c.icon));
        file.SetPermissions(QFile::Permissions(0777));

        const QString text = file.Serialize();
        C_KVDataFileInfo back;
        QString copy = text;
        ASSERT_TRUE(back.DeSerialize(copy));
        EXPECT_EQ(back.GetAbsolutePath(), file.GetAbsolutePath());
        EXPECT_EQ(back.GetName(), c.name);
        EXPECT_EQ(back.GetID(), file.GetAbsolutePath() + c.name);
        EXPECT_EQ(back.GetSize(), c.size);
        EXPECT_EQ(back.GetAllAttributes(), c.attributes);
        EXPECT_EQ(back.GetVaultID(), c.vault);
        EXPECT_EQ(back.GetDateLastModif(), c.date);
        EXPECT_EQ(back.GetHashData(), c.hash);
        EXPECT_EQ(back.GetApplicationData(), c.app);
        EXPECT_EQ(back.GetMetaData(), c.meta);
        // An assertion, not an expectation, as the version info is dereferenced next.
        ASSERT_EQ(back.GetVersionInfo() != nullptr, c.version);
        if (c.version) {
            EXPECT_EQ(back.GetVersionInfo()->GetNbVersions(), c.count);
            EXPECT_EQ(back.GetVersionInfo()->GetSizeVersions(), c.versionSize);
            EXPECT_EQ(back.GetVersionInfo()->GetVersionID(), c.versionID);
        }
        // A record whose caption was empty takes its name as caption when the name is read; an empty
        // display info is not written at all, so the kind's own icon stays.
        EXPECT_EQ(back.GetDisplayInfo()->GetCaption(), c.caption.isEmpty() ? c.name : c.caption);
        // In "zeros" caption and icon are both empty, nothing is written and the file icon stays.
        // In "negative" the caption is empty too, but the icon -7 makes the display info worth
        // writing, so -7 comes back with the name as caption.
        EXPECT_EQ(
            back.GetDisplayInfo()->GetIcon(), c.caption.isEmpty() && c.icon == KVICON_NONE ? KVICON_FILE : c.icon);
        EXPECT_EQ(static_cast<int>(back.GetPermissions()), 0777);
    }
}

TEST_F(DataInfo, UnsignedTextsBeyondTheSignedRangeStillRead)
{
    C_KVDataFileInfo file;
    QString text = "type=0|ver=1|#size=20|18446744073709551615|#att=20|18446744073709551614|"
                   "#vault=20|18446744071562067968|#child=12|#name=1|n|#;|#;";
    ASSERT_TRUE(file.DeSerialize(text));
    EXPECT_EQ(file.GetSize(), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(file.GetAllAttributes(), std::numeric_limits<uint64_t>::max() - 1);
    // The written number is 2^64 minus 2^31, which is the smallest 32-bit value widened with its
    // sign. Cutting it back to 32 bits restores it.
    EXPECT_EQ(file.GetVaultID(), std::numeric_limits<int32_t>::min());
}

TEST_F(DataInfo, TextsOfAnotherTypeOrVersionAreRefused)
{
    // Covers a wrong version, two wrong types, a text that stops after the type, an empty one,
    // fields without a header, and a header in the wrong order.
    const QString refused[] = {
        QString(kExample).replace("ver=1|", "ver=2|"),
        QString(kExample).replace("type=0|", "type=2|"),
        QString(kExample).replace("type=0|", "type=12|"),
        "type=0",
        "",
        "#id=1|a|#;",
        "ver=1|type=0|#;",
    };
    for (const QString& text : refused) {
        C_KVDataFileInfo file;
        QString copy = text;
        EXPECT_FALSE(file.DeSerialize(copy)) << text.toStdString();
        // A refused text must leave the record as it was; for a fresh one that means no ID and no
        // vault.
        EXPECT_EQ(file.GetID(), "") << text.toStdString();
        EXPECT_EQ(file.GetVaultID(), -1) << text.toStdString();
    }
    C_TestItemRecord item;
    QString text = kExample;
    // The text is valid, but only for the file kind, whose type number the item kind does not
    // accept.
    EXPECT_FALSE(item.DeSerialize(text));
}

TEST_F(DataInfo, OldLayoutIsLeftToTheKind)
{
    C_KVDataFileInfo file;
    QString text = "type=0|/Docs/a.txt|a.txt|12|3|2011-05-02 10:00:00|x|100001|app|x|x|meta";
    // The old layout has neither keys nor lengths; values count by position. After the type, the
    // first gives the ID and the fourth, 3, the attributes.
    ASSERT_TRUE(file.DeSerialize(text));
    EXPECT_EQ(file.GetID(), "/Docs/a.txt");
    EXPECT_EQ(file.GetAllAttributes(), 3u);

    // A text that is not of the current layout reaches no kind at version 0 either.
    C_TestItemRecord item;
    QString other = "type=250|ver=0|#subject=1|s|#;";
    EXPECT_FALSE(item.DeSerialize(other));
}

TEST_F(DataInfo, NamedRecordsRebuildTheirIDOthersKeepTheStoredOne)
{
    QString fileText = QString(kExample).replace("#id=14|/Users/a/b.txt|", "#id=5|other|");
    C_KVDataFileInfo file;
    ASSERT_TRUE(file.DeSerialize(fileText));
    // The stored ID "other" is dropped, because a file record puts its ID together from path and
    // name.
    EXPECT_EQ(file.GetID(), "/Users/a/b.txt");

    C_TestItemRecord item;
    item.SetID("stored");
    item.m_subject = "s";
    QString itemText = item.Serialize();
    C_TestItemRecord back;
    ASSERT_TRUE(back.DeSerialize(itemText));
    // The item kind has no name to build an ID from, so the stored text is the only source and has
    // to survive.
    EXPECT_EQ(back.GetID(), "stored");

    // An ID generated on first read is written like a stored one.
    C_TestItemRecord generated;
    generated.m_subject = "x";
    EXPECT_TRUE(generated.Serialize().contains("#id=5|gen:x|"));
}

TEST_F(DataInfo, HashIsReadAfterTheDate)
{
    // In the text the hash stands before the date. Since setting the date also sets the hash, a
    // reader that applied the fields in the order of the text would end with the date here instead
    // of h1.
    QString text = QString(kExample).replace("#hash=19|2011-09-01 10:00:00|", "#hash=2|h1|");
    C_KVDataFileInfo file;
    ASSERT_TRUE(file.DeSerialize(text));
    EXPECT_EQ(file.GetHashData(), "h1");
    EXPECT_EQ(file.GetDateLastModif(), "2011-09-01 10:00:00");
}

TEST_F(DataInfo, AbsolutePathRulesDifferForNamedRecords)
{
    // Both kinds add a missing slash at the end. Only the unnamed kind folds repeated slashes:
    // "////a" becomes "/a/" there but "////a/" in a file record.
    const struct {
        QString path;
        QString unnamed;
        QString named;
    } cases[] = {
        { "a//b", "a/b/", "a//b/" },
        { "///", "/", "///" },
        { "/x", "/x/", "/x/" },
        { "/x/", "/x/", "/x/" },
        { "////a", "/a/", "////a/" },
    };
    for (const auto& c : cases) {
        C_TestItemRecord item;
        item.SetAbsolutePath(c.path);
        EXPECT_EQ(item.GetAbsolutePath(), c.unnamed) << c.path.toStdString();

        C_KVDataFileInfo file;
        file.SetName("n");
        file.SetAbsolutePath(c.path);
        EXPECT_EQ(file.GetAbsolutePath(), c.named) << c.path.toStdString();
        EXPECT_EQ(file.GetID(), c.named + "n") << c.path.toStdString();
    }

    C_TestItemRecord item;
    item.SetAbsolutePath("/kept/");
    // An empty path is ignored; it does not clear the path set before.
    item.SetAbsolutePath("");
    EXPECT_EQ(item.GetAbsolutePath(), "/kept/");

    C_KVDataFileInfo file;
    file.SetAbsolutePath("/kept/");
    file.SetName("n");
    file.SetID("changed");
    // The empty path leaves the path alone but still rebuilds the ID, so "changed" gives way to
    // path plus name.
    file.SetAbsolutePath("");
    EXPECT_EQ(file.GetAbsolutePath(), "/kept/");
    EXPECT_EQ(file.GetID(), "/kept/n");
}

TEST_F(DataInfo, AbsoluteNameSplitsIntoPathAndName)
{
    // A slash at the end is dropped before the split, so "/x/y/" and "/x/y" give the same record.
    // A bare name gets the path "/", while "/" and the empty text leave everything empty. Unlike
    // SetAbsolutePath on a file record, this route folds "//".
    const struct {
        QString full;
        QString path;
        QString name;
        QString id;
    } cases[] = {
        { "b.txt", "/", "b.txt", "/b.txt" },
        { "/x/y/", "/x/", "y", "/x/y" },
        { "/x/y", "/x/", "y", "/x/y" },
        { "/a//b/c", "/a/b/", "c", "/a/b/c" },
        { "/", "", "", "" },
        { "", "", "", "" },
    };
    for (const auto& c : cases) {
        C_KVDataFileInfo file(c.full, -1, "-");
        EXPECT_EQ(file.GetAbsolutePath(), c.path) << c.full.toStdString();
        EXPECT_EQ(file.GetName(), c.name) << c.full.toStdString();
        EXPECT_EQ(file.GetID(), c.id) << c.full.toStdString();
        EXPECT_EQ(file.GetAbsoluteName(), c.path + c.name) << c.full.toStdString();
    }

    // The name becomes the caption only while there is none.
    C_KVDataFileInfo file;
    file.SetDisplayInfo(C_KVDisplayInfo("shown", KVICON_FILE));
    file.SetName("n");
    EXPECT_EQ(file.GetDisplayInfo()->GetCaption(), "shown");
}

TEST_F(DataInfo, ParentIsMadeOnceFromThePathAndFollowsTheVault)
{
    C_KVDataFileInfo none;
    EXPECT_EQ(none.GetParent(), nullptr);

    C_KVDataFileInfo file("/a/b/c.txt", -1, "-");
    file.SetVaultID(100001);
    C_KVDataFolderInfo* parent = file.GetParent();
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->GetName(), "b");
    EXPECT_EQ(parent->GetAbsolutePath(), "/a/");
    EXPECT_EQ(parent->GetAbsoluteName(), "/a/b/");
    EXPECT_EQ(parent->GetVaultID(), 100001);
    EXPECT_EQ(parent->GetApplicationData(), "-");
    EXPECT_EQ(parent->GetDisplayInfo()->GetIcon(), KVICON_FOLDER);
    // The parent is made on the first read and then kept, so callers may hold the pointer while
    // path and parent stay the same.
    EXPECT_EQ(file.GetParent(), parent);

    C_KVDataFolderInfo* grandParent = parent->GetParent();
    ASSERT_NE(grandParent, nullptr);
    // The chain for /a/b/c.txt runs through /a/b/ and /a/ to "/", and the root has no parent.
    ASSERT_NE(grandParent->GetParent(), nullptr);
    EXPECT_EQ(grandParent->GetParent()->GetAbsoluteName(), "/");
    EXPECT_EQ(grandParent->GetParent()->GetParent(), nullptr);

    // A new vault is passed on to parents that already exist, up to the root. Otherwise kept
    // parents would go on naming the old vault.
    file.SetVaultID(7);
    EXPECT_EQ(parent->GetVaultID(), 7);
    EXPECT_EQ(grandParent->GetVaultID(), 7);
    EXPECT_EQ(grandParent->GetParent()->GetVaultID(), 7);

    // Handing a record the parent it already has must not free it; the next line would then
    // compare with a dead pointer.
    file.SetParent(file.GetParent());
    EXPECT_EQ(file.GetParent(), parent);
    file.SetParent(new C_KVDataFolderInfo("/elsewhere/", 3, "app"));
    EXPECT_EQ(file.GetParent()->GetAbsoluteName(), "/elsewhere/");
    file.SetParent(nullptr);
    // Made again from the path on the next read.
    ASSERT_NE(file.GetParent(), nullptr);
    EXPECT_EQ(file.GetParent()->GetAbsoluteName(), "/a/b/");
}

TEST_F(DataInfo, ParentFollowsANewPath)
{
    C_KVDataFileInfo file("/a/b/c.txt", 7, "-");
    C_KVDataFolderInfo folder("/a/b/", 7, "-");
    C_TestItemRecord item;
    item.SetAbsolutePath("/a/b/");
    item.SetVaultID(7);
    struct Case {
        const char* how;
        std::function<void()> move;
        const C_KVDataInfo* record;
        const char* parentName;
    };
    // Each case moves a record in another way, because every setter that changes the path has to
    // drop the parent made from the old one.
    const Case cases[] = {
        { "named path", [&] { file.SetAbsolutePath("/x/y/"); }, &file, "/x/y/" },
        { "named absolute name", [&] { file.SetAbsoluteName("/p/q/c.txt"); }, &file, "/p/q/" },
        { "folder path", [&] { folder.SetAbsolutePath("/m/"); }, &folder, "/m/" },
        { "common path", [&] { item.SetAbsolutePath("/z//w"); }, &item, "/z/w/" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Reading the parent before the move makes the record keep one. Without this read, the
        // parent would first be made after the move, and a stale one could not be noticed.
        ASSERT_NE(c.record->GetParent(), nullptr);
        ASSERT_EQ(c.record->GetParent()->GetAbsoluteName(), c.record->GetAbsolutePath()) << "made before the move";
        c.move();
        ASSERT_NE(c.record->GetParent(), nullptr);
        EXPECT_EQ(c.record->GetParent()->GetAbsoluteName(), c.parentName);
        // The parent made after the move takes the vault of its record, just like the first one.
        EXPECT_EQ(c.record->GetParent()->GetVaultID(), 7);
    }
    // An empty text changes nothing, the parent included.
    C_KVDataFolderInfo* parent = item.GetParent();
    item.SetAbsolutePath(QString());
    EXPECT_EQ(item.GetParent(), parent);
    // A copy of a moved record takes the parent of its new place.
    file.SetAbsolutePath("/r/");
    // The copy reads its parent from the path it took over, so /a/b/ or /x/y/ must not reappear
    // here.
    C_KVDataFileInfo copy(file);
    EXPECT_EQ(copy.GetParent()->GetAbsoluteName(), "/r/");
}

TEST_F(DataInfo, ParentChainsEndAtTheRootForOddPaths)
{
    const QString paths[] = { "//", "a\\b/", "////x", "a/", "x//y//", QString(300, '/'), "/é/ü//", "\\" };
    for (const QString& path : paths) {
        C_KVDataFileInfo file;
        // A file record keeps repeated slashes, so these paths reach the making of parents
        // unfolded.
        file.SetAbsolutePath(path);
        file.SetName("n");
        int depth = 0;
        // The limit turns a chain that never reaches the root into a failure instead of an endless
        // loop. It grows with the path, since 300 slashes may take many steps.
        for (const C_KVDataInfo* record = &file; record; record = record->GetParent())
            ASSERT_LE(++depth, path.size() + 4) << path.toStdString();
        C_KVDataFileInfo copy(file);
        EXPECT_NE(copy.GetParent(), nullptr) << path.toStdString();
    }
}

TEST_F(DataInfo, SameIDComparesVaultIDAndVersion)
{
    // A negative versionID makes a record without version info, which is not the same as one with
    // version 0.
    const auto make = [](int32_t vault, const QString& id, int versionID) {
        auto record = std::make_unique<C_TestItemRecord>();
        record->SetVaultID(vault);
        record->SetID(id);
        if (versionID >= 0) {
            auto* version = new C_KVVersionInfo(1, 10);
            version->SetVersionID(static_cast<uint64_t>(versionID));
            record->SetVersionInfo(version);
        }
        return record;
    };
    const struct {
        int32_t vaultA;
        QString idA;
        int versionA;
        int32_t vaultB;
        QString idB;
        int versionB;
        bool same;
    } cases[] = {
        { 1, "a", -1, 1, "a", -1, true },
        { 1, "a", 5, 1, "a", -1, true },
        { 1, "a", -1, 1, "a", 5, true },
        { 1, "a", 5, 1, "a", 5, true },
        { 1, "a", 5, 1, "a", 6, false },
        { 1, "a", -1, 2, "a", -1, false },
        { 1, "a", -1, 1, "A", -1, false },
    };
    for (const auto& c : cases) {
        const auto a = make(c.vaultA, c.idA, c.versionA);
        const auto b = make(c.vaultB, c.idB, c.versionB);
        EXPECT_EQ(a->IsSameID(b.get()), c.same) << c.idA.toStdString() << c.versionA << c.versionB;
    }
    EXPECT_FALSE(make(1, "a", -1)->IsSameID(nullptr));
}

TEST_F(DataInfo, SameDataComparesTheHashOnly)
{
    C_KVDataFileInfo a("/a.txt", -1, "-");
    C_KVDataFileInfo b("/b.txt", -1, "-");
    a.SetDateLastModif("2011-01-01 00:00:00");
    b.SetDateLastModif("2011-01-01 00:00:00");
    a.SetSize(1);
    b.SetSize(2);
    // The sizes differ, yet the data counts as the same, because equal dates gave both records
    // equal hashes.
    EXPECT_TRUE(a.IsSameData(&b));
    b.SetDateLastModif("2011-01-01 00:00:01");
    EXPECT_FALSE(a.IsSameData(&b));
    b.SetHashData("2011-01-01 00:00:00");
    EXPECT_TRUE(a.IsSameData(&b));
    // One blank at the end is enough to differ: hashes are compared as plain text, not as dates.
    b.SetHashData("2011-01-01 00:00:00 ");
    EXPECT_FALSE(a.IsSameData(&b));
    EXPECT_FALSE(a.IsSameData(nullptr));

    // Unnamed records keep the hash apart from the date.
    C_TestItemRecord item;
    item.SetDateLastModif("d");
    EXPECT_EQ(item.GetHashData(), "");
}

TEST_F(DataInfo, ClonesAreDeepCopies)
{
    C_TestItemRecord from;
    from.m_subject = "earlier";
    auto source = std::make_unique<C_KVDataFileInfo>();
    // Comes first because it takes over the source's common fields, which the setters below then
    // replace. It answers false as the source carries no meta data to restore from, but the
    // built-from record is kept all the same.
    ASSERT_FALSE(source->BuildFrom(&from, -1));
    source->SetAbsoluteName("/Users/a/b.txt");
    source->SetSize(5);
    source->SetDateLastModif("2011-09-01 10:00:00");
    source->SetVaultID(100000);
    source->SetMetaData("m");
    source->SetVersionInfo(new C_KVVersionInfo(2, 40));
    source->SetPermissions(QFile::Permissions(26180));

    std::unique_ptr<I_KVDataInfo> clone(source->Clone());
    auto* copy = dynamic_cast<C_KVDataFileInfo*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Serialize(), source->Serialize());
    EXPECT_EQ(copy->GetPermissions(), source->GetPermissions());
    ASSERT_NE(copy->GetVersionInfo(), nullptr);
    // Different pointers matter here: two records sharing one version object would both claim it,
    // and a change through one would show in the other.
    EXPECT_NE(copy->GetVersionInfo(), source->GetVersionInfo());
    EXPECT_EQ(copy->GetVersionInfo()->GetNbVersions(), 2);
    ASSERT_NE(copy->GetParent(), nullptr);
    EXPECT_NE(copy->GetParent(), source->GetParent());
    EXPECT_EQ(copy->GetParent()->GetAbsoluteName(), "/Users/a/");
    ASSERT_NE(copy->GetBuiltFrom(), nullptr);
    EXPECT_NE(copy->GetBuiltFrom(), source->GetBuiltFrom());
    EXPECT_EQ(copy->GetBuiltFrom()->Serialize(), source->GetBuiltFrom()->Serialize());

    // Changes the source after cloning; the clone must go on showing 2 versions and the caption
    // b.txt.
    source->GetVersionInfo()->SetNbVersions(9);
    source->GetDisplayInfo()->SetCaption("changed");
    EXPECT_EQ(copy->GetVersionInfo()->GetNbVersions(), 2);
    EXPECT_EQ(copy->GetDisplayInfo()->GetCaption(), "b.txt");

    // A copy takes its path through the common rule, which folds "//".
    C_KVDataFileInfo doubled;
    doubled.SetAbsolutePath("/a//b");
    // SetName keeps the doubled slash in the path, so the folding seen below is the work of the
    // copy.
    doubled.SetName("n");
    C_KVDataFileInfo folded(doubled);
    EXPECT_EQ(folded.GetAbsolutePath(), "/a/b/");
    EXPECT_EQ(folded.GetID(), "/a/b/n");
}

TEST_F(DataInfo, BuildFromTakesTheCommonPartAndTheSourceMetaData)
{
    auto file = ExampleFile();
    file->SetAttribute(KVATTRIBUTE_READONLY, true);
    file->SetApplicationData("local");
    file->SetVersionInfo(new C_KVVersionInfo(3, 300));

    C_TestItemRecord item;
    // A null source answers false and changes nothing, so the vault 5 passed along with it is not
    // taken either.
    EXPECT_FALSE(item.BuildFrom(nullptr, 5));
    EXPECT_EQ(item.GetBuiltFrom(), nullptr);
    EXPECT_EQ(item.GetVaultID(), -1);

    // The file's meta data names a file, so the item kind restores nothing from it.
    EXPECT_FALSE(item.BuildFrom(file.get(), 10000));
    // The answer false speaks only about the kind's own meta data. The common part, from path to
    // display info, is taken over regardless.
    EXPECT_EQ(item.GetAbsolutePath(), "/Users/a/");
    EXPECT_EQ(item.GetSize(), 5u);
    EXPECT_EQ(item.GetDateLastModif(), "2011-09-01 10:00:00");
    EXPECT_EQ(item.GetAllAttributes(), 3u | KVATTRIBUTE_READONLY);
    // The source carries no meta data of its own, so the item receives the text that describes the
    // source.
    EXPECT_EQ(item.GetMetaData(), file->BuildMetaData());
    EXPECT_EQ(
        item.GetMetaData(), "2|#type=1|0|#hidden=1|0|#system=1|0|#readonly=1|1|#permissions=5|26180|#size=1|5|#;");
    EXPECT_EQ(item.GetApplicationData(), "local");
    EXPECT_EQ(item.GetHashData(), "2011-09-01 10:00:00");
    // The vault given to the call replaces the source's 100000, and the parent below follows it.
    EXPECT_EQ(item.GetVaultID(), 10000);
    EXPECT_EQ(item.GetID(), "/Users/a/b.txt");
    ASSERT_NE(item.GetParent(), nullptr);
    EXPECT_EQ(item.GetParent()->GetAbsoluteName(), "/Users/a/");
    EXPECT_EQ(item.GetParent()->GetVaultID(), 10000);
    ASSERT_NE(item.GetVersionInfo(), nullptr);
    EXPECT_EQ(item.GetVersionInfo()->GetSizeVersions(), 300u);
    EXPECT_EQ(item.GetDisplayInfo()->GetCaption(), "b.txt");
    EXPECT_EQ(item.GetDisplayInfo()->GetIcon(), KVICON_FILE);
    ASSERT_NE(item.GetBuiltFrom(), nullptr);
    // The built-from record describes the source as it was, including its old vault, although the
    // new record now has another.
    EXPECT_EQ(item.GetBuiltFrom()->Serialize(), file->Serialize());

    // Restoring reads the meta data the source carries, not the one that would describe it.
    C_TestItemRecord mail;
    mail.m_subject = "Hello";
    C_TestItemRecord copied;
    EXPECT_FALSE(copied.BuildFrom(&mail, -1));
    // The mail can describe its subject but was never given that description as meta data, so
    // there is nothing to restore.
    EXPECT_EQ(copied.m_subject, "");

    // Without a vault the source's is kept; an item's own meta data tells its kind all it needs.
    C_KVDataFileInfo stored("/store/Hello.eml", -1, "-");
    stored.SetVaultID(10000);
    // The item's description is placed on a file record, as if the item had been stored as a file;
    // building an item from that file brings the subject back.
    stored.SetMetaData(mail.BuildMetaData());
    C_TestItemRecord rebuilt;
    EXPECT_TRUE(rebuilt.BuildFrom(&stored, -1));
    EXPECT_EQ(rebuilt.m_subject, "Hello");
    EXPECT_EQ(rebuilt.GetVaultID(), 10000);
    EXPECT_EQ(rebuilt.GetID(), "/store/Hello.eml");

    // A file built from the item record restores its flags from the meta data it carries.
    C_KVDataFileInfo remote("/store/b.txt", -1, "-");
    remote.SetMetaData("2|#type=1|0|#hidden=1|1|#readonly=1|0|#permissions=3|420|#;");
    C_KVDataFileInfo local;
    EXPECT_TRUE(local.BuildFrom(&remote, 100000));
    EXPECT_EQ(local.GetName(), "b.txt");
    // Both flags come from the meta data, as the source record itself has neither attribute set.
    EXPECT_TRUE(local.GetAttribute(KVATTRIBUTE_HIDDEN));
    EXPECT_FALSE(local.GetAttribute(KVATTRIBUTE_READONLY));
    EXPECT_EQ(static_cast<int>(local.GetPermissions()), 420);
}

TEST_F(DataInfo, EachBuildReplacesTheBuiltFromRecordWhichKeepsItsOwn)
{
    C_TestItemRecord first;
    first.m_subject = "1";
    C_TestItemRecord second;
    second.BuildFrom(&first, 1);
    C_TestItemRecord third;
    third.BuildFrom(&second, 2);
    ASSERT_NE(third.GetBuiltFrom(), nullptr);
    ASSERT_NE(third.GetBuiltFrom()->GetBuiltFrom(), nullptr);
    // Following the chain from third leads to second and then to first, whose ID was generated
    // from its subject "1".
    EXPECT_EQ(third.GetBuiltFrom()->GetBuiltFrom()->GetID(), "gen:1");

    third.BuildFrom(&first, 3);
    // The source of this build was itself built from nothing, so the chain becomes shorter instead
    // of growing with each build.
    EXPECT_EQ(third.GetBuiltFrom()->GetBuiltFrom(), nullptr);
}

TEST_F(DataInfo, LegacyDirectoryRecordsBecomeFolders)
{
    C_KVDataFileInfo file("/Docs/Work", -1, "-");
    file.SetVaultID(100001);
    file.SetApplicationData("app");
    file.SetAllAttributes(0x3);
    // Without the directory bit the record is an ordinary file, and no folder is made.
    EXPECT_EQ(file.ToFolder_OldCompatibility(), nullptr);

    file.SetAttribute(KVATTRIBUTE_LEGACY_DIRECTORY, true);
    std::unique_ptr<C_KVDataFolderInfo> folder(file.ToFolder_OldCompatibility());
    ASSERT_NE(folder, nullptr);
    // The last part of the file's name becomes the folder's name, and the absolute name gains the
    // slash that marks a folder.
    EXPECT_EQ(folder->GetAbsoluteName(), "/Docs/Work/");
    EXPECT_EQ(folder->GetName(), "Work");
    EXPECT_EQ(folder->GetVaultID(), 100001);
    EXPECT_EQ(folder->GetApplicationData(), "app");
    // The directory bit is 0x20 and is carried over with the others: 0x3 with 0x20 gives 0x23.
    EXPECT_EQ(folder->GetAllAttributes(), 0x23u);

    // Through the factory, as an old text of a file record with the directory bit.
    QString legacy = "type=0|/Docs/Work|Work|0|32|2011-05-02 10:00:00|x|100001|app|x|x|m";
    I_KVSerialize* object = nullptr;
    // The attribute value 32 in this text is 0x20, so the factory gives back a folder although the
    // text says type=0. A caller must therefore ask the object for its type and not rely on the
    // text.
    ASSERT_TRUE(C_KVSerialize::BuildOject(legacy, &object));
    std::unique_ptr<I_KVSerialize> owned(object);
    ASSERT_EQ(object->GetType(), KVTYPE_FOLDER);
    EXPECT_EQ(static_cast<C_KVDataFolderInfo*>(object)->GetAbsoluteName(), "/Docs/Work/");

    QString plain = "type=0|/Docs/a.txt|a.txt|0|1|2011-05-02 10:00:00|x|100001|app|x|x|m";
    ASSERT_TRUE(C_KVSerialize::BuildOject(plain, &object));
    // The factory has already written the new record to object; this frees the folder from the
    // first text and takes over the new one.
    owned.reset(object);
    EXPECT_EQ(object->GetType(), KVTYPE_FILE);
}

TEST_F(DataInfo, NestedTextsOfTheWrongTypeAreIgnored)
{
    C_KVDataFileInfo file;
    file.SetDisplayInfo(C_KVDisplayInfo("old", KVICON_FILE));
    const QString display = C_KVDisplayInfo("new", KVICON_MAIL).Serialize();
    const QString version = C_KVVersionInfo(1, 2).Serialize();
    C_KVFLU fields;
    // The two nested texts are put under each other's key. Each is well formed but has the wrong
    // type for its place, so it is skipped while the rest of the record is read.
    fields.AddParam("version", display);
    fields.AddParam("display", version);
    fields.AddParam("child", "#name=1|n|#;");
    QString text = "type=0|ver=1|" + fields.GetFLUString();
    ASSERT_TRUE(file.DeSerialize(text));
    EXPECT_EQ(file.GetVersionInfo(), nullptr);
    EXPECT_EQ(file.GetDisplayInfo()->GetCaption(), "old");

    // A good version text replaces the one the record had; none removes it.
    file.SetVersionInfo(new C_KVVersionInfo(5, 5));
    C_KVFLU good;
    good.AddParam("version", version);
    good.AddParam("display", display);
    QString goodText = "type=0|ver=1|" + good.GetFLUString();
    ASSERT_TRUE(file.DeSerialize(goodText));
    ASSERT_NE(file.GetVersionInfo(), nullptr);
    EXPECT_EQ(file.GetVersionInfo()->GetNbVersions(), 1);
    EXPECT_EQ(file.GetDisplayInfo()->GetCaption(), "new");
    QString none = "type=0|ver=1|#child=12|#name=1|n|#;|#;";
    ASSERT_TRUE(file.DeSerialize(none));
    // A text without a version entry removes the version info the record had, so a record that is
    // read again keeps no old version.
    EXPECT_EQ(file.GetVersionInfo(), nullptr);
}

TEST_F(DataInfo, FolderRecords)
{
    C_KVDataFolderInfo root("/", 100000, "-");
    EXPECT_EQ(root.GetAbsoluteName(), "/");
    // The root is a special case: its absolute name is "/", but ID and path are empty, which is
    // also why it has no parent.
    EXPECT_EQ(root.GetID(), "");
    EXPECT_EQ(root.GetAbsolutePath(), "");
    EXPECT_EQ(root.GetParent(), nullptr);
    EXPECT_TRUE(root.GetCapability(KVDATACAP_PATH));
    EXPECT_TRUE(root.GetCapability(KVDATACAP_FILE));
    EXPECT_FALSE(root.GetCapability(KVDATACAP_REMOTE));
    EXPECT_EQ(root.BuildMetaData(), "");

    C_KVDataFolderInfo folder("/Root/Docs/Work", 10000, "app");
    folder.SetSpecialFolder(static_cast<e_KVSpecialFolder>(11));
    folder.SetOrigin("/old");
    folder.SetServerDirectoryID("55");
    // Origin and server directory ID are part of the text, so a folder rebuilt by the factory has
    // them.
    QString text = folder.Serialize();
    I_KVSerialize* object = nullptr;
    ASSERT_TRUE(C_KVSerialize::BuildOject(text, &object));
    std::unique_ptr<I_KVSerialize> owned(object);
    auto* back = dynamic_cast<C_KVDataFolderInfo*>(object);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetAbsoluteName(), "/Root/Docs/Work/");
    EXPECT_EQ(back->GetName(), "Work");
    EXPECT_EQ(back->IsSpecialFolder(), 11);
    EXPECT_EQ(back->GetOrigin(), "/old");
    EXPECT_EQ(back->GetServerDirectoryID(), "55");
    EXPECT_EQ(back->Serialize(), text);

    std::unique_ptr<I_KVDataInfo> clone(folder.Clone());
    auto* copy = static_cast<C_KVDataFolderInfo*>(clone.get());
    EXPECT_EQ(copy->GetName(), "Work");
    EXPECT_EQ(copy->IsSpecialFolder(), 11);
    // A clone carries less than the text does: name and special folder are copied, origin and
    // server directory ID are not. Code that needs those two must not take them from a clone.
    EXPECT_EQ(copy->GetOrigin(), "");
    EXPECT_EQ(copy->GetServerDirectoryID(), "");

    // Folders are rebuilt from listings: the common conversion answers false for them.
    C_KVDataFolderInfo converted;
    EXPECT_FALSE(converted.BuildFrom(&folder, 1));
    // The common part has been taken over even though the answer was false: the path is that of
    // the source folder.
    EXPECT_EQ(converted.GetAbsolutePath(), "/Root/Docs/");
}
} // namespace
