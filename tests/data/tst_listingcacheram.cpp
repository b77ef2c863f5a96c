// The memory switch is process-wide and never cleared, so its test has a program of its own.
#include "KVListingCacheTestKit.h"

#include <QDir>

using namespace ListingCacheKit;

namespace {
TEST_F(ListingCache, InMemoryCacheWritesOnlyItsMarks)
{
    C_KVDataInfoCachePhysical::SetChacheInRAM();
    C_KVDataInfoCachePhysical cache(31);
    ASSERT_TRUE(cache.IsLoaded());
    ASSERT_TRUE(StoreListing(cache, "/", { File("/x.txt").release(), Folder("/d").release() }));
    ASSERT_TRUE(cache.AddData(File("/p/q/r.txt").get(), true, false));
    // The rename carries along everything below the folder, so the file added as /p/q/r.txt is
    // listed as /s/q/r.txt.
    ASSERT_TRUE(cache.Update(Folder("/p").get(), Folder("/s").get()));
    EXPECT_EQ(ListNames(cache, "/", 0), (QStringList { "/d/", "/s/", "/s/q/", "/s/q/r.txt", "/x.txt" }));
    // The rename keeps the initialised state of /p/q under its new path, while /d is known only as
    // an entry in the listing of the root.
    EXPECT_TRUE(cache.IsDirInit(Folder("/s/q").get(), nullptr));
    EXPECT_FALSE(cache.IsDirInit(Folder("/d").get(), nullptr));
    EXPECT_FALSE(cache.IsEmpty());

    // The records stay in memory, so the marks file is the only entry the folder may hold.
    EXPECT_EQ(
        QDir(cache.GetCacheFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList { "cache.cfg" });
    const QMap<QString, QString> marks = ReadMarks(cache.GetCacheFolder() + "cache.cfg");
    EXPECT_EQ(marks.value("dirID"), "5");
    EXPECT_EQ(marks.size(), 4);
}
} // namespace
