// The table pairing each remote root with the local root its copies come from: the built-in pairs
// with their captions, the lookups both ways, and the text it travels as.
#include "KVQStringPrint.h"

#include "data/C_KVDataUtils.h"
#include "data/C_KVVaultToRestore.h"
#include "data/KVDataTypes.h"
#include "foundation/C_KVSerialize.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
// Pins down the remote-to-local root table from three sides: the exact built-in list, lookups in
// both directions, and the serialized text. The tests that need a filled table get it from one
// helper, which feeds the static pair list through AddVaultToRestore, so the adding rules are
// exercised along with the data. Each test works on tables of its own, so pairs added in one do
// not reach the next. A change to the built-in list has to be matched in the expected rows, the
// counts of 21 and the text prefix.
C_KVVaultToRestore BuiltIn()
{
    C_KVVaultToRestore table;
    for (const auto& pair : C_KVVaultToRestore::BuiltInPairs())
        table.AddVaultToRestore(pair.first, pair.second);
    return table;
}

TEST(VaultToRestore, BuiltInPairsInTheirOrderWithTheirCaptions)
{
    // Row order matters, as rows are matched to the built-in pairs by index. Captions are not
    // unique: 18200 and 18500 both show "Firefox Bookmarks", so only the ID tells such roots
    // apart.
    const struct {
        int32_t remote;
        const char* remoteCaption;
        int32_t local;
        const char* localCaption;
    } expected[] = {
        { 11300, "Thunderbird", 101200, "Thunderbird" },
        { 11100, "Outlook", 101300, "Outlook" },
        { 11200, "Outlook Express", 101100, "Outlook Express" },
        { 11400, "Windows Mail", 101500, "Windows Mail" },
        { 13000, "My Documents", 100001, "My Documents" },
        { 17000, "Desktop", 100006, "Desktop" },
        { 14000, "My Pictures", 100002, "My Pictures" },
        { 15000, "My Music", 100004, "My Music" },
        { 16000, "My Videos", 100003, "My Videos" },
        { 19000, "Remote Workstation", 100000, nullptr },
        { 18100, "IE Favorites", 100005, "IE Favorites" },
        { 18200, "Firefox Bookmarks", 100007, "Firefox Bookmarks" },
        { 18300, "Safari Bookmarks", 100008, "Safari Bookmarks" },
        { 18400, "Chrome Bookmarks", 100009, "Chrome Bookmarks" },
        { 21000, "Outlook Express contacts", 110100, "Outlook Express contacts" },
        { 22000, "Thunderbird contacts", 110200, "Thunderbird contacts" },
        { 23000, "Outlook contacts", 110300, "Outlook contacts" },
        { 24000, "Windows contacts", 110400, "Windows contacts" },
        { 11600, "Mac Mail", 101600, "Mac Mail" },
        { 25000, "Mac contacts", 110500, "Mac contacts" },
        { 18500, "Firefox Bookmarks", 100013, "Firefox Bookmarks" },
    };
    const auto& pairs = C_KVVaultToRestore::BuiltInPairs();
    // Must be fatal: the loop indexes expected by the size of the built-in list, and a longer list
    // would read past the last row.
    ASSERT_EQ(pairs.size(), 21);
    for (int i = 0; i < pairs.size(); ++i) {
        const auto& e = expected[i];
        EXPECT_EQ(pairs.at(i).first, e.remote) << i;
        EXPECT_EQ(pairs.at(i).second, e.local) << i;
        EXPECT_EQ(C_KVDataUtils::GetDisplayVaultName(static_cast<uint32_t>(e.remote)), e.remoteCaption) << i;
        // The computer shows the boot volume's name, which the machine decides.
        if (e.localCaption)
            EXPECT_EQ(C_KVDataUtils::GetDisplayVaultName(static_cast<uint32_t>(e.local)), e.localCaption) << i;
        else
            EXPECT_FALSE(C_KVDataUtils::GetDisplayVaultName(static_cast<uint32_t>(e.local)).isEmpty());
    }
}

