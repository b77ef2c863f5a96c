/*
 * Exercises C_KVDataInfoFile, a list of records that lives either in memory or in files: the
 * record texts under the list's own name, an index beside them in ".idx" and the totals in
 * ".count". Passing a name to the constructor gives a lasting list, false gives temporary files
 * and true gives memory only. Tests change a list through one object, then check it through that
 * object, through a second one opened on the same files, or by reading the raw files. Inner scopes
 * matter, because closing the object is often the step under test. Two last tests check the static
 * comparison functions that define the sort order.
 */
#include "tests/data/KVRecordFileTestKit.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <random>

using namespace kvrecords;

namespace {

class RecordFile : public C_RecordTest
{
protected:
    // Tests that give no path share this default, which lies some folders deep; the tests that
    // need a second list pass a sibling path in the same folder.
    QString Name(const QString& relative = QStringLiteral("lists/deep/list")) const { return m_home.Sub(relative); }
};

TEST_F(RecordFile, ANewNamedFileCreatesItsFoldersAndEmptyFiles)
{
    const QString name = Name(QStringLiteral("a/b/c/list"));
    {
        C_KVDataInfoFile file(name);
        EXPECT_EQ(file.nom_fichier(), name);
        EXPECT_EQ(file.count(), 0u);
        EXPECT_TRUE(QFileInfo::exists(name));
        EXPECT_TRUE(QFileInfo::exists(name + ".idx"));
    }
    // Checked after the scope has closed the object: an empty list leaves two files of zero bytes
    // and a count file holding a header line followed by one value per line, in the header's
    // order.
    EXPECT_EQ(SizeOf(name), 0);
    EXPECT_EQ(SizeOf(name + ".idx"), 0);
    EXPECT_EQ(CountFile(name), QStringList({ "count,fcount,size", "0", "0", "0" }));
}

TEST_F(RecordFile, ReopeningKeepsTheListUnlessItsCountFileIsGone)
{
    const QString name = Name();
    {
        C_KVDataInfoFile file(name);
        ASSERT_TRUE(file.Add(File("/x/one", 4).get()));
        ASSERT_TRUE(file.Add(File("/x/two", 6).get()));
    }
    {
        C_KVDataInfoFile file(name);
        EXPECT_EQ(file.count(), 2u);
        EXPECT_EQ(file.getFileCount(), 2u);
        EXPECT_EQ(file.getSize(), 10u);
        EXPECT_EQ(IDs(file), QStringList({ "/x/one", "/x/two" }));
    }
    // The count file decides whether the other two are believed. Without it the next opening
    // starts an empty list and truncates the texts and the index, although both still held two
    // records.
    ASSERT_TRUE(QFile::remove(name + ".count"));
    {
        C_KVDataInfoFile file(name);
        EXPECT_EQ(file.count(), 0u);
        EXPECT_EQ(SizeOf(name), 0);
        EXPECT_EQ(SizeOf(name + ".idx"), 0);
    }
}

TEST_F(RecordFile, TemporaryFilesAreNumberedAndGoWithTheirObject)
{
    QString first;
    QString second;
    {
        // The bool overload chooses the storage: false means temporary files, true means memory
        // only.
        C_KVDataInfoFile one(false);
        C_KVDataInfoFile two(false);
        first = one.nom_fichier();
        second = two.nom_fichier();
        ASSERT_TRUE(first.startsWith(tmppath() + "di"));
        // The number starts after the temporary path and the two letters "di", hence the 2. If the
        // first file ends in di7, n is 7 and the second must end in di8.
        const unsigned n = first.mid(tmppath().size() + 2).toUInt();
        EXPECT_EQ(second, tmppath() + "di" + QString::number(n + 1));
        ASSERT_TRUE(one.Add(File("/a").get()));
        // Flush puts the count file on disk, so its absence after the scope shows that it was
        // removed and not merely that it had yet to be written.
        EXPECT_TRUE(one.Flush());
        EXPECT_TRUE(QFileInfo::exists(first + ".count"));
    }
    for (const QString& path : { first, first + ".idx", first + ".count", second, second + ".idx" })
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();

    const QString name = Name();
    {
        // The counterpart of the temporary lists: all three files of a named list must outlive the
        // object.
        C_KVDataInfoFile named(name);
    }
    EXPECT_TRUE(QFileInfo::exists(name));
    EXPECT_TRUE(QFileInfo::exists(name + ".idx"));
    EXPECT_TRUE(QFileInfo::exists(name + ".count"));
}

TEST_F(RecordFile, OutOfRangeAndEmptyReadsGiveNothing)
{
    C_KVDataInfoFile file(Name());
    // These reads run on an empty list, with a record that is not there and with null. An index
    // search answers -1, a record lookup answers null.
    EXPECT_EQ(file.GetDataInfoIndex(File("/a").get()), -1);
    EXPECT_EQ(file.GetDataInfoIndex(nullptr), -1);
    EXPECT_EQ(file.Exists(nullptr), nullptr);
    EXPECT_EQ(file.GetDataInfo(0), nullptr);
    EXPECT_TRUE(file.GetAll(false).isEmpty());
    ASSERT_TRUE(file.Add(File("/a").get()));
    // count() is one past the last valid index, so with a single record this asks for index 1.
    EXPECT_EQ(file.GetDataInfo(file.count()), nullptr);
    // A record that is read out belongs to the caller, hence the unique_ptr here and in the other
    // tests.
    const std::unique_ptr<I_KVDataInfo> first(file[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetID(), "/a");
}

// Identifiers sort without regard to case, and names that differ only in case stay apart.
TEST_F(RecordFile, SortsCaseInsensitivelyButKeepsCaseVariantsApart)
{
    // Ties between case variants are settled by character code, so capitals come first: /A before
    // /a. The last case shows that folding goes to lower case: '[' (0x5B) and '_' (0x5F) stand
    // before 'b' (0x62), whereas folding to 'B' (0x42) would put /aB ahead of both.
    const struct {
        QStringList added;
        QStringList sorted;
    } cases[] = {
        { { "/b", "/A", "/c" }, { "/A", "/b", "/c" } },
        { { "/b", "/A", "/c", "/a" }, { "/A", "/a", "/b", "/c" } },
        { { "/d/report.txt", "/d/Report.txt", "/d/REPORT.TXT" },
            { "/d/REPORT.TXT", "/d/Report.txt", "/d/report.txt" } },
        { { "/é", "/É", "/e", "/f" }, { "/e", "/f", "/É", "/é" } },
        { { "/a_b", "/a[b", "/aB", "/A" }, { "/A", "/a[b", "/a_b", "/aB" } },
    };
    for (const auto& test : cases) {
        // The same additions go to a list in memory and one on disk, since both must yield the
        // same order.
        C_KVDataInfoFile file(true);
        C_KVDataInfoFile onDisk(false);
        for (const QString& id : test.added) {
            ASSERT_TRUE(file.Add(File(id).get()));
            ASSERT_TRUE(onDisk.Add(File(id).get()));
        }
        EXPECT_EQ(IDs(file), test.sorted);
        EXPECT_EQ(IDs(onDisk), test.sorted);
        // Searching has to follow the same order as storing: each identifier must be found at its
        // own place, even between neighbours that differ only in case.
        for (int i = 0; i < test.sorted.size(); ++i)
            EXPECT_EQ(onDisk.GetDataInfoIndex(File(test.sorted.at(i)).get()), i) << test.sorted.at(i).toStdString();
    }
}

TEST_F(RecordFile, SearchesMatchTheIdentifierExactly)
{
    for (const bool inMemory : { false, true }) {
        C_KVDataInfoFile file(inMemory);
        ASSERT_TRUE(file.Add(File("/a/B").get()));
        ASSERT_TRUE(file.Add(File("/a/c").get()));
        EXPECT_EQ(file.GetDataInfoIndex(File("/a/B").get()), 0);
        EXPECT_EQ(file.GetDataInfoIndex(File("/a/c").get()), 1);
        // /A/b equals the stored /a/B once case is ignored, so a search that relied on the folded
        // comparison alone would wrongly return 0.
        EXPECT_EQ(file.GetDataInfoIndex(File("/A/b").get()), -1);
        EXPECT_EQ(file.Exists(File("/a/b").get()), nullptr);
        const std::unique_ptr<I_KVDataInfo> found(file.Exists(File("/a/c").get()));
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->GetID(), "/a/c");
        // The parent of /a/B/x is the folder /a/B, stored here as a file of that name.
        EXPECT_EQ(file.GetParentDataInfoIndex(File("/a/B/x").get()), 0);
        EXPECT_EQ(file.GetParentDataInfoIndex(File("/a/b/x").get()), -1);
    }
}

TEST_F(RecordFile, AFolderIsStoredOnceAFileAsOftenAsItIsAdded)
{
    for (const bool inMemory : { false, true }) {
        C_KVDataInfoFile file(inMemory);
        EXPECT_TRUE(file.Add(Folder("/docs/").get()));
        // Adding a folder that is already listed succeeds without storing it again. /Docs/ differs
        // in case and counts as another folder, which makes two records after three additions.
        EXPECT_TRUE(file.Add(Folder("/docs/").get()));
        EXPECT_TRUE(file.Add(Folder("/Docs/").get()));
        EXPECT_EQ(file.count(), 2u);
        EXPECT_TRUE(file.Add(File("/f").get()));
        // Files are not merged: the second /f becomes a record of its own and the count goes from
        // 2 to 4.
        EXPECT_TRUE(file.Add(File("/f").get()));
        EXPECT_EQ(file.count(), 4u);
        // A null record is accepted as nothing to do: the result is true and the count stays at 4.
        EXPECT_TRUE(file.Add(nullptr));
        EXPECT_EQ(file.count(), 4u);
    }
}

TEST_F(RecordFile, UnsortedFilesKeepArrivalOrder)
{
    for (const bool inMemory : { false, true }) {
        C_KVDataInfoFile file(inMemory);
        // A new list is sorted by default, and a sorted list refuses push_front because the caller
        // may not choose the position. The refusal must leave the list empty.
        EXPECT_FALSE(file.push_front(File("/z").get()));
        EXPECT_EQ(file.count(), 0u);
        file.SetSorted(false);
        for (const char* id : { "/c", "/a", "/b" })
            ASSERT_TRUE(file.Add(File(id).get()));
        EXPECT_TRUE(file.push_front(File("/z").get()));
        EXPECT_FALSE(file.push_front(nullptr));
        EXPECT_EQ(IDs(file), QStringList({ "/z", "/c", "/a", "/b" }));
        // Swapping the ends turns z, c, a, b into b, c, a, z. The next call names index 9 in a
        // list of four and must change nothing.
        file.Exchange(0, 3);
        file.Exchange(1, 9);
        EXPECT_EQ(IDs(file), QStringList({ "/b", "/c", "/a", "/z" }));
    }
}

TEST_F(RecordFile, DeleteRemovesTheStoredRecordOnly)
{
    for (const bool inMemory : { false, true }) {
        // The log outlives each pass. Without clearing it, the error provoked in the first pass
        // would still be there when the second checks that deleting from an empty list logs
        // nothing.
        m_log.Clear();
        C_KVDataInfoFile file(inMemory);
        // Deleting from an empty list counts as success and stays silent, while a missing record
        // in a list that has entries, such as /B beside /b below, fails and is logged.
        EXPECT_TRUE(file.Delete(File("/a").get()));
        EXPECT_FALSE(m_log.Contains("Delete()"));
        EXPECT_FALSE(file.Delete(nullptr));
        for (const char* id : { "/a", "/b", "/c" })
            ASSERT_TRUE(file.Add(File(id).get()));
        EXPECT_FALSE(file.Delete(File("/B").get()));
        EXPECT_TRUE(m_log.Contains("   -Error-C_KVDataInfoFile::Delete() index over count"));
        EXPECT_TRUE(file.Delete(File("/b").get()));
        EXPECT_EQ(IDs(file), QStringList({ "/a", "/c" }));
    }
}

TEST_F(RecordFile, KeepsTheTotalsOfFilesAndTheirVersions)
{
    const QString name = Name();
    {
        C_KVDataInfoFile file(name);
        // The three files add up to 10 + 20 + 30 = 60. The folder added after them raises count()
        // to 4 but neither the file count nor the size.
        for (uint64_t size : { 10, 20, 30 })
            ASSERT_TRUE(file.Add(File(QStringLiteral("/f%1").arg(size), size).get()));
        ASSERT_TRUE(file.Add(Folder("/dir/").get()));
        EXPECT_EQ(file.count(), 4u);
        EXPECT_EQ(file.getFileCount(), 3u);
        EXPECT_EQ(file.getSize(), 60u);
        // The record passed in carries no size, so the 20 taken off the total must come from the
        // stored record: 60 becomes 40.
        ASSERT_TRUE(file.Delete(File("/f20").get()));
        EXPECT_EQ(file.count(), 3u);
        EXPECT_EQ(file.getFileCount(), 2u);
        EXPECT_EQ(file.getSize(), 40u);
        EXPECT_TRUE(file.Flush());
        EXPECT_EQ(CountFile(name), QStringList({ "count,fcount,size", "3", "2", "40" }));

        auto versioned = File("/v", 100);
        // Versions count as files too. /v brings itself and 2 versions, so the file count goes
        // from 2 to 5, and 100 + 150 bytes raise the size from 40 to 290.
        versioned->SetVersionInfo(new C_KVVersionInfo(2, 150));
        ASSERT_TRUE(file.Add(versioned.get()));
        EXPECT_EQ(file.getFileCount(), 5u);
        EXPECT_EQ(file.getSize(), 290u);
        const std::unique_ptr<I_KVDataInfo> taken(file.TakeFirst());
        ASSERT_NE(taken, nullptr);
        // The folder was added as /dir/ but its identifier has no closing slash. It sorts before
        // the /f names and so comes out first; being a folder, it leaves the file count and the
        // size untouched.
        EXPECT_EQ(taken->GetID(), "/dir");
        EXPECT_EQ(file.getFileCount(), 5u);
    }
    // The count file is read again after closing, with no Flush since the last changes, so closing
    // must have saved the totals.
    EXPECT_EQ(CountFile(name), QStringList({ "count,fcount,size", "3", "5", "290" }));
}

TEST_F(RecordFile, TakesFromTheFront)
{
    for (const bool inMemory : { false, true }) {
        C_KVDataInfoFile file(inMemory);
        EXPECT_EQ(file.TakeFirst(), nullptr);
        EXPECT_TRUE(file.TakeFirsts(3, false).isEmpty());
        for (const char* id : { "/d", "/b", "/a", "/c" })
            ASSERT_TRUE(file.Add(File(id, 1).get()));
        const std::unique_ptr<I_KVDataInfo> first(file.TakeFirst());
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->GetID(), "/a");
        // Put back after being taken, /a has to return to the front, which the order checked below
        // confirms.
        ASSERT_TRUE(file.Add(File("/a", 1).get()));
        // Asking for more records than there are returns the four present. They leave the list and
        // now belong to the caller, who deletes them.
        QList<const I_KVDataInfo*> taken = file.TakeFirsts(10, true);
        QStringList ids;
        for (const I_KVDataInfo* record : taken)
            ids << record->GetID();
        qDeleteAll(taken);
        EXPECT_EQ(ids, QStringList({ "/a", "/b", "/c", "/d" }));
        EXPECT_EQ(file.count(), 0u);
        EXPECT_EQ(file.getFileCount(), 0u);
        EXPECT_EQ(file.getSize(), 0u);
    }
}

