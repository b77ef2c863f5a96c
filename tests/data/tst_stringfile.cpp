/*
 * Exercises a list of strings kept in two files: the data file holds the UTF-8 bytes end to end,
 * and the .idx file holds a six-byte entry for each string, then a four-byte count. Helpers build
 * index bytes by hand and read files back raw, so that tests can compare what the object answers
 * with what lies on disk. Where persistence matters, a list is written in an inner scope, closed
 * by its destructor and opened again through a second object. Two tests end a forked child without
 * closing its list, and one installs a centre that keeps lists in memory.
 */
#include "data/StringFile.h"
#include "foundation/I_KVCentreAccess.h"
#include "foundation/KVPaths.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVTempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so tests that care
// about existence ask QFile::exists.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because the ASSERT macros need it. The QFile closes on return, so the bytes are on
// disk before a StringFile opens the path.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Puts the low byte first whatever the byte order of the machine: 10001, or 0x2711, becomes 11 27
// 00 00.
QByteArray Le32(uint32_t value)
{
    QByteArray bytes;
    for (int i = 0; i < 4; ++i)
        bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    return bytes;
}

// Built byte by byte, so no struct padding can stretch the six bytes: Entry(4, 1) is 04 00 00 00
// 01 00. The offset and the length count bytes of the data file, not characters.
QByteArray Entry(uint32_t offset, uint16_t length)
{
    return Le32(offset) + QByteArray(1, static_cast<char>(length & 0xFF))
        + QByteArray(1, static_cast<char>(length >> 8));
}

QStringList Strings(StringFile& list)
{
    QStringList strings;
    for (unsigned i = 0; i < list.count(); ++i)
        strings << list.Get(i);
    return strings;
}

// Calls Add once for each string, unlike the batch method StringFile::AddAll. A failed ASSERT
// leaves only this helper: the calling test goes on with a shorter list.
void AddAll(StringFile& list, const QStringList& strings)
{
    for (const QString& s : strings)
        ASSERT_TRUE(list.Add(s));
}

