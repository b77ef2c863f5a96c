/*
 * Tests C_KVDataInfoCachePhysical, a listing cache on disk, both through its calls and through the
 * files it leaves. A cache opened with number n works in the folder "#n/" below cachepath(), where
 * dir.list holds the folder records and cache.cfg holds the next folder id together with the
 * completeness marks. A folder's id ties these together: it names the folder's own "#<id>"
 * directory and is the key of its mark. Tests store records, then open a second object on the same
 * number to see what really reached the disk, sometimes after editing cache.cfg or dir.list in
 * between. IsDirInit answers whether a folder's listing is complete, which is a different question
 * from whether the folder is known, for which GetFolderID returns a non-zero id.
 */
#include "KVListingCacheTestKit.h"

#include "data/C_KVDataInfoFile.h"
#include "data/I_KVChildInfo.h"
#include "foundation/KVPaths.h"
#include "tests/support/KVReportCapture.h"

#include <QDir>
#include <QFile>

#include <tuple>

using namespace ListingCacheKit;

namespace {
TEST_F(ListingCache, NewCacheMakesItsFolderAndCounter)
{
    C_KVDataInfoCachePhysical cache(7);
    const QString folder = cachepath() + "#7/";
    EXPECT_EQ(cache.GetCacheFolder(), folder);
    EXPECT_TRUE(QFile::exists(folder + "cache.cfg"));
    for (const char* file : { "dir.list", "dir.list.idx", "dir.list.count" })
        EXPECT_TRUE(QFile::exists(folder + file)) << file;
    // The counter is the sole entry, since no folder is complete yet. It starts at 1 because
    // GetFolderID uses 0 for a folder the cache does not know.
    EXPECT_EQ(ReadMarks(folder + "cache.cfg"), (QMap<QString, QString> { { "dirID", "1" } }));
    EXPECT_TRUE(cache.IsLoaded());
    EXPECT_TRUE(cache.IsEmpty());
    EXPECT_FALSE(cache.IsInError());
}

TEST_F(ListingCache, FolderCounterCountsWrapsAndDetectsCorruption)
{
    C_KVReportCapture capture;
    C_KVDataInfoCachePhysical cache(1);
    const QString marksPath = cache.GetCacheFolder() + "cache.cfg";
    // Each call returns the current counter and saves the following one, so after 1, 2 and 3 have
    // been given out the file holds 4.
    EXPECT_EQ(cache.GetANewfolderID(), 1UL);
    EXPECT_EQ(cache.GetANewfolderID(), 2UL);
    EXPECT_EQ(cache.GetANewfolderID(), 3UL);
    EXPECT_EQ(ReadMarks(marksPath).value("dirID"), "4");

    // The largest 32-bit value is still given out, and the counter then wraps to 1, skipping 0. A
    // stored 0 is returned as it is but puts the cache in error, and the file moves on to 1.
    for (const auto& [stored, given, next, error] : QList<std::tuple<QString, unsigned long, QString, bool>> {
             { "4294967295", 4294967295UL, "1", false }, { "0", 0UL, "1", true } }) {
        ValueList marks(marksPath);
        marks["dirID"] = stored;
        ASSERT_TRUE(marks.Save(true, 3));
        // A new object has to start from the edited file, not from the counter the first object
        // reached.
        C_KVDataInfoCachePhysical reopened(1);
        EXPECT_EQ(reopened.GetANewfolderID(), given) << stored.toStdString();
        EXPECT_EQ(ReadMarks(marksPath).value("dirID"), next) << stored.toStdString();
        EXPECT_EQ(reopened.IsInError(), error) << stored.toStdString();
    }
    EXPECT_TRUE(capture.Contains("   -Error-C_KVDataInfoCachePhysical::GetANewfolderID() ID 0 !! Cache corrupted !"));
}

TEST_F(ListingCache, CompletenessMarksFollowTheMarksFile)
{
    {
        C_KVDataInfoCachePhysical cache(2);
        ASSERT_TRUE(StoreListing(cache, "/", { File("/x.txt").release(), Folder("/d").release() }));
        // Storing the listing of "/" completes "/" alone. "/d" is now known as one of its records,
        // but nothing has been said about what "/d" contains.
        EXPECT_TRUE(cache.IsDirInit(Folder("/").get(), nullptr));
        EXPECT_FALSE(cache.IsDirInit(Folder("/d").get(), nullptr));
        EXPECT_FALSE(cache.IsEmpty());
        // The record returned by Exists belongs to the caller, hence the unique_ptr.
        std::unique_ptr<I_KVDataInfo> found(cache.Exists(File("/x.txt").get()));
        ASSERT_TRUE(found);
        EXPECT_EQ(NameOf(found.get()), "/x.txt");
        EXPECT_EQ(ListNames(cache, "/", 1), (QStringList { "/d/", "/x.txt" }));
    }
    const QString marksPath = cachepath() + "#2/cache.cfg";
    const QMap<QString, QString> pairs = ReadMarks(marksPath);
    QString rootKey;
    // With one complete folder, the marks file has two entries: the counter and the root's mark.
    // Whatever key is not "dirID" is therefore the root's id.
    for (auto it = pairs.begin(); it != pairs.end(); ++it)
        if (it.key() != "dirID")
            rootKey = it.key();
    ASSERT_FALSE(rootKey.isEmpty());
    // The first pass gives the mark a value other than the "1" of a complete folder, the second
    // deletes the entry. In both cases a newly opened cache must treat the root as not complete.
    for (const QString& value : { QString("2"), QString() }) {
        ValueList marks(marksPath);
        marks.Load(true);
        if (value.isEmpty())
            marks.Delete(rootKey);
        else
            marks[rootKey] = value;
        ASSERT_TRUE(marks.Save(true, 3));
        C_KVDataInfoCachePhysical cache(2);
        EXPECT_FALSE(cache.IsDirInit(Folder("/").get(), nullptr)) << value.toStdString();
    }
}

TEST_F(ListingCache, ListsByDepthOptionsAndRoot)
{
    C_KVDataInfoCachePhysical cache(3);
    // With true as its second argument AddData also makes the missing parents known, so storing
    // z.txt is enough for "/Root/a/b/c/" to show up in the listings below.
    ASSERT_TRUE(cache.AddData(File("/Root/a/x.txt").get(), true, false));
    ASSERT_TRUE(cache.AddData(File("/Root/a/b/y.txt").get(), true, false));
    ASSERT_TRUE(cache.AddData(File("/Root/a/b/c/z.txt").get(), true, false));
    ASSERT_TRUE(cache.AddData(Folder("/Root/a/e").get(), true, false));

    // Depth 1 gives the direct children, depth 2 adds the children of "b", and depth 0 has no
    // limit, so z.txt, three levels down, appears in the last listing alone.
    EXPECT_EQ(ListNames(cache, "/Root/a", 1), (QStringList { "/Root/a/b/", "/Root/a/e/", "/Root/a/x.txt" }));
    EXPECT_EQ(ListNames(cache, "/Root/a", 2),
        (QStringList { "/Root/a/b/", "/Root/a/b/c/", "/Root/a/b/y.txt", "/Root/a/e/", "/Root/a/x.txt" }));
    EXPECT_EQ(ListNames(cache, "/Root/a", 0),
        (QStringList {
            "/Root/a/b/", "/Root/a/b/c/", "/Root/a/b/c/z.txt", "/Root/a/b/y.txt", "/Root/a/e/", "/Root/a/x.txt" }));
    const auto root = Folder("/Root");
    // A root is put before the path for the search and cut from the names returned: "/a" under
    // "/Root" reads the stored "/Root/a" and yields "/a/x.txt". Without the root, "/a" is a
    // different folder that was never stored.
    EXPECT_EQ(ListNames(cache, "/a", 1, root.get()), (QStringList { "/a/b/", "/a/e/", "/a/x.txt" }));
    EXPECT_TRUE(cache.IsDirInit(Folder("/a").get(), root.get()));
    EXPECT_FALSE(cache.IsDirInit(Folder("/a").get(), nullptr));

    struct Case {
        bool noFolders, noFiles, firstOnly;
        QStringList expected;
    };
    // The last case shows which file comes first: x.txt lies directly in the listed folder and
    // wins over the files of "b" and "c", although its name sorts after theirs.
    for (const Case& c :
        QList<Case> { { true, false, false, { "/Root/a/b/c/z.txt", "/Root/a/b/y.txt", "/Root/a/x.txt" } },
            { false, true, false, { "/Root/a/b/", "/Root/a/b/c/", "/Root/a/e/" } },
            { true, false, true, { "/Root/a/x.txt" } } }) {
        s_KVLISTOptions options;
        options.depth = 0;
        options.filesOnly = c.noFolders;
        options.foldersOnly = c.noFiles;
        options.firstOnly = c.firstOnly;
        // List creates the container when it is handed a null pointer, and the caller has to free
        // it.
        I_KVDataContainer* out = nullptr;
        EXPECT_TRUE(cache.List(Folder("/Root/a").get(), nullptr, out, options));
        std::unique_ptr<I_KVDataContainer> owned(out);
        QStringList names = Names(owned.get());
        // The names are compared as a set, so the order in which List returns them does not matter
        // here.
        names.sort();
        EXPECT_EQ(names, c.expected) << c.noFolders << c.noFiles << c.firstOnly;
    }
}

TEST_F(ListingCache, ChildSummaryCoversTheTreeButNotSiblings)
{
    C_KVDataInfoCachePhysical cache(4);
    ASSERT_TRUE(cache.AddData(File("/a/x", 5).get(), true, false));
    ASSERT_TRUE(cache.AddData(File("/a/s/y", 7).get(), true, false));
    // "/ab" begins with the same letters as "/a" but is a sibling, so its 100 must stay out of the
    // sum. What remains is 5 + 7 = 12 in two files; the subfolder "/a/s" adds nothing to the
    // count.
    ASSERT_TRUE(cache.AddData(File("/ab/z", 100).get(), true, false));
    I_KVChildInfo* info = nullptr;
    ASSERT_TRUE(cache.GetChildInfo(Folder("/a").get(), &info));
    std::unique_ptr<I_KVChildInfo> owned(info);
    EXPECT_EQ(info->Count(), 2u);
    EXPECT_EQ(info->GetSize(), 12u);
}

TEST_F(ListingCache, FolderWithoutIdentifierPutsTheCacheInError)
{
    C_KVReportCapture capture;
    const QString folder = cachepath() + "#5/";
    {
        // This object is gone before dir.list is opened directly, and the list object is gone
        // before the cache is opened again, so that two owners never work on the files at once.
        C_KVDataInfoCachePhysical cache(5);
        ASSERT_TRUE(cache.AddData(File("/a/x").get(), true, false));
    }
    {
        C_KVDataInfoFile list(folder + "dir.list");
        auto broken = Folder("/broken");
        // A folder record carries its id in the application data. "-" is no number, so the next
        // load meets a folder whose records and mark cannot be found.
        broken->SetApplicationData("-");
        ASSERT_TRUE(list.Add(broken.get()));
    }
    C_KVDataInfoCachePhysical cache(5);
    // One such record fails the whole load: the cache is in error and does not count as loaded.
    EXPECT_TRUE(cache.IsInError());
    EXPECT_FALSE(cache.IsLoaded());
    EXPECT_TRUE(capture.Contains("   -Error-C_KVDataInfoCachePhysical::InitFromDisk() dir with no id !"));

    EXPECT_EQ(cache.CleanCache(), &cache);
    // The damage is an error of the error topic; the cleaning is an ordinary line.
    for (const auto& [text, level, tag] : QList<std::tuple<QString, e_KVReportType, unsigned long>> {
             { "   -Error-C_KVDataInfoCachePhysical::InitFromDisk() dir with no id !", KVREPORT_ERROR, 2048 },
             { "C_KVDataInfoCachePhysical::CleanCache() !", KVREPORT_PRIMARY, 1 } }) {
        bool seen = false;
        // Text, level and tag must match on the same line, which a search for the text alone would
        // not show.
        for (const C_KVReportCapture::Line& line : capture.Lines())
            seen = seen || (line.text == text && line.level == level && line.tag == tag);
        EXPECT_TRUE(seen) << text.toStdString();
    }
    EXPECT_FALSE(cache.IsInError());
    EXPECT_TRUE(cache.IsEmpty());
    // Cleaning removes the record files as well as the folders' directories and leaves cache.cfg
    // with the counter back at 1. InitFromDisk then brings the object back to the loaded state.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList { "cache.cfg" });
    EXPECT_EQ(ReadMarks(folder + "cache.cfg"), (QMap<QString, QString> { { "dirID", "1" } }));
    EXPECT_TRUE(cache.InitFromDisk());
    EXPECT_TRUE(cache.IsLoaded());
}

TEST_F(ListingCache, StoresFollowCompletenessAndParents)
{
    C_KVReportCapture capture;
    C_KVDataInfoCachePhysical cache(6);
    C_KVDataContainer empty(true, false);
    // The call succeeds but does not make "/a" known, as the id 0 on the next line shows.
    EXPECT_TRUE(cache.AddList(Folder("/a").get(), nullptr, &empty, false));
    EXPECT_EQ(cache.GetFolderID(Folder("/a").get()), 0UL);

    ASSERT_TRUE(StoreListing(cache, "/", { File("/x.txt").release(), Folder("/d").release() }));
    // "/d" is known from the root's listing but is not complete. Adding one file would leave a
    // partial listing, so AddData refuses when its second argument is false.
    EXPECT_FALSE(cache.AddData(File("/d/y.txt").get(), false, false));
    EXPECT_TRUE(capture.Contains("C_KVDataInfoCachePhysical::AddData() parent dir not init in the cache, cannot add"));
    // An empty listing is still a listing: it completes "/d", and the same AddData call now
    // succeeds.
    ASSERT_TRUE(StoreListing(cache, "/d", {}));
    EXPECT_TRUE(cache.AddData(File("/d/y.txt").get(), false, false));

    // With true the missing parents are created and also marked complete, although neither "/p"
    // nor "/p/q" was ever listed.
    EXPECT_TRUE(cache.AddData(File("/p/q/r.txt").get(), true, false));
    EXPECT_TRUE(cache.IsDirInit(Folder("/p").get(), nullptr));
    EXPECT_TRUE(cache.IsDirInit(Folder("/p/q").get(), nullptr));
    EXPECT_EQ(ListNames(cache, "/p/q", 1), QStringList { "/p/q/r.txt" });
}

// What a store stopped between making the root known and marking it leaves: the root known, not
// complete, holding nothing. Stores go on below it as below an unknown root.
TEST_F(ListingCache, ABareRootTakesStoresLikeAnUnknownOne)
{
    {
        C_KVDataInfoCachePhysical cache(11);
        // Adding the root as a record gives it an id but no mark, which is the state of a store
        // stopped halfway.
        ASSERT_TRUE(cache.AddData(Folder("/").get(), false, false));
        ASSERT_NE(cache.GetFolderID(Folder("/").get()), 0UL);
        EXPECT_FALSE(cache.IsDirInit(Folder("/").get(), nullptr));
    }
    C_KVDataInfoCachePhysical cache(11);
    EXPECT_FALSE(cache.IsDirInit(Folder("/").get(), nullptr));
    // A known but incomplete folder normally refuses this call, as "/d" does in
    // StoresFollowCompletenessAndParents. The bare root is the exception, because a refusal here
    // would block later stores for good.
    EXPECT_TRUE(cache.AddData(File("/x.txt").get(), false, false));
    // The parents "/p" and "/p/q" are created here even though the second argument is false.
    EXPECT_TRUE(cache.AddData(File("/p/q/r.txt").get(), false, false));
    EXPECT_TRUE(cache.IsDirInit(Folder("/").get(), nullptr));
    EXPECT_EQ(ListNames(cache, "/", 1), (QStringList { "/p/", "/x.txt" }));
    // Opened while the other object still exists, so the root's mark must already be on disk.
    C_KVDataInfoCachePhysical reopened(11);
    EXPECT_TRUE(reopened.IsDirInit(Folder("/").get(), nullptr));
}

TEST_F(ListingCache, RemoveTakesTheWholeTree)
{
    C_KVDataInfoCachePhysical cache(8);
    ASSERT_TRUE(cache.AddData(File("/t/u/v/w.txt").get(), true, false));
    // The ids are read before the removal, because afterwards the paths no longer lead to them.
    const unsigned long uId = cache.GetFolderID(Folder("/t/u").get());
    const unsigned long vId = cache.GetFolderID(Folder("/t/u/v").get());
    ASSERT_NE(uId, 0UL);
    // The directory of "/t/u/v" lies directly in the cache folder, not inside that of "/t/u".
    // Removing a tree therefore means removing each folder's directory and mark separately.
    ASSERT_TRUE(QDir(cache.GetCacheFolder() + "#" + QString::number(vId)).exists());
    EXPECT_TRUE(cache.Remove(Folder("/t/u").get()));
    EXPECT_EQ(cache.GetFolderID(Folder("/t/u").get()), 0UL);
    EXPECT_EQ(cache.GetFolderID(Folder("/t/u/v").get()), 0UL);
    EXPECT_FALSE(QDir(cache.GetCacheFolder() + "#" + QString::number(uId)).exists());
    EXPECT_FALSE(QDir(cache.GetCacheFolder() + "#" + QString::number(vId)).exists());
    const auto marks = ReadMarks(cache.GetCacheFolder() + "cache.cfg");
    EXPECT_FALSE(marks.contains(QString::number(uId)));
    EXPECT_FALSE(marks.contains(QString::number(vId)));
    // The parent "/t" stays and lists as empty.
    EXPECT_EQ(ListNames(cache, "/t", 1), QStringList {});

    C_KVDataInfoCachePhysical single(9);
    ASSERT_TRUE(StoreListing(single, "/", { File("/x.txt").release() }));
    EXPECT_FALSE(single.IsEmpty());
    EXPECT_TRUE(single.Remove(File("/x.txt").get()));
    // The cache counts as empty again once its last record is gone, even though the root had been
    // listed.
    EXPECT_TRUE(single.IsEmpty());
}

TEST_F(ListingCache, UpdateReplacesInPlaceAndRefusesOtherFoldersOrKinds)
{
    C_KVReportCapture capture;
    C_KVDataInfoCachePhysical cache(10);
    ASSERT_TRUE(cache.AddData(File("/a/x.txt", 1).get(), true, false));
    EXPECT_TRUE(cache.Update(File("/a/x.txt", 1).get(), File("/a/x.txt", 2, "2021-02-02 00:00:00").get()));
    // The last argument of ListNames adds "=size" to file names. A single entry with size 2 shows
    // that the old record was replaced and not joined by a second one.
    EXPECT_EQ(ListNames(cache, "/a", 1, nullptr, true), QStringList { "/a/x.txt=2" });
    // A different parent folder or a change between file and folder is refused, and the record
    // stays as the first update left it.
    EXPECT_FALSE(cache.Update(File("/a/x.txt").get(), File("/b/x.txt").get()));
    EXPECT_TRUE(capture.Contains("datainfos not in same folder, cannot update, make a copy/move"));
    EXPECT_FALSE(cache.Update(File("/a/x.txt").get(), Folder("/a/x.txt").get()));
    EXPECT_TRUE(capture.Contains("not two node or two leaf, cannot make such an update"));
    EXPECT_EQ(ListNames(cache, "/a", 1, nullptr, true), QStringList { "/a/x.txt=2" });
}

TEST_F(ListingCache, RenamedFolderTakesItsTreeAlong)
{
    C_KVDataInfoCachePhysical cache(11);
    ASSERT_TRUE(cache.AddData(File("/a/old/x.txt").get(), true, false));
    ASSERT_TRUE(cache.AddData(File("/a/old/sub/y.txt").get(), true, false));
    const unsigned long oldId = cache.GetFolderID(Folder("/a/old").get());
    ASSERT_TRUE(cache.Update(Folder("/a/old").get(), Folder("/a/new").get()));
    // The folder keeps its id through the rename, so its directory and mark remain valid under the
    // new name.
    EXPECT_EQ(cache.GetFolderID(Folder("/a/new").get()), oldId);
    EXPECT_EQ(cache.GetFolderID(Folder("/a/old").get()), 0UL);
    // The new path has to reach the folders further down as well, otherwise "/a/old/sub" would
    // still be found while its parent is gone.
    EXPECT_EQ(cache.GetFolderID(Folder("/a/old/sub").get()), 0UL);
    EXPECT_TRUE(cache.IsDirInit(Folder("/a/new/sub").get(), nullptr));
    EXPECT_EQ(
        ListNames(cache, "/a", 0), (QStringList { "/a/new/", "/a/new/sub/", "/a/new/sub/y.txt", "/a/new/x.txt" }));
    std::unique_ptr<I_KVDataInfo> found(cache.Exists(File("/a/new/sub/y.txt").get()));
    EXPECT_TRUE(found);
}

TEST_F(ListingCache, MovedFolderTakesItsFilesAndLeavesNothingBehind)
{
    C_KVDataInfoCachePhysical cache(12);
    ASSERT_TRUE(StoreListing(cache, "/", {}));
    EXPECT_TRUE(cache.IsDirInit(Folder("/").get(), nullptr));
    EXPECT_EQ(ListNames(cache, "/", 1), QStringList {});
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(cache.AddData(File(QString("/src/f%1").arg(i)).get(), true, false));
    ASSERT_TRUE(cache.AddData(Folder("/dst").get(), true, false));
    // With true as the last argument the source is removed after the copy. Five files are moved so
    // that a loop skipping records while it deletes them would leave some behind.
    ASSERT_TRUE(cache.Copy(Folder("/src").get(), Folder("/dst/src").get(), true));
    EXPECT_EQ(cache.GetFolderID(Folder("/src").get()), 0UL);
    EXPECT_EQ(ListNames(cache, "/dst/src", 1),
        (QStringList { "/dst/src/f0", "/dst/src/f1", "/dst/src/f2", "/dst/src/f3", "/dst/src/f4" }));
    EXPECT_EQ(ListNames(cache, "/", 1), QStringList { "/dst/" });
    EXPECT_FALSE(cache.IsInError());
}

TEST_F(ListingCache, CopyIntoItsOwnTreeIsRefused)
{
    C_KVReportCapture capture;
    C_KVDataInfoCachePhysical cache(18);
    ASSERT_TRUE(cache.AddData(File("/src/sub/x").get(), true, false));
    const QStringList before = ListNames(cache, "/", 0);
    // The destination lies below the source, so a recursive copy would keep meeting the folders it
    // has just made. The call is refused before anything is stored, which the full listing taken
    // before confirms.
    EXPECT_FALSE(cache.Copy(Folder("/src").get(), Folder("/src/sub/src").get(), false));
    EXPECT_TRUE(capture.Contains("   -Error-C_KVDataInfoCachePhysical::Copy() > dst is inside src"));
    EXPECT_TRUE(cache.IsInError());
    EXPECT_EQ(ListNames(cache, "/", 0), before);
}

// The "#<id>" folders of the cache folder, one per folder file.
QStringList FolderFolders(const C_KVDataInfoCachePhysical& cache)
{
    return QDir(cache.GetCacheFolder()).entryList(QStringList { "#*" }, QDir::Dirs | QDir::NoDotAndDotDot);
}

TEST_F(ListingCache, ListingAgainHoldsEachRecordOnceAndKeepsTheFolder)
{
    C_KVDataInfoCachePhysical cache(14);
    ASSERT_TRUE(StoreListing(cache, "/", { Folder("/d").release() }));
    const unsigned long dId = cache.GetFolderID(Folder("/d").get());
    const QStringList folders = FolderFolders(cache);
    // An upload into a folder not listed yet is stored anyway.
    ASSERT_TRUE(cache.AddData(File("/d/up.txt", 1).get(), false, true));
    // Then the folder's listing arrives, with the uploaded file in its new state.
    ASSERT_TRUE(StoreListing(cache, "/d", { File("/d/up.txt", 2).release(), File("/d/other.txt", 3).release() }));
    // The uploaded file is listed once, with size 2 from the listing and not size 1 from the
    // upload.
    EXPECT_EQ(ListNames(cache, "/d", 1, nullptr, true), (QStringList { "/d/other.txt=3", "/d/up.txt=2" }));
    // Listing the parent again keeps the folder, its records and its mark.
    ASSERT_TRUE(StoreListing(cache, "/", { Folder("/d").release(), File("/x.txt").release() }));
    // AddFolder on a known folder returns its existing id. A new one would add another "#<id>"
    // directory and cut "/d" off from its records and its mark.
    EXPECT_EQ(cache.AddFolder(Folder("/d").get()), dId);
    EXPECT_EQ(FolderFolders(cache), folders);
    EXPECT_TRUE(cache.IsDirInit(Folder("/d").get(), nullptr));
    EXPECT_EQ(ListNames(cache, "/", 0), (QStringList { "/d/", "/d/other.txt", "/d/up.txt", "/x.txt" }));
    // A file copied over another is held once, as copied.
    ASSERT_TRUE(cache.Copy(File("/x.txt", 9).get(), File("/d/other.txt", 9).get(), false));
    EXPECT_EQ(ListNames(cache, "/d", 1, nullptr, true), (QStringList { "/d/other.txt=9", "/d/up.txt=2" }));
    I_KVChildInfo* info = nullptr;
    ASSERT_TRUE(cache.GetChildInfo(Folder("/d").get(), &info));
    std::unique_ptr<I_KVChildInfo> owned(info);
    // The overwritten file counts once with its new size: 9 for other.txt and 2 for up.txt make
    // 11.
    EXPECT_EQ(info->Count(), 2u);
    EXPECT_EQ(info->GetSize(), 11u);
}

TEST_F(ListingCache, ListingUnderARootLandsInTheStoredTree)
{
    C_KVDataInfoCachePhysical cache(15);
    const auto root = Folder("/Root");
    C_KVDataContainer tree(true, false);
    for (I_KVDataInfo* record :
        QList<I_KVDataInfo*> { File("/a/x.txt").release(), Folder("/a/b").release(), File("/a/b/y.txt").release() }) {
        // Add leaves the caller's object alone, so the released record still has to be deleted
        // here while the container goes on being used.
        tree.Add(record);
        delete record;
    }
    ASSERT_TRUE(cache.AddList(Folder("/a").get(), root.get(), &tree, true));
    // The names in the listing are relative to the root, so the records must land below "/Root"
    // and no second tree may start at "/a".
    EXPECT_EQ(cache.GetFolderID(Folder("/a").get()), 0UL);
    EXPECT_EQ(cache.GetFolderID(Folder("/a/b").get()), 0UL);
    EXPECT_TRUE(cache.IsDirInit(Folder("/Root/a/b").get(), nullptr));
    EXPECT_EQ(ListNames(cache, "/a", 0, root.get()), (QStringList { "/a/b/", "/a/b/y.txt", "/a/x.txt" }));
    EXPECT_EQ(ListNames(cache, "/Root/a", 0), (QStringList { "/Root/a/b/", "/Root/a/b/y.txt", "/Root/a/x.txt" }));

    C_KVDataContainer level(true, false);
    auto c = Folder("/a/b/c");
    level.Add(c.get());
    // A listing of one level completes "/a/b" alone. Its new subfolder "c" becomes known but stays
    // incomplete, unlike "/a/b" in the recursive store above.
    ASSERT_TRUE(cache.AddList(Folder("/a/b").get(), root.get(), &level, false));
    EXPECT_TRUE(cache.GetFolderID(Folder("/Root/a/b/c").get()) != 0);
    EXPECT_FALSE(cache.IsDirInit(Folder("/a/b/c").get(), root.get()));
    EXPECT_TRUE(cache.IsDirInit(Folder("/a/b").get(), root.get()));
}

TEST_F(ListingCache, ReLoadReadsTheMarksAnotherObjectWrote)
{
    C_KVDataInfoCachePhysical first(16);
    ASSERT_TRUE(StoreListing(first, "/", { Folder("/d").release() }));
    ASSERT_TRUE(StoreListing(first, "/d", { File("/d/y").release() }));
    C_KVDataInfoCachePhysical second(16);
    EXPECT_TRUE(second.IsDirInit(Folder("/d").get(), nullptr));
    EXPECT_EQ(ListNames(second, "/d", 1), QStringList { "/d/y" });

    ValueList marks(first.GetCacheFolder() + "cache.cfg");
    ASSERT_TRUE(marks.Load(true));
    marks.Delete(QString::number(first.GetFolderID(Folder("/d").get())));
    ASSERT_TRUE(marks.Save(true, 3));
    // The first object still stores after its mark for "/d" was deleted on disk. This store must
    // not bring that mark back, or the check after ReLoad would find "/d" complete.
    ASSERT_TRUE(first.AddData(File("/z").get(), false, false));
    second.ReLoad();
    EXPECT_FALSE(second.IsDirInit(Folder("/d").get(), nullptr));
    EXPECT_TRUE(second.IsDirInit(Folder("/").get(), nullptr));
    // Losing the mark does not lose the folder: "/d/" is still listed in its parent, next to the
    // "/z" added by the other object.
    EXPECT_EQ(ListNames(second, "/", 1), (QStringList { "/d/", "/z" }));
}

TEST_F(ListingCache, DuplicateIdentifierIsLoggedAndTheLastFolderKeepsIt)
{
    C_KVReportCapture capture;
    const QString folder = cachepath() + "#17/";
    {
        C_KVDataInfoCachePhysical cache(17);
        ASSERT_TRUE(cache.AddData(File("/a/x").get(), true, false));
    }
    unsigned long aId = 0;
    {
        C_KVDataInfoCachePhysical cache(17);
        aId = cache.GetFolderID(Folder("/a").get());
        ASSERT_NE(aId, 0UL);
    }
    {
        C_KVDataInfoFile list(folder + "dir.list");
        auto twin = Folder("/b");
        // "/b" receives the id of "/a", so both records now point to the same directory.
        twin->SetApplicationData(QString::number(aId));
        ASSERT_TRUE(list.Add(twin.get()));
    }
    C_KVDataInfoCachePhysical cache(17);
    EXPECT_TRUE(capture.Contains("   -Error-C_KVDataInfoCachePhysical::InitFromDisk() dir with duplicate id !"));
    // Unlike a missing id, a duplicate one is logged without failing the load.
    EXPECT_TRUE(cache.IsLoaded());
    EXPECT_FALSE(cache.IsInError());
    // "/b" reads the records stored under the shared id, and these still carry the name they were
    // stored with, hence "/a/x".
    EXPECT_EQ(ListNames(cache, "/b", 1), QStringList { "/a/x" });
}

// A few thousand items, changed in every way, then reloaded: the cache lists what the vault now holds.
TEST_F(ListingCache, LargeTreeSurvivesChangesAndReload)
{
    QMap<QString, uint64_t> model; // absolute name -> size; folders end with "/" and have size 0
    {
        C_KVDataInfoCachePhysical cache(13);
        C_KVDataContainer tree(true, false);
        model.insert("/", 0);
        // Few folders, many files: each folder costs a few synchronous writes, a file does not.
        for (int d = 0; d < 12; ++d) {
            const QString dir = QString("/d%1").arg(d);
            auto folder = Folder(dir);
            tree.Add(folder.get());
            model.insert(dir + "/", 0);
            for (int s = 0; s < 2; ++s) {
                const QString sub = QString("%1/s%2").arg(dir).arg(s);
                auto subFolder = Folder(sub);
                tree.Add(subFolder.get());
                model.insert(sub + "/", 0);
                for (int f = 0; f < 100; ++f) {
                    const QString name = QString("%1/f%2.txt").arg(sub).arg(f);
                    tree.Add(File(name, f + 1).get());
                    model.insert(name, f + 1);
                }
            }
        }
        ASSERT_TRUE(cache.AddList(Folder("/").get(), nullptr, &tree, true));

        // No parents need to be created, because the recursive AddList has already completed
        // "/d0".
        ASSERT_TRUE(cache.AddData(File("/d0/new.txt", 3).get(), false, false));
        model.insert("/d0/new.txt", 3);
        ASSERT_TRUE(cache.AddData(Folder("/d0/made").get(), true, false));
        model.insert("/d0/made/", 0);
        ASSERT_TRUE(
            cache.Update(File("/d1/s0/f0.txt", 1).get(), File("/d1/s0/f0.txt", 999, "2022-01-01 00:00:00").get()));
        model["/d1/s0/f0.txt"] = 999;
        ASSERT_TRUE(cache.Update(File("/d1/s0/f1.txt").get(), File("/d1/s0/g1.txt", 2).get()));
        model.remove("/d1/s0/f1.txt");
        model.insert("/d1/s0/g1.txt", 2);
        ASSERT_TRUE(cache.Update(Folder("/d2").get(), Folder("/e2").get()));
        // keys() returns a copy, so the model can be changed inside the loop. Cutting four
        // characters removes "/d2/", which turns "/d2/s0/" into "/e2/s0/" and the folder's own key
        // into "/e2/".
        for (const QString& key : model.keys())
            if (key.startsWith("/d2/")) {
                model.insert("/e2/" + key.mid(4), model.value(key));
                model.remove(key);
            }
        ASSERT_TRUE(cache.Copy(Folder("/d3/s1").get(), Folder("/d4/s1copy").get(), false));
        ASSERT_TRUE(cache.Copy(Folder("/d5/s1").get(), Folder("/d6/s1moved").get(), true));
        for (const QString& key : model.keys()) {
            if (key.startsWith("/d3/s1/"))
                model.insert("/d4/s1copy/" + key.mid(7), model.value(key));
            if (key.startsWith("/d5/s1/")) {
                model.insert("/d6/s1moved/" + key.mid(7), model.value(key));
                model.remove(key);
            }
        }
        ASSERT_TRUE(cache.Copy(File("/d7/s0/f5.txt", 6).get(), File("/d8/f5.txt", 6).get(), true));
        model.remove("/d7/s0/f5.txt");
        model.insert("/d8/f5.txt", 6);
        ASSERT_TRUE(cache.Remove(Folder("/d9").get()));
        ASSERT_TRUE(cache.Remove(File("/d10/s1/f3.txt").get()));
        for (const QString& key : model.keys())
            if (key.startsWith("/d9/") || key == "/d10/s1/f3.txt")
                model.remove(key);
        EXPECT_FALSE(cache.IsInError());
    }
    model.remove("/");
    QStringList expected;
    // Written in the form ListNames uses with sizes: folders end with "/" and have no size, files
    // read "name=size".
    for (auto it = model.begin(); it != model.end(); ++it)
        expected << (it.key().endsWith('/') ? it.key() : it.key() + "=" + QString::number(it.value()));
    expected.sort();

    // The writing object has gone out of scope, so everything checked from here on comes from
    // disk.
    C_KVDataInfoCachePhysical reloaded(13);
    EXPECT_TRUE(reloaded.IsLoaded());
    EXPECT_EQ(ListNames(reloaded, "/", 0, nullptr, true), expected);
    // A renamed folder keeps its mark, whereas a copied one is not complete even though all its
    // files are listed.
    EXPECT_TRUE(reloaded.IsDirInit(Folder("/e2/s1").get(), nullptr));
    EXPECT_FALSE(reloaded.IsDirInit(Folder("/d4/s1copy").get(), nullptr));
    EXPECT_EQ(reloaded.GetFolderID(Folder("/d5/s1").get()), 0UL);
    EXPECT_EQ(reloaded.GetFolderID(Folder("/d2").get()), 0UL);
    I_KVChildInfo* info = nullptr;
    ASSERT_TRUE(reloaded.GetChildInfo(Folder("/d6").get(), &info));
    std::unique_ptr<I_KVChildInfo> owned(info);
    // "/d6" holds s0, s1 and the moved s1moved with 100 files each; the three folders themselves
    // are not counted.
    EXPECT_EQ(info->Count(), 300u);

    // The same tree listed afresh from the vault and stored in a new cache lists the same.
    C_KVDataContainer fresh(true, false);
    for (auto it = model.begin(); it != model.end(); ++it) {
        const QString name = it.key();
        if (name.endsWith('/')) {
            fresh.Add(Folder(name.left(name.size() - 1)).get());
        } else {
            // One file was updated with a later date, so it needs that date here for the two
            // caches to agree below.
            const bool changed = name == "/d1/s0/f0.txt";
            fresh.Add(File(name, it.value(), changed ? "2022-01-01 00:00:00" : "2020-01-01 00:00:00").get());
        }
    }
    C_KVDataInfoCachePhysical other(19);
    ASSERT_TRUE(other.AddList(Folder("/").get(), nullptr, &fresh, true));
    EXPECT_EQ(ListNames(other, "/", 0, nullptr, true), ListNames(reloaded, "/", 0, nullptr, true));
    // One file updated in place, one inside a renamed folder and one moved to another folder: for
    // each, size and date must match those of a plain fresh store.
    for (const QString& name : { QString("/d1/s0/f0.txt"), QString("/e2/s0/f7.txt"), QString("/d8/f5.txt") }) {
        std::unique_ptr<I_KVDataInfo> inReloaded(reloaded.Exists(File(name).get()));
        std::unique_ptr<I_KVDataInfo> inFresh(other.Exists(File(name).get()));
        ASSERT_TRUE(inReloaded && inFresh) << name.toStdString();
        EXPECT_EQ(inReloaded->GetSize(), inFresh->GetSize()) << name.toStdString();
        EXPECT_EQ(inReloaded->GetDateLastModif(), inFresh->GetDateLastModif()) << name.toStdString();
    }
}

// A listing that reads the completeness file on disk each time the cache takes a record from it.
class C_WatchedListing : public C_KVDataContainer
{
public:
    C_WatchedListing(const QString& marksPath, QStringList keys)
        : C_KVDataContainer(true, false)
        , m_marksPath(marksPath)
        , m_keys(std::move(keys))
    {
    }
    I_KVDataInfo* Extract(unsigned long index) override
    {
        // Reading the file shows what another process would find if this one stopped at this very
        // record; asking the cache could give an answer from memory.
        const QMap<QString, QString> marks = ReadMarks(m_marksPath);
        for (const QString& key : qAsConst(m_keys))
            m_markedMeanwhile = m_markedMeanwhile || marks.contains(key);
        return C_KVDataContainer::Extract(index);
    }
    bool MarkedMeanwhile() const { return m_markedMeanwhile; }

private:
    QString m_marksPath;
    QStringList m_keys;
    bool m_markedMeanwhile = false;
};

TEST_F(ListingCache, FolderListedAgainIsNotMarkedOnDiskUntilStored)
{
    for (const bool recursive : { false, true }) {
        // Each pass has its own cache number, so the second does not start from what the first
        // stored.
        C_KVDataInfoCachePhysical cache(recursive ? 21 : 20);
        ASSERT_TRUE(StoreListing(cache, "/t", { Folder("/t/s").release(), File("/t/x", 1).release() }));
        ASSERT_TRUE(StoreListing(cache, "/t/s", { File("/t/s/y", 1).release() }));
        const QString marksPath = cache.GetCacheFolder() + "cache.cfg";
        QStringList keys { QString::number(cache.GetFolderID(Folder("/t").get())) };
        // A recursive listing also replaces the content of "/t/s", so that folder's mark has to be
        // absent during the store too.
        if (recursive)
            keys << QString::number(cache.GetFolderID(Folder("/t/s").get()));
        // The folders must be complete beforehand, otherwise finding no mark during the store
        // would prove nothing.
        for (const QString& key : keys)
            ASSERT_EQ(ReadMarks(marksPath).value(key), "1") << key.toStdString();

        C_WatchedListing listing(marksPath, keys);
        listing.Add(Folder("/t/s").get());
        listing.Add(File("/t/x", 2).get());
        if (recursive)
            listing.Add(File("/t/s/y", 2).get());
        // AddList has to withdraw the marks before it takes the first record and restore them once
        // all are stored. A stop in between then leaves an incomplete folder, not a complete one
        // with a mixture of old and new records.
        ASSERT_TRUE(cache.AddList(Folder("/t").get(), nullptr, &listing, recursive));
        EXPECT_FALSE(listing.MarkedMeanwhile()) << recursive;
        for (const QString& key : keys)
            EXPECT_EQ(ReadMarks(marksPath).value(key), "1") << recursive << " " << key.toStdString();
        // Without recursion "/t/s" is kept as it was, so y stays at size 1; the recursive pass
        // brings it to 2. x is 2 in both.
        EXPECT_EQ(ListNames(cache, "/t", 0, nullptr, true),
            (QStringList { "/t/s/", "/t/s/y=" + QString(recursive ? "2" : "1"), "/t/x=2" }))
            << recursive;
    }
}
} // namespace
