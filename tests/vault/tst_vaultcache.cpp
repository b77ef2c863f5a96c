// The caching proxy over a remote vault in memory, with the real listing cache on disk in a
// temporary HOME: what is answered from the cache, what is asked of the vault, and how changes
// follow.
#include "vault/C_KVVaultCachePysical.h"

#include "KVFakeRemoteVault.h"
#include "tests/data/KVQStringPrint.h"

#include "core/I_KVInternetCheckConnexion.h"
#include "core/KVCentreHooks.h"
#include "core/ValueList.h"
#include "data/C_KVChildInfo.h"
#include "data/C_KVDataInfoCachePhysical.h"
#include "data/C_KVVaultLocalConfig.h"
#include "data/C_KVVaultRemoteConfig.h"
#include "data/I_KVMetaVaultInfo.h"
#include "data/KVDataTypes.h"
#include "foundation/KVMachineKey.h"
#include "foundation/KVPaths.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVTempHome.h"
#include "vault/C_KVVaultCachePysicalInfo.h"
#include "vault/C_KVVaultResult.h"

#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The IDs that C_Registry::GetVaultInfo() knows: the whole remote tree, a view of it below /Root/,
// a remote vault with another init ID, and a local one. The last two exist to be refused.
constexpr long kVaultID = 200001;
constexpr long kViewID = 200002;
constexpr long kOtherInitID = 200003;
constexpr long kLocalID = 200004;

// Installed through SetMachineKeySource() for the length of each test, so the key is the same on
// every call and does not depend on the host.
QString TestMachineKey()
{
    return QStringLiteral("-2077411283");
}

// Installs itself as the process-wide lookup of vault configurations and puts the previous one
// back when destroyed. Instances must therefore end in the reverse order of their creation, or an
// outdated pointer would be restored. Only GetVaultInfo() looks at the ID; the other two lookups
// return fixed values.
class C_Registry : public I_KVMetaVaultInfo
{
public:
    C_Registry()
        : m_previous(KVGetMetaVaultInfo())
    {
        KVSetMetaVaultInfo(this);
    }
    ~C_Registry() override { KVSetMetaVaultInfo(m_previous); }
    long GetVaultID(const I_KVVaultInfo*) override { return -1; }
    e_KVType GetDataType(long) override { return KVTYPE_FILE; }
    // Each call allocates a new configuration and keeps no pointer to it, so it belongs to the
    // caller. The first two cases share the init ID kTree and differ only in the root, which is
    // what makes one a view of the other. An unknown ID gives null.
    I_KVVaultInfo* GetVaultInfo(long id) override
    {
        const auto remote = [](const QString& root, int32_t init) {
            auto* config = new C_KVVaultRemoteConfig(root);
            config->SetInitId(init);
            return config;
        };
        switch (id) {
        case kVaultID:
            return remote(QString(), C_KVFakeRemoteVault::kTree);
        case kViewID:
            return remote("/Root/", C_KVFakeRemoteVault::kTree);
        case kOtherInitID:
            return remote("/", 999);
        case kLocalID:
            return new C_KVVaultLocalConfig("/");
        default:
            return nullptr;
        }
    }

private:
    I_KVMetaVaultInfo* m_previous;
};

// Offline for a number of questions, then online; counts the questions.
class C_Connectivity : public I_KVInternetCheckConnexion
{
public:
    explicit C_Connectivity(int offlineAnswers)
        : m_offline(offlineAnswers)
    {
    }
    // The counter is raised before the comparison: with three offline answers, questions 1 to 3
    // get KVCHECK_NO_ANSWER and the fourth KVCHECK_CONNECTED. It is mutable because this method is
    // const, and atomic so that another thread may ask.
    e_KVInternetConnexionCheckStatus GetCurrentStatus() const override
    {
        return ++asked <= m_offline ? KVCHECK_NO_ANSWER : KVCHECK_CONNECTED;
    }
    void SetStatus(e_KVInternetConnexionCheckStatus) override { }
    e_KVInternetConnexionCheckStatus CheckInternetConnexion() override { return KVCHECK_CONNECTED; }
    void CurlErrorCallback(int) override { }
    e_KVConnexionType GetCurrentType() override { return e_KVConnexionType(); }
    e_KVConnexionType CheckConnexionType() override { return e_KVConnexionType(); }
    void SetType(e_KVConnexionType) override { }
    // Takes over the detector and has no use for it, so it is deleted here rather than leaked.
    void SetDTC(I_KVDetectConnexionType* detector) override { delete detector; }