TEST_F(RecordFile, ClearLeavesEmptyFilesAndZeroCounts)
{
    const QString name = Name();
    C_KVDataInfoFile file(name);
    for (const char* id : { "/a", "/b" })
        ASSERT_TRUE(file.Add(File(id, 5).get()));
    // Flushing first gives the files real content, so the zero sizes below prove that Clear
    // truncates them. The zero counts must also reach the disk without another Flush.
    ASSERT_TRUE(file.Flush());
    file.Clear();
    EXPECT_EQ(file.count(), 0u);
    EXPECT_EQ(SizeOf(name), 0);
    EXPECT_EQ(SizeOf(name + ".idx"), 0);
    EXPECT_EQ(CountFile(name), QStringList({ "count,fcount,size", "0", "0", "0" }));
    ASSERT_TRUE(file.Add(File("/c").get()));
    EXPECT_EQ(IDs(file), QStringList({ "/c" }));
}

TEST_F(RecordFile, CompactionKeepsExactlyTheTextsOfTheList)
{
    const QString name = Name();
    C_KVDataInfoFile file(name);
    qint64 kept = 0;
    // Numbers are padded to two digits, /f00 to /f39, so the sorted order is also the numeric one.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(file.Add(File(QStringLiteral("/f%1").arg(i, 2, 10, QLatin1Char('0')), i).get()));
    // Removes 0, 3, 6 and so on up to 39, which is 14 records, and leaves 26 spread over the whole
    // list.
    for (int i = 0; i < 40; i += 3)
        ASSERT_TRUE(file.Delete(File(QStringLiteral("/f%1").arg(i, 2, 10, QLatin1Char('0'))).get()));
    const QStringList before = IDs(file);
    // Adds up the UTF-8 length of each remaining text. Compaction must bring the data file to
    // exactly this size, with no separators or padding between texts. GetAll hands over the
    // records, so each is deleted here.
    for (const I_KVDataInfo* record : file.GetAll(false)) {
        kept += record->Serialize().toUtf8().size();
        delete record;
    }
    ASSERT_TRUE(file.Flush());
    // Deleting a record leaves its text in the data file; only compaction gives the space back.
    EXPECT_GT(SizeOf(name), kept);
    const unsigned count = file.count();
    const unsigned long long size = file.getSize();

    ASSERT_TRUE(file.Compact());
    EXPECT_EQ(SizeOf(name), kept);
    EXPECT_EQ(IDs(file), before);
    EXPECT_EQ(file.count(), count);
    EXPECT_EQ(file.getSize(), size);
    // These are the working names of a compaction: the copy with its index and count file, and the
    // index awaiting its rename. None may remain after success.
    for (const QString& leftover : { name + "tmp", name + "tmp.idx", name + "tmp.count", name + ".idx.tmp" })
        EXPECT_FALSE(QFileInfo::exists(leftover)) << leftover.toStdString();
    // The list goes on after compaction, and reads the same once reopened.
    ASSERT_TRUE(file.Add(File("/f99").get()));
    // Opened while the first object is still alive and without a Flush, so the addition after
    // compaction must already be readable from the files.
    C_KVDataInfoFile reopened(name);
    EXPECT_EQ(IDs(reopened), QStringList(before) << "/f99");
}

