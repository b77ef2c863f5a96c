// Several selections as one: membership, the verdicts of the members together, and the text with
// one selection file per member that a multi-selection travels as.
#include "tests/data/KVQStringPrint.h"
#include "tests/selection/KVSelectionTestKit.h"

#include "data/C_KVFiltreExtension.h"
#include "data/C_KVMultiSelection.h"
#include "data/KVDataTypes.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVPaths.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestLayers.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <memory>

namespace {
constexpr auto IN = KVSELECTION_INCLUDE;
constexpr auto EX = KVSELECTION_EXCLUDE;
constexpr auto CAN = KVSELECTION_CAN_INCLUDE;

// A file that can't be opened gives the same empty array as an empty file, so a comparison of two
// results means something only once one of the files is known to exist, as the round-trip test
// asserts for select4.
QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// SetUp runs before each test, and a failed ASSERT there keeps the test body from running, so the
// tests can count on the registered types and the installed layer.
class MultiSelection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterDataTypes();
        ASSERT_TRUE(kvtest::InstallSelectionLayer());
    }

    // The caller keeps ownership: the tests hand the multi-selection only the raw pointer. The
    // selection therefore has to outlive it, which is why the tests declare their selections
    // before the C_KVMultiSelection that refers to them.
    static std::unique_ptr<C_KVDataInfoSelection> Make(
        long id, std::initializer_list<std::pair<e_KVSelectionMode, const char*>> entries)
    {
        auto selection = std::make_unique<C_KVDataInfoSelection>();
        selection->SetID(id);
        KVTestFill(*selection, entries);
        return selection;
    }

    C_KVTempHome m_home;
};

TEST_F(MultiSelection, MembersAndTheirVerdictsTogether)
{
    // The ids differ from the positions on purpose: music is member 1 with id 2, so a GetSelID
    // that returned an index would be caught.
    const auto documents = Make(0, { { IN, "/y/" } });
    const auto music = Make(2, { { IN, "/x/" }, { IN, "/a/b/c" }, { EX, "/x/old/" } });
    const auto excludeOnly = Make(4, { { EX, "/x/" } });
    const auto canOnly = Make(5, { { CAN, "/v/" } });

    C_KVMultiSelection multi;
    EXPECT_TRUE(multi.IsSelectionEmpty());
    EXPECT_FALSE(multi.AddSelection(nullptr));
    EXPECT_TRUE(multi.AddSelection(documents.get()));
    EXPECT_TRUE(multi.AddSelection(music.get()));
    // An exclude-only selection is accepted but does not become a member.
    EXPECT_TRUE(multi.AddSelection(excludeOnly.get()));
    ASSERT_EQ(multi.Count(), 2);
    // The very pointer that was added comes back, not a copy. An index equal to the count or below
    // zero gives null.
    EXPECT_EQ(multi.GetSelection(1), music.get());
    EXPECT_EQ(multi.GetSelection(2), nullptr);
    EXPECT_EQ(multi.GetSelection(-1), nullptr);
    EXPECT_FALSE(multi.IsSelectionEmpty());

    // An id of -1 means that no member selects the record, as 0 is a valid id. "/x/y" stays
    // selected by music although excludeOnly excludes "/x/", because that selection never became a
    // member. "/x/old/z" falls to music's own exclusion. "/x/../y/z" has to be resolved to "/y/z"
    // first: compared as written it would begin with "/x/" and give 2 instead of 0.
    const struct {
        const char* name;
        bool selected;
        long id;
        bool contains;
    } cases[] = {
        { "/x/y", true, 2, true },
        { "/y/z", true, 0, true },
        { "/x/old/z", false, -1, false },
        { "/a/", false, -1, true }, // /a/b/c is included below it
        { "/a/b/c", true, 2, true },
        { "/w/z", false, -1, false },
        { "/x/../y/z", true, 0, true },
    };
    for (const auto& c : cases) {
        const auto record = KVTestRecord(c.name);
        EXPECT_EQ(multi.IsSelected(record.get()), c.selected) << c.name;
        EXPECT_EQ(multi.GetSelID(record.get()), c.id) << c.name;
        EXPECT_EQ(multi.ContainsSelectedData(record.get()), c.contains) << c.name;
    }
    EXPECT_FALSE(multi.IsSelected(nullptr));
    EXPECT_EQ(multi.GetSelID(nullptr), -1);
    EXPECT_FALSE(multi.ContainsSelectedData(nullptr));

    // A selection with only a can-include entry is a member and makes the multi-selection non-empty.
    C_KVMultiSelection onlyCan;
    onlyCan.AddSelection(canOnly.get());
    EXPECT_EQ(onlyCan.Count(), 1);
    EXPECT_FALSE(onlyCan.IsSelectionEmpty());
}