    mutable std::atomic<int> asked { 0 };

private:
    int m_offline;
};

// The tests name folders with and without the closing slash, "/d/" to list and "/d" to delete;
// listings give the name back with it. Unless told otherwise the record belongs to the tree, not
// to a view.
std::unique_ptr<C_KVDataFolderInfo> Folder(const QString& name, long vault = C_KVFakeRemoteVault::kTree)
{
    return std::make_unique<C_KVDataFolderInfo>(name, vault, QStringLiteral("-"));
}

// The size shows up behind "=" in List(), which is how a replaced file is told from the old one.
// The date is the same for each record, so it makes no difference between them.
std::unique_ptr<C_KVDataFileInfo> File(const QString& name, uint64_t size = 10, long vault = C_KVFakeRemoteVault::kTree)
{
    auto file = std::make_unique<C_KVDataFileInfo>(name, vault, QStringLiteral("-"));
    file->SetSize(size);
    file->SetDateLastModif("2020-01-01 00:00:00");
    return file;
}

class VaultCache : public ::testing::Test
{
protected:
    // Builds /top.txt (3 bytes), /d/ with x.txt (5) and keep.txt (7), and /Root/a/v.txt (9). With
    // the root that makes four folders, hence the four listings a read of the whole tree costs in
    // the tests below. AddView() makes kViewID address what lies under /Root/.
    void SetUp() override
    {
        RegisterDataTypes();
        SetMachineKeySource(&TestMachineKey);
        m_remote->AddFolder("/d");
        m_remote->AddFile("/d/x.txt", 5);
        m_remote->AddFile("/d/keep.txt", 7);
        m_remote->AddFile("/top.txt", 3);
        m_remote->AddFolder("/Root/a");
        m_remote->AddFile("/Root/a/v.txt", 9);
        m_remote->AddView(kViewID, "/Root/");
        ASSERT_TRUE(Open(m_proxy));
    }
    // The proxy goes first, while the connection check and the key source it may call are still
    // installed.
    void TearDown() override
    {
        m_proxy.reset();
        SetStandaloneInternetCheck(nullptr);
        SetMachineKeySource(nullptr);
    }

    // A proxy over the fake remote vault, which it then owns.
    bool Open(std::unique_ptr<C_KVVaultCachePysical>& proxy)
    {
        proxy = std::make_unique<C_KVVaultCachePysical>();
        // m_remoteOwned must be filled before each call, as release() on an empty pointer would
        // leave m_remote null. Afterwards m_remote only observes: it is valid while the proxy
        // holds the vault and serves the counters and scripts of the tests.
        m_remote = m_remoteOwned.release();
        const C_KVVaultCachePysicalInfo config(m_remote);
        return proxy->Init(&config);
    }
    // Closes the proxy and hands the remote vault to the next one.
    void Reopen()
    {
        // Shut() makes the proxy give up the vault without deleting it. Without this call the
        // proxy and m_remoteOwned would both own it, and it would be deleted when Open() replaces
        // the proxy.
        m_proxy->Shut();
        m_remoteOwned.reset(m_remote);
        ASSERT_TRUE(Open(m_proxy));
    }