TEST(VaultToRestore, LookupsBothWays)
{
    C_KVVaultToRestore table = BuiltIn();
    ASSERT_EQ(table.Count(), 21);
    // The first pair of a remote ID stays; negative IDs are never stored.
    table.AddVaultToRestore(11300, 1);
    // Either side being negative is enough to refuse a pair, even when the other side, like 100000
    // here, is a valid root.
    table.AddVaultToRestore(-1, 100000);
    table.AddVaultToRestore(100, -5);
    EXPECT_EQ(table.Count(), 21);

    // An ID without a pair gives -1. The 11300 row shows that the later local 1 did not replace
    // 101200, and the 100 row that the pair with -5 left nothing behind.
    const struct {
        long remote;
        long local;
    } toLocal[] = { { 11300, 101200 }, { 15000, 100004 }, { 16000, 100003 }, { 19000, 100000 }, { -3, -1 },
        { 12345, -1 }, { 100, -1 } };
    for (const auto& c : toLocal)
        EXPECT_EQ(table.GetVaultToRestoreID(c.remote), c.local) << c.remote;
    const struct {
        long local;
        long remote;
    } toRemote[]
        = { { 100004, 15000 }, { 100003, 16000 }, { 100013, 18500 }, { 110500, 25000 }, { 999, -1 }, { -1, -1 } };
    for (const auto& c : toRemote)
        EXPECT_EQ(table.GetVaultRemoteFromLocal(c.local), c.remote) << c.local;
}

TEST(VaultToRestore, TextRoundTripAndRefusals)
{
    RegisterDataTypes();
    const C_KVVaultToRestore table = BuiltIn();
    const QString text = table.Serialize();
    // In the order the pairs were added, so a copy read back gives the same text in every process.
    EXPECT_TRUE(text.startsWith("type=202|21|11300|101200|11100|101300|11200|101100|"));
    // One separator follows the type and two more belong to each pair, one before each of its IDs:
    // 1 + 2 * 21 = 43.
    EXPECT_EQ(text.count('|'), 1 + 2 * 21);

    QString copy = text;
    I_KVSerialize* object = nullptr;
    ASSERT_TRUE(C_KVSerialize::BuildOject(copy, &object));
    // The cast is unchecked and relies on type=202 in the text having produced this class. The
    // pointer takes over the object and deletes it when the test ends.
    std::unique_ptr<C_KVVaultToRestore> back(static_cast<C_KVVaultToRestore*>(object));
    EXPECT_EQ(back->Count(), 21);
    for (const auto& pair : C_KVVaultToRestore::BuiltInPairs())
        EXPECT_EQ(back->GetVaultToRestoreID(pair.first), pair.second) << pair.first;
    EXPECT_EQ(back->Serialize(), text);

    // The number after the type announces how many pairs follow. Zero or a negative number reads
    // as an empty table, while 2 with a single pair behind it fails and stores nothing, not even
    // the complete pair. Repeated or negative IDs do not fail the read; those pairs are just left
    // out, so 13000 given twice counts once.
    const struct {
        const char* text;
        bool read;
        int pairs;
    } cases[] = {
        { "type=202|0", true, 0 },
        { "type=202|-4", true, 0 },
        { "type=202|2|13000|100001", false, 0 },
        { "type=202", false, 0 },
        { "type=201|1|13000|100001", false, 0 },
        { "type=202|2|13000|100001|13000|5", true, 1 },
        { "type=202|2|-1|100001|14000|-2", true, 0 },
    };
    for (const auto& c : cases) {
        C_KVVaultToRestore read;
        QString caseText = c.text;
        EXPECT_EQ(read.DeSerialize(caseText), c.read) << c.text;
        EXPECT_EQ(read.Count(), c.pairs) << c.text;
    }
    // The table is added to, never emptied first.
    C_KVVaultToRestore added = BuiltIn();
    QString more = "type=202|2|13000|5|42|7";
    ASSERT_TRUE(added.DeSerialize(more));
    // Of the two pairs read, 13000 is already present and keeps 100001, so only 42 is new: 21 + 1
    // = 22.
    EXPECT_EQ(added.Count(), 22);
    EXPECT_EQ(added.GetVaultToRestoreID(13000), 100001);
    EXPECT_EQ(added.GetVaultToRestoreID(42), 7);
}
} // namespace