// Runs the work in a forked child that ends without any destructor or stdio flush, as a killed run.
int RunAndDie(const std::function<void()>& work)
{
    // The child works on a copy of the memory, so a check that fails there is unknown to the
    // parent. Only the exit code and the files come back.
    const pid_t pid = fork();
    if (pid == 0) {
        work();
        // Without this the child would return into the test and run the rest of the program a
        // second time.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, which differs from both exit codes used here, 0 and 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Only ListInRAM matters to these tests; the other answers are the empty or refusing ones.
class RamCentre : public I_KVCentreAccess
{
public:
    QString GetConfValue(const QString&) const override { return QString(); }
    bool SetConfValue(const QString&, const QString&, int) override { return false; }
    QString GetCoreOptionText(const QString&) const override { return QString(); }
    bool ListInRAM() const override { return true; }
};

// Sorts by the text after the first "|", as a listing sorts its lines by one field.
class FieldSortedFile : public StringFile
{
public:
    using StringFile::StringFile;

    // Both bounds are inclusive, hence the + 1 for the end iterator: 0 and 2 cover three entries.
    // Only the index entries move; their texts are fetched through _Get for each comparison.
    void MergeSort(unsigned first, unsigned last) override
    {
        ++calls;
        std::vector<pos_fichier>& entries = SortBuffer();
        std::stable_sort(
            entries.begin() + first, entries.begin() + last + 1, [this](const pos_fichier& a, const pos_fichier& b) {
                // section('|', 1) gives everything after the first bar, so "F|c" is compared as
                // "c".
                return QString::compare(_Get(a).section('|', 1), _Get(b).section('|', 1), CaseSensitivity()) < 0;
            });
    }

    // Counts the calls, so that a test can tell that Sort came through the override.
    int calls = 0;
};

class StringFileTest : public ::testing::Test
{
protected:
    // The default lies in a subfolder, which tests that write raw files create first with mkpath.
    QString Path(const QString& name = QStringLiteral("lists/list")) const { return home.Sub(name); }

    // Lists are locals of the test bodies, so they are closed before this home goes away.
    C_KVTempHome home;
    C_KVReportCapture capture;
};

} // namespace

TEST_F(StringFileTest, WritesTheDataIndexAndCountByteForByte)
{
    {
        // The first flag starts a new, empty list even where the path already holds one. The
        // second deletes the files together with the object. The third keeps a list on disk
        // although the centre asks for memory.
        StringFile list(Path(), true, false, false);
        ASSERT_TRUE(list.IsOpen());
        AddAll(list, { "ab", QString::fromUtf8("é"), "c" });
        EXPECT_EQ(list.count(), 3u);
        EXPECT_EQ(list.nom_fichier(), Path());
    }
    EXPECT_EQ(ReadFile(Path()), QByteArray::fromHex("6162C3A963"));
    const QByteArray index = ReadFile(Path() + ".idx");
    // The middle string is one character but two bytes, C3 A9, so its length is 2 and the third
    // string starts at offset 4. Three entries of six bytes and the count make 22.
    EXPECT_EQ(index, Entry(0, 2) + Entry(2, 2) + Entry(4, 1) + Le32(3));
    EXPECT_EQ(index.size(), 22);

    StringFile back(Path(), false, false, false);
    EXPECT_EQ(back.count(), 3u);
    EXPECT_EQ(Strings(back), QStringList({ "ab", QString::fromUtf8("é"), "c" }));
    EXPECT_TRUE(capture.Texts().filter("Erreur").isEmpty());
}

TEST_F(StringFileTest, TemporaryListsAreNumberedAndDeletedWithTheirObject)
{
    QString first, second;
    {
        StringFile a(true, false);
        StringFile b(true, false);
        first = a.nom_fichier();
        second = b.nom_fichier();
        a.Add("x");
        EXPECT_TRUE(QFile::exists(first));
        EXPECT_TRUE(QFile::exists(first + ".idx"));
    }
    EXPECT_TRUE(first.startsWith(tmppath() + "S"));
    // The name is the temporary path, the letter S and a number. Skipping the path and one letter
    // leaves the number, which grows by one from one list to the next.
    EXPECT_EQ(second.mid(tmppath().size() + 1).toInt(), first.mid(tmppath().size() + 1).toInt() + 1);
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_FALSE(QFile::exists(first + ".idx"));
    EXPECT_FALSE(QFile::exists(second));
}

// Delete fills the gap with the last entry, and Insert sends the entry it displaces to the end, so
// neither keeps the order: { a, b, c } without its first is { c, b }, and z inserted at 0 of { a,
// b } gives { z, b, a }.
TEST_F(StringFileTest, DeleteInsertAndExchangeMoveIndexEntriesOnly)
{
    const struct {
        const char* name;
        QStringList start;
        std::function<void(StringFile&)> change;
        QStringList expected;
    } cases[] = {
        { "delete first", { "a", "b", "c" }, [](StringFile& l) { l.Delete(0); }, { "c", "b" } },
        { "delete last", { "a", "b", "c" }, [](StringFile& l) { l.Delete(2); }, { "a", "b" } },
        { "delete past the end", { "a", "b" }, [](StringFile& l) { l.Delete(2); }, { "a", "b" } },
        { "insert at 0", { "a", "b" }, [](StringFile& l) { l.Insert(0, "z"); }, { "z", "b", "a" } },
        { "insert past the end", { "a" }, [](StringFile& l) { l.Insert(5, "z"); }, { "a", "z" } },
        { "exchange", { "a", "b", "c" }, [](StringFile& l) { l.Exchange(0, 2); }, { "c", "b", "a" } },
        { "exchange out of range", { "a", "b" }, [](StringFile& l) { l.Exchange(0, 2); }, { "a", "b" } },
        { "delete then add", { "a", "b", "c" },
            [](StringFile& l) {
                l.Delete(0);
                l.Add("d");
            },
            { "c", "b", "d" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray dataBefore = [&] {
            StringFile list(Path(), true, false, false);
            AddAll(list, c.start);
            // Read while the list is still open, so the strings must already have reached the file
            // without a close.
            return ReadFile(Path());
        }();
        {
            StringFile list(Path(), false, false, false);
            c.change(list);
            EXPECT_EQ(Strings(list), c.expected);
        }
        StringFile back(Path(), false, false, false);
        EXPECT_EQ(Strings(back), c.expected);
        // The data file only grows here: the bytes of a deleted string stay, and new text goes
        // behind them.
        EXPECT_TRUE(ReadFile(Path()).startsWith(dataBefore));
    }
}

TEST_F(StringFileTest, GetPastTheEndGivesNothingAndCountsNoError)
{
    StringFile list(Path(), true, false, false);
    AddAll(list, { "a" });
    EXPECT_EQ(list.Get(1), QString());
    EXPECT_EQ(list[0], "a");
    EXPECT_TRUE(capture.Texts().filter("Erreur").isEmpty());
}

TEST_F(StringFileTest, TooBigACountOpensEmpty)
{
    QDir().mkpath(ExtractPath(Path()));
    WriteFile(Path(), "abc");
    // The index is nothing but a count of twenty million. The list must refuse it and open empty,
    // yet still accept additions.
    WriteFile(Path() + ".idx", Le32(20000000));
    StringFile list(Path(), false, false, false);
    EXPECT_EQ(list.count(), 0u);
    EXPECT_TRUE(capture.Contains("StringFile is too big ! must be an error"));
    list.Add("x");
    EXPECT_EQ(Strings(list), QStringList { "x" });
}

TEST_F(StringFileTest, SortsStablyWithTheAskedCaseSensitivity)
{
    // The first two rows differ only in the order of A and a, which compare equal without case and
    // so must keep their starting order. With case, A comes before a.
    const struct {
        QStringList start;
        bool caseSensitive;
        QStringList expected;
    } cases[] = {
        { { "b", "A", "a" }, false, { "A", "a", "b" } },
        { { "b", "a", "A" }, false, { "a", "A", "b" } },
        { { "b", "a", "A" }, true, { "A", "a", "b" } },
        { { "x" }, true, { "x" } },
    };
    for (const auto& c : cases) {
        StringFile list(Path(), true, true, false);
        AddAll(list, c.start);
        list.Sort(c.caseSensitive);
        EXPECT_TRUE(list.IsSorted());
        EXPECT_EQ(Strings(list), c.expected);
    }

    // A fixed seed gives the same strings on each run. Repeats among them do no harm: equal
    // strings look alike, so std::sort, which is not stable, still yields the one right answer.
    std::mt19937 random(124);
    QStringList many;
    for (int i = 0; i < 3000; ++i)
        many << QString::number(random() % 1000) + QString(QChar('a' + static_cast<int>(random() % 26)));
    StringFile list(Path(), true, false, false);
    AddAll(list, many);
    list.Sort(true);
    std::sort(many.begin(), many.end());
    EXPECT_EQ(Strings(list), many);
}

TEST_F(StringFileTest, IndexOfSearchesASortedListAndScansAChangedOne)
{
    StringFile list(Path(), true, true, false);
    AddAll(list, { "m", "c", "x", "f" });
    EXPECT_EQ(list.IndexOf("x"), 2);
    EXPECT_EQ(list.IndexOf("q"), -1);

    list.Sort(false);
    // The sorted order is c, f, m, x, and the search follows the case rule of the last sort, so
    // "F" finds f at 1. The next two lookups fall before the first entry and after the last.
    EXPECT_EQ(list.IndexOf("F"), 1);
    EXPECT_EQ(list.IndexOf("a"), -1);
    EXPECT_EQ(list.IndexOf("z"), -1);
    EXPECT_EQ(list.find("m", 0, 3), 2);

    // An addition out of order is still found: the list no longer counts as sorted.
    list.Add("b");
    EXPECT_FALSE(list.IsSorted());
    // A binary search over c, f, m, x, b could miss the late b, so the list has to be scanned once
    // the order is broken.
    EXPECT_EQ(list.IndexOf("b"), 4);
    list.Sort(true);
    // Removing the last entry moves no other one into its place, so the list may still count as
    // sorted.
    list.Delete(list.count() - 1);
    EXPECT_TRUE(list.IsSorted());
    EXPECT_EQ(list.IndexOf("b"), 0);
}

TEST_F(StringFileTest, SortGoesThroughTheOverriddenMergeStep)
{
    FieldSortedFile list(Path(), true, true, false);
    AddAll(list, { "F|c", "D|a", "F|b" });
    list.Sort(true);
    // Sorting by the whole line would give the same order here, so it is the count that shows the
    // override ran, once for the whole list.
    EXPECT_EQ(list.calls, 1);
    EXPECT_EQ(Strings(list), QStringList({ "D|a", "F|b", "F|c" }));
}

TEST_F(StringFileTest, CompactDropsUnreferencedBytesAndKeepsTheOrder)
{
    {
        StringFile list(Path(), true, false, false);
        AddAll(list, { "first", "second", "third", "fourth" });
        // The index goes from first, second, third, fourth to fourth, second, third, then to
        // second, fourth, third by the exchange, and the sort puts fourth in front again.
        list.Delete(0);
        list.Exchange(0, 1);
        list.Sort(true);
        const QStringList before = Strings(list);
        list.Compact();
        EXPECT_TRUE(list.IsOpen());
        EXPECT_TRUE(list.IsSorted());
        EXPECT_EQ(Strings(list), before);
        // The strings are rewritten in index order and the bytes of "first" are gone. The addition
        // that follows must land behind these 17 bytes.
        EXPECT_EQ(ReadFile(Path()), QByteArray("fourthsecondthird"));
        list.Add("fifth");
    }
    StringFile back(Path(), false, false, false);
    EXPECT_EQ(Strings(back), QStringList({ "fourth", "second", "third", "fifth" }));
    EXPECT_EQ(ReadFile(Path() + ".idx").size(), 4 * 6 + 4);
    // The working copies must have taken the place of the originals and left nothing beside them.
    EXPECT_FALSE(QFile::exists(Path() + ".tmp"));
    EXPECT_FALSE(QFile::exists(Path() + ".idx.tmp"));
}

TEST_F(StringFileTest, ClearStartsAfresh)
{
    StringFile list(Path(), true, false, false);
    AddAll(list, { "a", "b" });
    list.Clear();
    EXPECT_EQ(list.count(), 0u);
    // Checked before the list is closed: Clear has to empty the data file at once.
    EXPECT_EQ(ReadFile(Path()), QByteArray());
    list.VF_Add("c");
    EXPECT_EQ(Strings(list), QStringList { "c" });
}

TEST_F(StringFileTest, AddStopsAtZeroAndCutsOverlongStringsAtACharacter)
{
    StringFile list(Path(), true, true, false);
    list.Add(QString("ab") + QChar(0) + "cd");
    // Each of these characters takes two bytes, and the length field of an entry has 16 bits. The
    // cut string therefore takes 65,534 bytes, as the one byte left over cannot hold half a
    // character.
    const QString longText = QString(32768, QChar(0xE9));
    list.Add(longText);
    EXPECT_EQ(list.Get(0), "ab");
    // 65,536 bytes do not fit: the last whole character within 65,535 bytes ends the string.
    EXPECT_EQ(list.Get(1), QString(32767, QChar(0xE9)));
    EXPECT_TRUE(capture.Contains("Erreur StringFile.Add("));

    // A string that begins with U+FEFF reads back with it.
    const QString marked = QString(2, QChar(0xFEFF)) + "name";
    // UTF-8 decoding commonly drops a leading U+FEFF as a byte order mark, so the text has to be
    // read in a way that keeps it.
    list.Add(marked);
    EXPECT_EQ(list.Get(2), marked);
}

TEST_F(StringFileTest, ARunThatEndsWithoutClosingLeavesEveryEntryItWrote)
{
    {
        // Closed before the fork, so the child starts from a complete file and the parent holds no
        // handle on it.
        StringFile list(Path(), true, false, false);
        AddAll(list, { "a", "b", "c" });
    }
    ASSERT_EQ(RunAndDie([this] {
        // A plain new, since a local or a smart pointer would close the list when the lambda ends.
        auto* list = new StringFile(Path(), false, false, false);
        list->Delete(0);
        list->Add("d");
        list->Add("e");
        // Never destroyed.
    }),
        0);
    StringFile back(Path(), false, false, false);
    EXPECT_EQ(Strings(back), QStringList({ "c", "b", "d", "e" }));
    EXPECT_TRUE(capture.Texts().filter("Erreur").isEmpty());
}

TEST_F(StringFileTest, ABatchWritesTheBytesOfOneAddAfterAnotherAndKeepsItsCountOnDisk)
{
    // A plain string, one cut at its zero character, one too long for an entry, and an empty one.
    const QStringList batch { "d", QString::fromUtf8("é") + QChar(0) + "x", QString(32768, QChar(0xE9)), "" };
    // Before the batch: nothing, or three strings of which two were deleted, so that the batch
    // fills places that already exist and then new ones.
    const struct {
        const char* name;
        QStringList before;
        int deleted;
    } cases[] = { { "fresh", {}, 0 }, { "after deletes", { "a", "b", "c" }, 2 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString one = Path(QStringLiteral("lists/one"));
        const QString all = Path(QStringLiteral("lists/all"));
        auto prepare = [&](const QString& path) {
            auto list = std::make_unique<StringFile>(path, true, false, false);
            for (const QString& s : c.before)
                list->Add(s);
            // Deleting entry 0 twice turns { a, b, c } into { c, b } and then { b }, so the batch
            // starts at place 1 of an index that once held three.
            for (int i = 0; i < c.deleted; ++i)
                list->Delete(0);
            return list;
        };
        {
            auto list = prepare(one);
            AddAll(*list, batch);
        }
        // Killed right after the batch: the list reopens with every string of it.
        ASSERT_EQ(RunAndDie([&] {
            auto list = prepare(all);
            if (!list->AddAll(batch))
                _exit(1);
            // Gives up ownership without closing, so that no destructor adds anything after the
            // batch.
            list.release();
        }),
            0);
        EXPECT_EQ(ReadFile(all), ReadFile(one));
        // The index includes the count, so the batch alone must have written it: the other list
        // was closed in the normal way, this one was not.
        EXPECT_EQ(ReadFile(all + ".idx"), ReadFile(one + ".idx"));
        StringFile back(all, false, false, false);
        EXPECT_EQ(back.count(), c.before.size() - c.deleted + batch.size());
        // The four batch strings come last, so this is the second of them, cut before its zero
        // character.
        EXPECT_EQ(back.Get(back.count() - 3), QString::fromUtf8("é"));
    }
    EXPECT_TRUE(capture.Texts().filter("has no count").isEmpty());
}

TEST_F(StringFileTest, AnIndexWithoutItsCountIsTakenUpToTheLastWholeEntry)
{
    QDir().mkpath(ExtractPath(Path()));
    // The data has 11 bytes. An entry of offset 6 and length 9 would end at 15 and is dropped, as
    // are the three bytes of a torn entry. A count of 9 would need 54 bytes of entries where there
    // are only 6, so the one whole entry is kept.
    const struct {
        const char* name;
        QByteArray index;
        QStringList expected;
    } cases[] = {
        { "whole entries", Entry(0, 3) + Entry(3, 3), { "one", "two" } },
        { "torn last entry", Entry(0, 3) + Entry(3, 3) + Entry(6, 5).left(3), { "one", "two" } },
        { "entry past the data", Entry(0, 3) + Entry(3, 3) + Entry(6, 9), { "one", "two" } },
        { "count larger than the entries", Entry(0, 3) + Le32(9), { "one" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Path(), "onetwothree");
        WriteFile(Path() + ".idx", c.index);
        {
            StringFile list(Path(), false, false, false);
            EXPECT_EQ(Strings(list), c.expected);
            list.Add("new");
        }
        StringFile back(Path(), false, false, false);
        EXPECT_EQ(Strings(back), c.expected + QStringList { "new" });
        EXPECT_TRUE(capture.Contains("has no count"));
        // Emptied so that each case has to raise its own report.
        capture.Clear();
    }
}

TEST_F(StringFileTest, TemporaryListOpenedAgainLosesItsCountFromTheIndex)
{
    {
        StringFile list(Path(), true, false, false);
        AddAll(list, { "a", "b", "c" });
    }
    StringFile scratch(Path(), false, true, false);
    EXPECT_EQ(scratch.count(), 3u);
    // A list deleted with its object keeps its count in memory only.
    EXPECT_EQ(ReadFile(Path() + ".idx").size(), 18);
    scratch.Add("d");
    EXPECT_EQ(Strings(scratch), QStringList({ "a", "b", "c", "d" }));
}

TEST_F(StringFileTest, ManyFailedReadsOfAHugeListEmptyIt)
{
    QDir().mkpath(ExtractPath(Path()));
    QByteArray index;
    // Each entry claims five bytes of a data file that has two, so all reads fail. The count is
    // present and matches the entries, so the list still opens with all 10001.
    for (int i = 0; i < 10001; ++i)
        index += Entry(0, 5);
    WriteFile(Path(), "ab");
    WriteFile(Path() + ".idx", index + Le32(10001));
    StringFile list(Path(), false, true, false);
    ASSERT_EQ(list.count(), 10001u);
    // Ten failed reads are tolerated in a list this long; after the eleventh it is empty.
    for (unsigned i = 0; i < 11; ++i)
        EXPECT_EQ(list.Get(i), QString());
    EXPECT_EQ(list.count(), 0u);
    EXPECT_TRUE(capture.Contains("Erreur StringFile._Get() huge count and 10 errors ! consider bad stringfile"));
}

TEST_F(StringFileTest, UnopenableListDoesNothing)
{
    StringFile unnamed(QString(), false, false, false);
    EXPECT_FALSE(unnamed.IsOpen());
    EXPECT_FALSE(unnamed.Add("a"));
    EXPECT_EQ(unnamed.count(), 0u);
    EXPECT_TRUE(capture.Contains("StringFile::_open() filename is empty"));

    QDir().mkpath(ExtractPath(Path()));
    WriteFile(Path(), "data without an index");
    // A missing index is not rebuilt the way a missing count is: the list stays closed and answers
    // with empty strings.
    StringFile orphan(Path(), false, false, false);
    EXPECT_FALSE(orphan.IsOpen());
    EXPECT_EQ(orphan.Get(0), QString());
    EXPECT_TRUE(capture.Contains("StringFile::_open() cannot fopen " + Path() + ".idx"));
}

TEST_F(StringFileTest, MemoryModeTouchesNoFile)
{
    RamCentre centre;
    // The centre is a local of this test, so the pointer must be reset before it goes out of
    // scope. The inner block ends first, so both lists are closed while the centre is still
    // installed.
    SetCentreAccess(&centre);
    {
        StringFile list(Path(), true, false, false);
        AddAll(list, { "b", "A", "a", "c" });
        list.Delete(3);
        // After the deletion the list is b, A, a; z takes place 0 and b moves to the end, as in a
        // list on disk.
        list.Insert(0, "z");
        EXPECT_EQ(Strings(list), QStringList({ "z", "A", "a", "b" }));
        list.Sort(false);
        EXPECT_EQ(Strings(list), QStringList({ "A", "a", "b", "z" }));
        EXPECT_EQ(list.IndexOf("B"), 2);
        list.Clear();
        EXPECT_EQ(list.count(), 0u);

        StringFile onDisk(Path("lists/disk"), true, false, true);
        onDisk.Add("kept");
    }
    SetCentreAccess(nullptr);
    EXPECT_FALSE(QFile::exists(Path()));
    EXPECT_FALSE(QFile::exists(Path() + ".idx"));
    EXPECT_TRUE(QFile::exists(Path("lists/disk")));
}