    // Turns a listing into text that can be compared: a folder is its name, a file its name and
    // size, such as "/top.txt=3". The names are sorted, so the order in the container does not
    // matter. If the request hands out no container, the list is empty.
    QStringList List(
        const I_KVDataInfo* folder, s_KVLISTOptions options = s_KVLISTOptions(), e_KVNetResult expected = KVNET_OK)
    {
        I_KVDataContainer* out = nullptr;
        EXPECT_EQ(m_proxy->Req_LIST(1, folder, out, options), expected);
        std::unique_ptr<I_KVDataContainer> owned(out);
        QStringList names;
        for (unsigned long i = 0; owned && i < owned->Count(); ++i) {
            // Extract() passes the record to the caller while its slot stays in the container. If
            // the slots closed up, the rising index would skip every second record.
            std::unique_ptr<I_KVDataInfo> record(owned->Extract(i));
            names << C_KVFakeRemoteVault::NameOf(record.get())
                    + (record->GetType() == KVTYPE_FOLDER ? QString() : "=" + QString::number(record->GetSize()));
        }
        names.sort();
        return names;
    }
    QStringList List(const QString& folder) { return List(Folder(folder).get()); }
    // The folder of the cache is named after the tree's ID, not after kVaultID, so the tree and
    // its views share one cache.
    QString CacheFile(const QString& name) const
    {
        return cachepath() + "#" + QString::number(C_KVFakeRemoteVault::kTree) + "/" + name;
    }

    // The order of the members matters: the home comes first and outlives the rest, and the proxy
    // comes last, so it is destroyed before the registry it looks vaults up in.
    C_KVTempHome m_home;
    C_Registry m_registry;
    std::unique_ptr<C_KVFakeRemoteVault> m_remoteOwned { new C_KVFakeRemoteVault(kVaultID) };
    C_KVFakeRemoteVault* m_remote = m_remoteOwned.get();
    std::unique_ptr<C_KVVaultCachePysical> m_proxy;
};

// Plain success (0) counts as well as the codes that leave nothing to delete. 46 comes back
// further down as the result of a listing that is accepted without a retry.
TEST(VaultCacheResults, DeleteResults)
{
    for (e_KVNetResult result : { 0, 22, 46, 47, 50 })
        EXPECT_TRUE(C_KVVaultCachePysical::IsADeleteResult(result)) << result;
    for (e_KVNetResult result : { 1, 14, 21 })
        EXPECT_FALSE(C_KVVaultCachePysical::IsADeleteResult(result)) << result;
}

// The fake counts the listings it answers. Four calls with a count of 2 mean that the second pair
// came from the cache; the counter carries over Reopen(), which keeps the same fake.
TEST_F(VaultCache, ASecondListingComesFromTheCache)
{
    const QStringList root { "/Root/", "/d/", "/top.txt=3" };
    EXPECT_EQ(List("/"), root);
    EXPECT_EQ(List("/d/"), QStringList({ "/d/keep.txt=7", "/d/x.txt=5" }));
    EXPECT_EQ(m_remote->lists, 2);
    EXPECT_EQ(List("/"), root);
    EXPECT_EQ(List("/d/"), QStringList({ "/d/keep.txt=7", "/d/x.txt=5" }));
    EXPECT_EQ(m_remote->lists, 2);

    // The cache is on disk: a new proxy answers without asking either.
    Reopen();
    EXPECT_EQ(List("/"), root);
    EXPECT_EQ(m_remote->lists, 2);
}

// A folders-only answer lacks /top.txt; kept as the listing of /, it would hide that file from
// later full listings. So each of the four calls costs a request, and the full listing at the end
// is the fifth.
TEST_F(VaultCache, FoldersOnlyListingsAndFileRecordsAreNeverStored)
{
    s_KVLISTOptions foldersOnly;
    foldersOnly.foldersOnly = true;
    EXPECT_EQ(List(Folder("/").get(), foldersOnly), QStringList({ "/Root/", "/d/" }));
    EXPECT_EQ(List(Folder("/").get(), foldersOnly), QStringList({ "/Root/", "/d/" }));
    EXPECT_EQ(m_remote->lists, 2);
    EXPECT_EQ(List(File("/top.txt").get()), QStringList({ "/top.txt=3" }));
    EXPECT_EQ(List(File("/top.txt").get()), QStringList({ "/top.txt=3" }));
    EXPECT_EQ(m_remote->lists, 4);
    // Nothing of the above made / complete.
    List("/");
    EXPECT_EQ(m_remote->lists, 5);
}

