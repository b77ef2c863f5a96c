// The stop flag is process-wide, so its test has a program of its own.
#include "KVListingCacheTestKit.h"

using namespace ListingCacheKit;

namespace {
TEST_F(ListingCache, StopEndsLoadingAndListingAtOnce)
{
    {
        C_KVDataInfoCachePhysical cache(30);
        ASSERT_TRUE(cache.AddData(File("/a/x.txt").get(), true, false));
        ASSERT_TRUE(cache.AddData(File("/a/b/y.txt").get(), true, false));
    }
    C_KVDataInfoCachePhysical loaded(30);
    ASSERT_TRUE(loaded.IsLoaded());
    EXPECT_EQ(ListNames(loaded, "/a", 0), (QStringList { "/a/b/", "/a/b/y.txt", "/a/x.txt" }));

    C_KVDataInfoCachePhysical::StopCache();
    EXPECT_TRUE(C_KVDataInfoCachePhysical::IsStopped());
    EXPECT_EQ(ListNames(loaded, "/a", 0), QStringList {});
    EXPECT_EQ(ListNames(loaded, "/a", 1), QStringList {});

    C_KVDataInfoCachePhysical stopped(30);
    EXPECT_FALSE(stopped.IsLoaded());
    EXPECT_FALSE(stopped.IsInError());
    EXPECT_TRUE(stopped.InitFromDisk());
    EXPECT_FALSE(stopped.IsLoaded());

    // An engine started again in the same process loads and lists again.
    C_KVDataInfoCachePhysical::RestartCache();
    EXPECT_FALSE(C_KVDataInfoCachePhysical::IsStopped());
    C_KVDataInfoCachePhysical restarted(30);
    ASSERT_TRUE(restarted.IsLoaded());
    EXPECT_EQ(ListNames(restarted, "/a", 0), (QStringList { "/a/b/", "/a/b/y.txt", "/a/x.txt" }));
}
} // namespace