TEST_F(RecordFile, AFailedCompactionLeavesTheOriginalWhole)
{
    const QString name = Name();
    C_KVDataInfoFile file(name);
    for (const char* id : { "/a", "/b", "/c" })
        ASSERT_TRUE(file.Add(File(id).get()));
    ASSERT_TRUE(file.Delete(File("/b").get()));
    ASSERT_TRUE(file.Flush());
    // Keeps the exact bytes of the data file, including the text of the deleted /b, to show later
    // that the failed attempt did not touch it.
    const QByteArray data = [&] {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // The copy cannot be written where a folder of its name stands.
    ASSERT_TRUE(QDir().mkpath(name + "tmp.idx"));
    EXPECT_FALSE(file.Compact());
    EXPECT_TRUE(m_log.Contains("C_KVDataInfoFile::Compact()"));
    QFile after(name);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), data);
    EXPECT_EQ(IDs(file), QStringList({ "/a", "/c" }));
    // The data part of the unfinished copy must be cleared away, as a leftover under this name is
    // what an opening list takes for a compaction to finish.
    EXPECT_FALSE(QFileInfo::exists(name + "tmp"));
    EXPECT_FALSE(m_log.Contains("perdu"));
}

TEST_F(RecordFile, ACompactionStoppedAfterItsIndexIsFinishedOnOpening)
{
    const QString name = Name();
    const QString copy = Name(QStringLiteral("lists/deep/copy"));
    {
        C_KVDataInfoFile file(name);
        for (const char* id : { "/a", "/b", "/c", "/d" })
            ASSERT_TRUE(file.Add(File(id).get()));
        // With /a gone, the compacted texts no longer sit where the old data file has them, so the
        // new index only reads correctly together with the new data.
        ASSERT_TRUE(file.Delete(File("/a").get()));
    }
    ASSERT_TRUE(C_KVDataInfoFile::CopyDataInfoFile(name, copy));
    {
        // The compaction runs on a copy to obtain a matching pair of new index and new data, while
        // the list under test keeps its old data file.
        C_KVDataInfoFile compacted(copy);
        ASSERT_TRUE(compacted.Compact());
    }
    // What a stop between the two renames leaves: the new index in place, the new data beside.
    ASSERT_TRUE(QFile::remove(name + ".idx"));
    ASSERT_TRUE(QFile::copy(copy + ".idx", name + ".idx"));
    ASSERT_TRUE(QFile::copy(copy, name + "tmp"));
    // Opening must notice the waiting data file and move it into place. The size check tells the
    // compacted data from the old, which still holds the text of /a.
    C_KVDataInfoFile reopened(name);
    EXPECT_EQ(IDs(reopened), QStringList({ "/b", "/c", "/d" }));
    EXPECT_FALSE(QFileInfo::exists(name + "tmp"));
    EXPECT_EQ(SizeOf(name), SizeOf(copy));
}