// The fake gives the scripted results in turn and then answers normally. In the last case the
// first request and five retries use up all six failures, so the caller gets 8.
TEST_F(VaultCache, FailedListingsAreRetriedOnceTheServiceIsBack)
{
    const struct {
        const char* what;
        QList<e_KVNetResult> script;
        int offlineAnswers;
        e_KVNetResult result;
        int requests;
        bool stored;
    } cases[] = {
        { "a deleted-item result is not retried and is stored", { 46 }, 0, 46, 1, true },
        { "no connection: waits for the service, then lists again", { 8 }, 3, 0, 2, true },
        { "five retries at most, then nothing stored", { 8, 8, 8, 8, 8, 8 }, 0, 8, 6, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has to start without /d/ in the cache, or the listing stored by the case
        // before would answer it.
        m_proxy->ResetCache();
        C_Connectivity online(c.offlineAnswers);
        SetStandaloneInternetCheck(&online);
        m_remote->lists = 0;
        m_remote->ScriptListResults(c.script);
        s_KVLISTOptions options;
        List(Folder("/d/").get(), options, c.result);
        EXPECT_EQ(m_remote->lists, c.requests);
        // The check is asked until it reports a connection: three offline answers and the one that
        // ends the wait make four.
        if (c.offlineAnswers > 0) {
            EXPECT_EQ(online.asked, c.offlineAnswers + 1);
        }
        // Shows whether the first listing was stored: if so the count stays, otherwise one more
        // request is made. The expected result is KVNET_OK even after the 46, as the stored
        // listing is then served like any other.
        List("/d/");
        EXPECT_EQ(m_remote->lists, c.requests + (c.stored ? 0 : 1));
        // The hook points at a local of this turn of the loop, so it has to be cleared before that
        // goes out of scope.
        SetStandaloneInternetCheck(nullptr);
    }
}

// Both folders are listed first so that the cache holds them. From then on each change must reach
// the cache by itself: the listing count has to stay at its value, so a fresh read cannot cover up
// a missed update.
TEST_F(VaultCache, ChangesMadeThroughTheProxyAreMirrored)
{
    List("/");
    List("/d/");
    const int listed = m_remote->lists;

    auto added = File("/d/new.txt", 11);
    EXPECT_EQ(m_proxy->Req_PUT(1, "/tmp/local", added.get(), false, NOT_CRYPTED), KVNET_OK);
    auto replaced = File("/d/x.txt", 50);
    EXPECT_EQ(m_proxy->Req_PUT(1, "/tmp/local", replaced.get(), true, NOT_CRYPTED), KVNET_OK);
    auto created = Folder("/d/sub");
    EXPECT_EQ(m_proxy->Req_CREATE(1, created.get()), KVNET_OK);
    auto renamed = File("/d/renamed.txt", 11);
    EXPECT_EQ(m_proxy->Req_RENAME(1, File("/d/new.txt", 11).get(), renamed.get()), KVNET_OK);
    auto copied = File("/copy.txt", 3);
    EXPECT_EQ(m_proxy->Req_COPY(1, File("/top.txt", 3).get(), copied.get(), false), KVNET_OK);
    auto moved = File("/d/top.txt", 3);
    EXPECT_EQ(m_proxy->Req_MOVE(1, File("/top.txt", 3).get(), moved.get()), KVNET_OK);

    // /top.txt was copied before it was moved, so only the copy is left here. /d/ has gained
    // renamed.txt, sub/ and top.txt, and x.txt has grown from 5 to 50 bytes.
    EXPECT_EQ(List("/"), QStringList({ "/Root/", "/copy.txt=3", "/d/" }));
    EXPECT_EQ(
        List("/d/"), QStringList({ "/d/keep.txt=7", "/d/renamed.txt=11", "/d/sub/", "/d/top.txt=3", "/d/x.txt=50" }));
    EXPECT_EQ(m_remote->lists, listed);

    // One item deleted, one refused: only the deleted one leaves the cache.
    m_remote->ScriptDeleteResult("/d/keep.txt", KVNET_BAD_PARAMETER);
    const auto gone = File("/d/x.txt");
    const auto kept = File("/d/keep.txt");
    C_KVVaultResult results;
    m_proxy->Req_DELETE(1, { gone.get(), kept.get() }, true, &results);
    // Results stand in the order of the request: 0 is x.txt, 1 is keep.txt. A mixed outcome can
    // only be read from here, item by item.
    EXPECT_EQ(results.getResult(0), KVNET_OK);
    EXPECT_EQ(results.getResult(1), KVNET_BAD_PARAMETER);
    EXPECT_EQ(List("/d/"), QStringList({ "/d/keep.txt=7", "/d/renamed.txt=11", "/d/sub/", "/d/top.txt=3" }));

    // A deleted folder takes its cached tree with it; the cache then agrees with the service.
    const auto folder = Folder("/d");
    C_KVVaultResult folderResults;
    m_proxy->Req_DELETE(1, { folder.get() }, true, &folderResults);
    EXPECT_EQ(folderResults.getResult(0), KVNET_OK);
    EXPECT_EQ(List("/"), QStringList({ "/Root/", "/copy.txt=3" }));
    EXPECT_EQ(m_remote->lists, listed);
}

// Child information is taken from the cache alone and fails for a folder that was not listed.
// Existence is also settled without an existence request to the service. An absent file is not an
// error: the call returns KVNET_OK and a null record, so callers have to look at the pointer.
TEST_F(VaultCache, ExistenceChildInformationAndEmptiness)
{
    I_KVDataInfo* found = nullptr;
    // Never listed: no child information, and the service is not asked.
    I_KVChildInfo* info = nullptr;
    EXPECT_EQ(m_proxy->Req_GETCHILDINFO(1, Folder("/d/").get(), &info, false, false), KVNET_FAILURE);
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(m_remote->lists, 0);

    List("/");
    List("/d/");
    EXPECT_EQ(m_proxy->Req_GETCHILDINFO(1, Folder("/d/").get(), &info, false, false), KVNET_OK);
    ASSERT_NE(info, nullptr);
    // keep.txt and x.txt: two entries, 7 + 5 = 12 bytes.
    EXPECT_EQ(info->Count(), 2u);
    EXPECT_EQ(info->GetSize(), 12u);
    delete info;

    EXPECT_EQ(m_proxy->Req_EXIST(1, File("/d/x.txt").get(), &found), KVNET_OK);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetSize(), 5u);
    delete found;
    // The pointer still holds the address of the deleted record, so the null below shows that
    // Req_EXIST() resets its output itself when there is no such file.
    EXPECT_EQ(m_proxy->Req_EXIST(1, File("/d/none.txt").get(), &found), KVNET_OK);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(m_remote->exists, 0);

    // Starts as true, so an output that was not written would fail the check.
    bool empty = true;
    EXPECT_EQ(m_proxy->Req_IS_EMPTY(empty), KVNET_OK);
    EXPECT_FALSE(empty);
}