TEST_F(MultiSelection, TextAndMemberFilesRoundTrip)
{
    // The final "/" matters, since a member's file name is the base with "select" and the id put
    // straight after it.
    const QString base = m_home.Sub("base/");
    const auto first = Make(1, { { IN, "/Users/a/Documents/" }, { EX, "/Users/a/Documents/Old/" } });
    C_KVFiltreExtension pictures;
    pictures.AddExtension(QStringList { "jpg", "png" });
    const auto fourth = Make(4, { { CAN, "/Users/a/Pictures/" } });
    fourth->AddFilter(&pictures);
    C_KVMultiSelection multi;
    multi.AddSelection(first.get());
    multi.AddSelection(fourth.get());

    // After the type and the base come the member count and two numbers per member, here the id
    // both times: 2, then 1|1 and 4|4. The selections themselves are only in the files written by
    // the same call.
    const QString text = multi.Serialize(base);
    EXPECT_EQ(text, "type=200|" + base + "|2|1|1|4|4");
    ASSERT_TRUE(QFile::exists(base + "select1"));
    ASSERT_TRUE(QFile::exists(base + "select4"));
    EXPECT_EQ(QDir(base).entryList(QDir::Files), QStringList({ "select1", "select4" }));

    I_KVSerialize* object = nullptr;
    QString copy = text;
    ASSERT_TRUE(C_KVSerialize::BuildOject(copy, &object));
    // The cast relies on the text's type=200 having built a C_KVMultiSelection. The built object
    // belongs to the caller, hence the unique_ptr.
    std::unique_ptr<C_KVMultiSelection> back(static_cast<C_KVMultiSelection*>(object));
    ASSERT_EQ(back->Count(), 2);
    EXPECT_EQ(back->GetSelection(0)->GetID(), 1);
    EXPECT_EQ(back->GetSelection(1)->GetID(), 4);
    // The names cover an included folder, an exclusion inside it, a can-include folder with an
    // extension its filter lists and one it doesn't, and a folder no entry covers. The expected
    // values are the original's answers, so this checks agreement, not fixed verdicts.
    for (const char* name : { "/Users/a/Documents/x.doc", "/Users/a/Documents/Old/x.doc", "/Users/a/Pictures/p.jpg",
             "/Users/a/Pictures/p.txt", "/Users/a/Desktop/y" }) {
        const auto record = KVTestRecord(name);
        EXPECT_EQ(back->IsSelected(record.get()), multi.IsSelected(record.get())) << name;
        EXPECT_EQ(back->GetSelID(record.get()), multi.GetSelID(record.get())) << name;
    }

    // Written again from the copy, the member files are the same bytes.
    const QByteArray bytes = ReadBytes(base + "select4");
    // A second folder keeps this pass from finding the files of the first one.
    const QString again = m_home.Sub("again/");
    EXPECT_EQ(back->Serialize(again), "type=200|" + again + "|2|1|1|4|4");
    EXPECT_EQ(ReadBytes(again + "select4"), bytes);

    // Without a base the members go to the temporary folder.
    EXPECT_EQ(multi.Serialize(), "type=200|" + tmppath() + "|2|1|1|4|4");
    EXPECT_TRUE(QFile::exists(tmppath() + "select4"));
}

TEST_F(MultiSelection, TextsThatDoNotRead)
{
    const QString base = m_home.Sub("base/");
    const auto member = Make(3, { { IN, "/m/" } });
    C_KVMultiSelection source;
    source.AddSelection(member.get());
    // This call is needed for its side effect too: it writes the select3 that the cases below
    // read.
    ASSERT_FALSE(source.Serialize(base).isEmpty());
    QFile garbage(base + "select9");
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("KV\x01\x01 not a selection");
    garbage.close();

    // "2|3|3|4" fails because two members need four numbers after the count and only three follow.
    // A count of 0 or -2 reads as no members, while a missing count or another type number fails.
    // After a failure Count() can still be above zero, so the return value alone tells whether the
    // text was read.
    const struct {
        QString text;
        bool read;
        int members;
    } cases[] = {
        { "type=200|" + base + "|2|3|3|4", false, 0 }, // two members announced in five fields
        { "type=200|" + base + "|0", true, 0 },
        { "type=200|" + base + "|-2", true, 0 },
        { "type=200|" + base, false, 0 },
        { "type=201|" + base + "|1|3|3", false, 0 },
        { "type=200|" + base + "|1|3|3", true, 1 },
        // A member file that is not there reads as an empty selection: owned, not a member.
        { "type=200|" + base + "|1|7|7", true, 0 },
        // One that does not read fails the text, the members read before it staying.
        { "type=200|" + base + "|2|3|3|9|9", false, 1 },
    };
    for (const auto& c : cases) {
        // A new object for each case, because members read before a failure stay and would add to
        // the next count.
        C_KVMultiSelection multi;
        QString text = c.text;
        EXPECT_EQ(multi.DeSerialize(text), c.read) << c.text.toStdString();
        EXPECT_EQ(multi.Count(), c.members) << c.text.toStdString();
    }
}

// Both members are written to select6 in member order, so the second replaces the first. The text
// still announces two members, and reading it loads that one file twice: both select "/second/x"
// and neither has an opinion on "/first/x". Only distinct ids bring every member back as it was.
TEST_F(MultiSelection, MembersWithOneIdShareTheirFile)
{
    const QString base = m_home.Sub("base/");
    const auto first = Make(6, { { IN, "/first/" } });
    const auto second = Make(6, { { IN, "/second/" } });
    C_KVMultiSelection multi;
    multi.AddSelection(first.get());
    multi.AddSelection(second.get());
    QString text = multi.Serialize(base);
    EXPECT_EQ(text, "type=200|" + base + "|2|6|6|6|6");

    C_KVMultiSelection back;
    ASSERT_TRUE(back.DeSerialize(text));
    ASSERT_EQ(back.Count(), 2);
    const auto inSecond = KVTestRecord("/second/x");
    const auto inFirst = KVTestRecord("/first/x");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(back.GetSelection(i)->GetSelectedStatus(inSecond.get()), KVFILTER_SELECTED);
        EXPECT_EQ(back.GetSelection(i)->GetSelectedStatus(inFirst.get()), KVFILTER_NO_OPINION);
    }
}
} // namespace