TEST_F(RecordFile, ARewrittenIndexCountsOnlyOnceTheCountFileNamesIt)
{
    const QString name = Name();
    QByteArray before;
    {
        C_KVDataInfoFile file(name);
        for (const char* id : { "/a", "/b", "/c" })
            ASSERT_TRUE(file.Add(File(id, 1).get()));
        ASSERT_TRUE(file.Flush());
        QFile index(name + ".idx");
        ASSERT_TRUE(index.open(QIODevice::ReadOnly));
        // This is the index with all three entries, kept to be put back later as the one that had
        // not yet been replaced.
        before = index.readAll();
        // Moves entries: the index is rewritten whole.
        ASSERT_TRUE(file.Delete(File("/a").get()));
    }
    // What a kill leaves between the count file naming the rewritten index and its rename, and
    // before the count file names it.
    struct Case {
        const char* name;
        bool named;
        QStringList ids;
    };
    // The order of the cases matters. Finishing the Named case leaves the two-entry index in place
    // again, and the NotNamed case copies that one as its unfinished rewrite.
    for (const Case& c : { Case { "Named", true, { "/b", "/c" } }, Case { "NotNamed", false, { "/a", "/b", "/c" } } }) {
        SCOPED_TRACE(c.name);
        // The count file stores only the part after ".idx.", so the file name and the "idx" value
        // set below must be built from the same text.
        const QString copy = name + ".idx.c1_" + c.name;
        ASSERT_TRUE(QFile::copy(name + ".idx", copy));
        QFile index(name + ".idx");
        ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(index.write(before), before.size());
        index.close();
        ValueList counts(name + ".count");
        ASSERT_TRUE(counts.Load(true, false));
        // The count has to fit the index that should win: 2 entries for the rewritten one, 3 for
        // the old one. The old index can still show /a because deletion left its text in the data
        // file.
        counts["count"] = c.named ? "2" : "3";
        if (c.named)
            counts["idx"] = QStringLiteral("c1_") + c.name;
        ASSERT_TRUE(counts.Save(true, 3));
        {
            C_KVDataInfoFile reopened(name);
            EXPECT_EQ(IDs(reopened), c.ids);
            // In both cases the extra file is gone after opening: renamed over the index when it
            // was named, discarded when it was not.
            EXPECT_FALSE(QFileInfo::exists(copy));
        }
        // Once the rename is settled, the count file is back to its three usual columns and no
        // longer carries "idx".
        EXPECT_EQ(CountFile(name).value(0), "count,fcount,size");
    }
}