// Also when another request loaded the empty cache first (as the figures do at a start after the
// cache was thrown away): an empty cache is no proof that the service holds nothing.
TEST_F(VaultCache, TheFirstExistenceTestOnACacheWithoutTheTreeReadsTheWholeTree)
{
    // Each case leaves the cache in another state before the first existence test: untouched,
    // loaded by a child information request that fails, or loaded by the emptiness test. All three
    // have to end in the same full read.
    const struct {
        const char* name;
        std::function<void(C_KVVaultCachePysical&)> before;
    } cases[] = {
        { "unloaded", [](C_KVVaultCachePysical&) {} },
        { "loaded by the child information",
            [](C_KVVaultCachePysical& proxy) {
                I_KVChildInfo* info = nullptr;
                EXPECT_EQ(proxy.Req_GETCHILDINFO(1, Folder("/d/").get(), &info, false, false), KVNET_FAILURE);
                delete info;
            } },
        { "loaded by the emptiness test",
            [](C_KVVaultCachePysical& proxy) {
                bool empty = false;
                proxy.Req_IS_EMPTY(empty);
            } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        m_proxy->ResetCache();
        test.before(*m_proxy);
        // Taken after the preparation and as a difference, because the fake and its counter are
        // shared by the three cases.
        const int listsBefore = m_remote->lists;
        I_KVDataInfo* found = nullptr;
        EXPECT_EQ(m_proxy->Req_EXIST(1, File("/Root/a/v.txt").get(), &found), KVNET_OK);
        ASSERT_NE(found, nullptr);
        delete found;
        // One listing per folder: /, /d/, /Root/, /Root/a/.
        EXPECT_EQ(m_remote->lists - listsBefore, 4);
        EXPECT_EQ(m_remote->exists, 0);
        // The tree is whole from then on: an absent file is told without the service.
        EXPECT_EQ(m_proxy->Req_EXIST(1, File("/d/none.txt").get(), &found), KVNET_OK);
        EXPECT_EQ(found, nullptr);
        EXPECT_EQ(List("/d/"), QStringList({ "/d/keep.txt=7", "/d/x.txt=5" }));
        EXPECT_EQ(m_remote->lists - listsBefore, 4);
    }
}

// The root of the view is /Root/ in the tree, so listing "/" shows /a/. The result is kept in the
// shared tree and the second call needs no request.
TEST_F(VaultCache, AViewIsServedFromTheStoredTreeBelowItsRoot)
{
    EXPECT_EQ(List(Folder("/", kViewID).get()), QStringList({ "/a/" }));
    EXPECT_EQ(List(Folder("/", kViewID).get()), QStringList({ "/a/" }));
    EXPECT_EQ(m_remote->lists, 1);

    auto upload = File("/a/up.txt", 4, kViewID);
    EXPECT_EQ(m_proxy->Req_PUT(1, "/tmp/local", upload.get(), false, NOT_CRYPTED), KVNET_OK);
    // The record now reports its place in the tree, the root of the view in front of /a/. That is
    // why the lookup below finds the file under the ID of the tree, although it was uploaded
    // through the view.
    EXPECT_EQ(upload->GetAbsolutePath(), "/Root/a/");
    I_KVDataInfo* found = nullptr;
    EXPECT_EQ(m_proxy->Req_EXIST(1, File("/Root/a/up.txt").get(), &found), KVNET_OK);
    EXPECT_NE(found, nullptr);
    delete found;

    C_KVReportCapture capture;
    I_KVDataContainer* out = nullptr;
    // Two kinds of refusal: the first vault is remote but has the init ID 999, the second is a
    // local one. Each has a message of its own, matched as it is spelled in the log.
    EXPECT_EQ(m_proxy->Req_LIST(1, Folder("/", kOtherInitID).get(), out, s_KVLISTOptions()), KVNET_BAD_PARAMETER);
    EXPECT_EQ(m_proxy->Req_LIST(1, Folder("/", kLocalID).get(), out, s_KVLISTOptions()), KVNET_BAD_PARAMETER);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(capture.Contains("C_KVVaultCachePysical::Req_LIST() bad vault init code for cahcePhysical !"));
    EXPECT_TRUE(capture.Contains("C_KVVaultCachePysical::Req_LIST() param is a bad vault for cahcePhysical !"));
}

// The service accepted the upload, so the call returns KVNET_OK even though the cache could not
// take the record. The cache is then emptied and read anew rather than left without an entry the
// service has.
TEST_F(VaultCache, AFailedStoreCleansTheCacheAndRebuildsItFromTheService)
{
    List("/");
    List("/d/");
    // A record the cache cannot place, as no parent folder can be made for it.
    C_KVDataFileInfo nameless;
    nameless.SetVaultID(C_KVFakeRemoteVault::kTree);
    C_KVReportCapture capture;
    EXPECT_EQ(m_proxy->Req_PUT(1, "/tmp/local", &nameless, false, NOT_CRYPTED), KVNET_OK);
    EXPECT_TRUE(capture.Contains("   -Error-C_KVVaultCachePysical::AddToCache() Clean Cache"));
    // The whole tree read again, one listing per folder: /, /Root/, /Root/a/, /d/.
    EXPECT_EQ(m_remote->lists, 6);
    // Six requests are the two at the start and four for the rebuild. /Root/a/ was not listed by
    // the test itself and is still answered without a request, so the rebuild covered the whole
    // tree.
    EXPECT_EQ(List("/"), QStringList({ "/Root/", "/d/", "/top.txt=3" }));
    EXPECT_EQ(List("/Root/a/"), QStringList({ "/Root/a/v.txt=9" }));
    EXPECT_EQ(List("/d/"), QStringList({ "/d/keep.txt=7", "/d/x.txt=5" }));
    EXPECT_EQ(m_remote->lists, 6);
}

TEST_F(VaultCache, ACacheMarkedCorruptIsEmptiedBeforeTheNextListing)
{
    // Makes the cache write its files, so that there is a stored configuration to alter below.
    List("/");
    // Dropped without Shut(), so the fake is deleted with its proxy. m_remote is stale until it is
    // set to the new fake, which holds only /d.
    m_proxy.reset();
    m_remoteOwned.reset(new C_KVFakeRemoteVault(kVaultID));
    m_remote = m_remoteOwned.get();
    m_remote->AddFolder("/d");
    {
        // Altered while no proxy has the cache open. The next Open() still succeeds; the error
        // shows only when a record is to be stored.
        ValueList marks(CacheFile("cache.cfg"));
        ASSERT_TRUE(marks.Load(true));
        marks["dirID"] = "0";
        ASSERT_TRUE(marks.Save(true, 3));
    }
    ASSERT_TRUE(Open(m_proxy));
    // The creation is confirmed by the service; storing it fails and marks the cache corrupt.
    auto created = Folder("/e");
    EXPECT_EQ(m_proxy->Req_CREATE(1, created.get()), KVNET_OK);
    ASSERT_TRUE(m_proxy->GetCache()->IsInError());

    // One request both clears the error and refills the cache. /Root/ and /top.txt from the first
    // listing are gone, so the old content was thrown away, and /e/ is there because the service
    // has it, not because of the failed store.
    EXPECT_EQ(List("/"), QStringList({ "/d/", "/e/" }));
    EXPECT_EQ(m_remote->lists, 1);
    EXPECT_FALSE(m_proxy->GetCache()->IsInError());
    EXPECT_EQ(List("/"), QStringList({ "/d/", "/e/" }));
    EXPECT_EQ(m_remote->lists, 1);
}

// Without a vault the proxy reports the type of a cache configuration and the ID -1. After Init()
// it takes on the type and ID of the vault below it, and Shut() brings the first state back.
TEST_F(VaultCache, InitShutAndForwarding)
{
    C_KVReportCapture capture;
    C_KVVaultCachePysical bare;
    EXPECT_EQ(bare.GetType(), KVTYPE_VAULT_CACHE_CONFIG);
    EXPECT_EQ(bare.GetVaultID(), -1);
    EXPECT_FALSE(bare.Init(nullptr));
    const C_KVVaultRemoteConfig wrongType(0L);
    EXPECT_FALSE(bare.Init(&wrongType));
    // Lives on the stack, so a proxy that refuses it must not take ownership. The configuration
    // has the right type here; it is the vault's ID of -1 that makes Init() fail.
    C_KVFakeRemoteVault unnamed(-1);
    const C_KVVaultCachePysicalInfo withoutID(&unnamed);
    EXPECT_FALSE(bare.Init(&withoutID));
    EXPECT_TRUE(capture.Contains("   -Error-C_KVVaultCachePysical::Init() bad vaultinfo"));
    EXPECT_TRUE(capture.Contains("   -Error-C_KVVaultCachePysical::Init() bad vault"));

    EXPECT_EQ(m_proxy->GetType(), KVTYPE_VAULT_REMOTE_CONFIG);
    EXPECT_EQ(m_proxy->GetVaultID(), kVaultID);
    EXPECT_TRUE(m_proxy->GetVaultCapability(e_KVVaultCap(0)));
    // Both start at 0, so the maximum of 2 must have been written by the forwarded request.
    unsigned long long used = 0, maximum = 0;
    EXPECT_EQ(m_proxy->Req_INFO(1, &used, &maximum), KVNET_OK);
    EXPECT_EQ(maximum, 2u);
    EXPECT_EQ(m_proxy->Req_EXIST_LIST(1, {}, nullptr), KVNET_NOT_SUPPORTED);

    m_proxy->Shut();
    // The proxy no longer owns the fake after Shut(), so it is taken back here to be deleted once,
    // at the end of the test. The requests that follow find no vault and return
    // KVNET_BAD_PARAMETER.
    m_remoteOwned.reset(m_remote);
    EXPECT_EQ(m_proxy->GetType(), KVTYPE_VAULT_CACHE_CONFIG);
    EXPECT_EQ(m_proxy->GetVaultID(), -1);
    I_KVDataContainer* out = nullptr;
    EXPECT_EQ(m_proxy->Req_LIST(1, Folder("/").get(), out, s_KVLISTOptions()), KVNET_BAD_PARAMETER);
    QString local;
    EXPECT_EQ(m_proxy->Req_GET(1, File("/top.txt").get(), local, KVGETROLE_FETCH), KVNET_BAD_PARAMETER);
    EXPECT_TRUE(capture.Contains("C_KVVaultCachePysical::Req_GET() vault or cache si NULL !"));
}

// Listings, uploads, renames and deletions on several workers at once: none waits forever on a
// lock, and the cache ends in step with the service.
TEST_F(VaultCache, SeveralWorkersListAndChangeAtOnce)
{
    // With both folders cached beforehand, the workers' listings need no request. The count of 2
    // at the end shows that no worker caused a reread, so the cache was kept in step by the
    // mirrored changes alone.
    List("/");
    List("/d/");
    constexpr int kWorkers = 6;
    constexpr int kRounds = 15;
    std::vector<std::unique_ptr<QThread>> workers;
    std::atomic<int> failures { 0 };
    for (int w = 0; w < kWorkers; ++w) {
        // The worker number is captured by value because the loop goes on changing it; the failure
        // count is shared by reference and is atomic for that reason.
        workers.emplace_back(QThread::create([this, w, &failures] {
            for (int round = 0; round < kRounds; ++round) {
                // Worker and round are part of the name, so no worker touches another's file and
                // each result can be checked whatever the timing. What they compete for is the
                // listing of /d/.
                const QString name = QString("/d/w%1-%2.txt").arg(w).arg(round);
                auto file = File(name, 1);
                if (m_proxy->Req_PUT(1, "/tmp/local", file.get(), false, NOT_CRYPTED) != KVNET_OK)
                    ++failures;
                I_KVDataContainer* out = nullptr;
                if (m_proxy->Req_LIST(1, Folder("/d/").get(), out, s_KVLISTOptions()) != KVNET_OK)
                    ++failures;
                delete out;
                I_KVDataInfo* found = nullptr;
                if (m_proxy->Req_EXIST(1, file.get(), &found) != KVNET_OK || !found)
                    ++failures;
                delete found;
                // Of 15 rounds, five keep the file (0, 3, ... 12), five rename it (1, 4, ... 13)
                // and five delete it (2, 5, ... 14). Each worker leaves ten files, so 60 join
                // x.txt and keep.txt.
                if (round % 3 == 1) {
                    auto renamed = File(name + ".r", 1);
                    if (m_proxy->Req_RENAME(1, file.get(), renamed.get()) != KVNET_OK)
                        ++failures;
                } else if (round % 3 == 2) {
                    C_KVVaultResult results;
                    m_proxy->Req_DELETE(1, { file.get() }, true, &results);
                    if (results.getResult(0) != KVNET_OK)
                        ++failures;
                }
            }
        }));
        workers.back()->start();
    }
    // The limit of 120000 ms turns a deadlock into a failed test instead of a run that does not
    // end.
    for (auto& worker : workers)
        ASSERT_TRUE(worker->wait(120000)) << "a worker is stuck";
    EXPECT_EQ(failures, 0);

    QStringList expected;
    for (const QString& name : m_remote->Names())
        if (name.startsWith("/d/") && name != "/d/")
            expected << name;
    // The size is cut off, "/d/x.txt=5" becoming "/d/x.txt", and the order of List() is kept. That
    // order was made with the sizes attached; it agrees with the plain names because no name here
    // is the beginning of another, a renamed file having replaced its original.
    QStringList cached;
    for (const QString& entry : List("/d/"))
        cached << entry.section('=', 0, 0);
    expected.sort();
    EXPECT_EQ(cached, expected);
    EXPECT_EQ(m_remote->lists, 2);
}

} // namespace