TEST_F(RecordFile, DamagedTextsAreSkippedAndLoggedOnce)
{
    const QString name = Name();
    {
        C_KVDataInfoFile file(name);
        for (const char* id : { "/a", "/b", "/c", "/d" })
            ASSERT_TRUE(file.Add(File(id).get()));
    }
    // Every record text opens with its envelope; spoil the second and the fourth.
    QFile data(name);
    ASSERT_TRUE(data.open(QIODevice::ReadWrite));
    QByteArray bytes = data.readAll();
    int spoiled = 0;
    // n counts the texts from 0, so 1 and 3 are /b and /d. Only one byte of each is overwritten,
    // which keeps every length and position in the file valid.
    for (int at = bytes.indexOf("type=0|"), n = 0; at >= 0; at = bytes.indexOf("type=0|", at + 1), ++n) {
        if (n == 1 || n == 3) {
            bytes[at] = 'X';
            ++spoiled;
        }
    }
    // Guards the test itself: if the marker no longer appeared in the texts, nothing would be
    // damaged and the checks below would mean little.
    ASSERT_EQ(spoiled, 2);
    data.seek(0);
    data.write(bytes);
    data.close();

    C_KVDataInfoFile file(name);
    EXPECT_EQ(IDs(file), QStringList({ "/a", "/c" }));
    int errors = 0;
    for (const QString& line : m_log.Texts())
        errors += line.contains("C_KVDataInfoFile::GetAll() > datainfo read error : ");
    // Two texts are damaged, yet the whole read reports a single error line.
    EXPECT_EQ(errors, 1);
    // The damaged record keeps its place in the index, so position 1 yields null instead of moving
    // /c up.
    EXPECT_EQ(file.GetDataInfo(1), nullptr);
    EXPECT_EQ(file.Exists(File("/b").get()), nullptr);
}

TEST_F(RecordFile, RefusesATextBeyondTheIndexLimit)
{
    C_KVDataInfoFile file(false);
    ASSERT_TRUE(file.Add(File("/a").get()));
    // The identifier alone takes 70001 bytes. The refusal must come before anything is recorded,
    // so that the count and the earlier record stay as they were.
    EXPECT_FALSE(file.Add(File("/" + QString(70000, QLatin1Char('n'))).get()));
    EXPECT_EQ(file.count(), 1u);
    EXPECT_EQ(IDs(file), QStringList({ "/a" }));
}

TEST_F(RecordFile, MemoryModeWritesNoFiles)
{
    QStringList ids;
    {
        C_KVDataInfoFile file(true);
        EXPECT_TRUE(file.IsInMemory());
        for (const char* id : { "/b", "/a" })
            ASSERT_TRUE(file.Add(File(id).get()));
        ids = IDs(file);
        // A missing folder would list as empty too, so its existence is checked first to give the
        // next line meaning.
        EXPECT_TRUE(QDir(tmppath()).exists());
        EXPECT_TRUE(QDir(tmppath()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        // Both calls must succeed in memory mode although there is no file to work on, and must
        // not create one either.
        EXPECT_TRUE(file.Compact());
        EXPECT_TRUE(file.Flush());
        EXPECT_TRUE(QDir(tmppath()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    EXPECT_EQ(ids, QStringList({ "/a", "/b" }));
}

TEST_F(RecordFile, AnotherObjectOverTheSameFilesSeesEveryFinishedChange)
{
    const QString name = Name();
    C_KVDataInfoFile writer(name);
    ASSERT_TRUE(writer.Add(File("/a").get()));
    ASSERT_TRUE(writer.Add(File("/c").get()));
    C_KVDataInfoFile reader(name);
    EXPECT_EQ(reader.count(), 2u);
    EXPECT_EQ(IDs(reader), QStringList({ "/a", "/c" }));
    ASSERT_TRUE(writer.Add(File("/b").get()));
    // An object that is already open does not have to notice the other's change by itself; Reload
    // reads the files anew. No Flush is needed on the writer's side, and the same holds in the
    // other direction below.
    reader.Reload();
    EXPECT_EQ(IDs(reader), QStringList({ "/a", "/b", "/c" }));
    ASSERT_TRUE(reader.Delete(File("/a").get()));
    writer.Reload();
    EXPECT_EQ(IDs(writer), QStringList({ "/b", "/c" }));

    EXPECT_TRUE(C_KVDataInfoFile::DeleteDataInfoFile(name));
    EXPECT_FALSE(QFileInfo::exists(name));
    // Both objects are still alive when the files are deleted. A later addition must fail and must
    // not bring back the list or its count file.
    EXPECT_FALSE(writer.Add(File("/d").get()));
    EXPECT_FALSE(QFileInfo::exists(name + ".count"));
}

// A list left for a while gives back its buffers: what it held is on disk at once, and searches,
// reads and changes after it go on as before.
TEST_F(RecordFile, AReleasedListIsOnDiskAndWorksOnAsBefore)
{
    const QString name = Name();
    C_KVDataInfoFile file(name);
    file.SetSorted(true);
    for (const char* id : { "/m", "/c", "/x", "/a" })
        ASSERT_TRUE(file.Add(File(id, 3).get()));
    ASSERT_NE(std::unique_ptr<I_KVDataInfo>(file.Exists(File("/x").get())), nullptr);
    // The descriptors this process holds on the list's files.
    const auto open = [&name] {
        int count = 0;
        // On Linux this folder holds one link per open descriptor. Matching the start of the
        // target also catches the index and count files, whose names begin with the list's.
        for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::Files | QDir::System))
            count += fd.symLinkTarget().startsWith(name) ? 1 : 0;
        return count;
    };
    // Shows that the counting works and that something was open; otherwise the zero after Release
    // would prove nothing.
    EXPECT_GT(open(), 0);
    ASSERT_TRUE(file.Release());
    EXPECT_EQ(open(), 0) << "a released list holds no file open";
    {
        // The second object reads only what is on disk, so it shows that Release wrote everything
        // out: four records of 3 bytes, 12 in all.
        C_KVDataInfoFile reader(name);
        EXPECT_EQ(IDs(reader), QStringList({ "/a", "/c", "/m", "/x" }));
        EXPECT_EQ(reader.getSize(), 12u);
    }
    EXPECT_NE(std::unique_ptr<I_KVDataInfo>(file.Exists(File("/c").get())), nullptr);
    EXPECT_EQ(std::unique_ptr<I_KVDataInfo>(file.Exists(File("/b").get())), nullptr);
    // Changing a released list must take up its files again, and the new record has to land
    // between /a and /c.
    ASSERT_TRUE(file.Add(File("/b", 1).get()));
    EXPECT_EQ(IDs(file), QStringList({ "/a", "/b", "/c", "/m", "/x" }));
    ASSERT_TRUE(file.Release());
    C_KVDataInfoFile reader(name);
    EXPECT_EQ(IDs(reader), QStringList({ "/a", "/b", "/c", "/m", "/x" }));
}

TEST_F(RecordFile, CopyAndDeleteByName)
{
    const QString name = Name();
    const QString copy = Name(QStringLiteral("lists/deep/copy"));
    C_KVDataInfoFile file(name);
    ASSERT_TRUE(file.Add(File("/a").get()));
    EXPECT_TRUE(C_KVDataInfoFile::CopyDataInfoFile(name, copy));
    // A copy does not overwrite: the second call fails because the target now exists.
    EXPECT_FALSE(C_KVDataInfoFile::CopyDataInfoFile(name, copy));
    {
        C_KVDataInfoFile copied(copy);
        EXPECT_EQ(IDs(copied), QStringList({ "/a" }));
    }
    EXPECT_TRUE(C_KVDataInfoFile::DeleteDataInfoFile(copy));
    // Nothing is left under this name after the first call, so deleting again reports false.
    EXPECT_FALSE(C_KVDataInfoFile::DeleteDataInfoFile(copy));
    for (const QString& path : { copy, copy + ".idx", copy + ".count" })
        EXPECT_FALSE(QFileInfo::exists(path));
}

// Many records in random order: the order, every search and the files on reopening agree with a
// plain sort, through block splits, removals and a rewritten index.
TEST_F(RecordFile, LargeListsStaySortedAndSearchable)
{
    const QString name = Name();
    QStringList ids;
    // Even numbers get an "é" and odd ones do not, as in "/Folder 1/File 1" and "/Folder 2/éFile
    // 2". This mixes identifiers that ASCII alone can order with ones that need more, and the
    // closing number keeps each unique.
    for (int i = 0; i < 3000; ++i)
        ids << QStringLiteral("/Folder %1/%2File %3").arg(i % 17).arg(i % 2 ? "" : "é").arg(i);
    QStringList shuffled = ids;
    // The fixed seed makes the generator give the same sequence on each run, so a failure can be
    // repeated.
    std::mt19937 random(7);
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    std::sort(ids.begin(), ids.end(),
        [](const QString& a, const QString& b) { return C_KVDataInfoFile::CompareID(a, b) < 0; });
    {
        C_KVDataInfoFile file(name);
        for (const QString& id : shuffled)
            ASSERT_TRUE(file.Add(File(id, 1).get()));
        EXPECT_EQ(IDs(file), ids);
        for (int i = 0; i < ids.size(); i += 7)
            ASSERT_EQ(file.GetDataInfoIndex(File(ids.at(i)).get()), i);
        // The first 1000 of the shuffled names are scattered over the sorted list, so removals hit
        // its start, middle and end alike.
        for (int i = 0; i < 1000; ++i)
            ASSERT_TRUE(file.Delete(File(shuffled.at(i)).get()));
    }
    // Takes the same 1000 names out of the expected list, which stays sorted, leaving 3000 - 1000
    // = 2000 to compare with the reopened files.
    for (int i = 0; i < 1000; ++i)
        ids.removeOne(shuffled.at(i));
    C_KVDataInfoFile file(name);
    EXPECT_EQ(file.count(), 2000u);
    EXPECT_EQ(file.getFileCount(), 2000u);
    EXPECT_EQ(IDs(file), ids);
    for (int i = 0; i < ids.size(); i += 11)
        ASSERT_EQ(file.GetDataInfoIndex(File(ids.at(i)).get()), i);
}

// Identifiers that part in plain ASCII are ordered without Qt's folding: the order must stay the one
// of the case-insensitive comparison with the case-sensitive one deciding ties, for every pair.
TEST(RecordFileOrder, TheQuickComparisonAgreesWithQtsFoldingThenCase)
{
    // The samples aim at the edges of a shortcut: signs whose codes lie between the two ASCII
    // cases, accented letters after a common ASCII start, texts that are prefixes of others, and
    // characters beyond 16 bits that fill two QChars. In the tree paths, e1/ must precede e10
    // because '/' (0x2F) is below '0' (0x30).
    const QStringList texts = { "", "a", "A", "b", "B", "_", "[", "`", "{", "@", "Z", "z", "ab", "aB", "Ab", "a/b",
        "a/B", "a0", "a/", "é", "É", "e", "E", "ß", "ss", "SS", "ǅ", "ǆ", "Ǆ", "a\u00e9b", "a\u00c9b", "aéc",
        QString::fromUtf8("\xf0\x90\x90\xa8"), QString::fromUtf8("\xf0\x90\x90\x80"), "/Users/x/Report.txt",
        "/Users/x/report.txt", "/Users/x/report.txt2", "/Users/x/Report", "/Users/X/report.txt",
        "/tree/d1/e1/file 0.txt", "/tree/d1/e10/file 0.txt", "/tree/d1/e1", "/tree/d1/E1" };
    for (const QString& a : texts) {
        for (const QString& b : texts) {
            const int folded = QString::compare(a, b, Qt::CaseInsensitive);
            const int expected = folded != 0 ? folded : QString::compare(a, b, Qt::CaseSensitive);
            const int got = C_KVDataInfoFile::CompareID(a, b);
            // Only the sign of a comparison is defined, so both results are reduced to -1, 0 or 1
            // first; -32 and -1 would count as agreeing.
            EXPECT_EQ((got > 0) - (got < 0), (expected > 0) - (expected < 0))
                << a.toStdString() << " vs " << b.toStdString();
        }
    }
}

TEST(RecordFileOrder, ByteComparisonAgreesWithTheTextComparison)
{
    const QStringList texts = { "", "a", "A", "b", "_", "[", "ab", "aB", "Ab", "a/b", "a/B", "é", "É", "e", "z", "Z",
        "abc", "abd", "ABC", "/Users/x/Report.txt", "/Users/x/report.txt", "/Users/x/report.txt2", "ß", "ss" };
    for (const QString& a : texts) {
        const QByteArray utf8 = a.toUtf8();
        for (const QString& b : texts) {
            const int expected = C_KVDataInfoFile::CompareID(a, b);
            // The left side is passed as raw bytes with a length, the right side as both UTF-8 and
            // QString. The expected value comes from CompareID, which the test above holds against
            // Qt, so the two functions must describe one order.
            const int got
                = C_KVDataInfoFile::CompareUtf8(utf8.constData(), static_cast<uint32_t>(utf8.size()), b.toUtf8(), b);
            EXPECT_EQ((got > 0) - (got < 0), (expected > 0) - (expected < 0))
                << a.toStdString() << " vs " << b.toStdString();
        }
    }
}

} // namespace
