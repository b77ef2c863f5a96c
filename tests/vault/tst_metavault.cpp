// The meta vault and its worker pool over the command bus: requests sent on the switch reach the
// vault of their record, transfers run between the service (the stand-in) and temporary folders,
// and every request gets its reply.
#include "core/C_KVAppCenter.h"
#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSwitch.h"
#include "data/C_KVBackupStrategy.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataContainer.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataInfoCachePhysical.h"
#include "data/C_KVDataRemoteFileInfo.h"
#include "data/C_KVDataUtils.h"
#include "data/C_KVDataWithName.h"
#include "data/I_KVDataContainer.h"
#include "data/I_KVMetaVaultInfo.h"
#include "data/I_KVVaultInfo.h"
#include "data/I_KVWatchFileSystem.h"
#include "data/KVSelectionParts.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVMachineKey.h"
#include "foundation/KVPaths.h"
#include "service/C_KVNet.h"
#include "service/C_KVServer.h"
#include "service/KVServiceAccess.h"
#include "tests/core/KVCentreTestKit.h"
#include "tests/support/KVCommandRecorder.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVTestLayers.h"
#include "tests/vault/KVBusReplyKit.h"
#include "tests/vault/KVTransferTestHost.h"
#include "vault/C_KVCommandThread.h"
#include "vault/C_KVLSBackupCache.h"
#include "vault/C_KVMetaVault.h"
#include "vault/C_KVMetaVaultInfo.h"
#include "vault/C_KVVault.h"
#include "vault/C_KVVaultCachePysical.h"
#include "vault/C_KVVaultLocal.h"
#include "vault/C_KVVaultThread.h"
#include "vault/I_KVVault.h"
#include "vault/KVSourceVaults.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>
#include <QThread>
#include <QWaitCondition>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

// Milliseconds, as the longest wait for something that another thread brings about.
constexpr int kWait = 30000;
// The vault identifier in a record decides which vault serves it: 10000 gives the caching proxy
// with the remote vault behind it, 100000 the vault of the local disk.
constexpr int32_t kRemote = 10000;
constexpr int32_t kLocal = 100000;

using kvtest::ReadFile;
using kvtest::RecordAt;
using kvtest::ResultOf;
using kvtest::TestMachineKey;
using kvtest::WriteFile;

// A watcher that records what the meta vault asks of it.
class C_RecordingWatcher : public I_KVWatchFileSystem
{
public:
    // The flag outlives the object, so a test can tell that the watcher was destroyed without
    // touching s_made, which dangles by then.
    ~C_RecordingWatcher() override { s_alive = false; }
    bool Init(I_KVNotifier* notifier) override
    {
        // Kept only so that a test can see that the meta vault passed one; nothing is ever
        // notified through it. Answering true reports a successful start.
        m_notifier = notifier;
        return true;
    }
    // Appends instead of replacing, so a second call or an extra drive would show in the
    // comparison with the expected list.
    void SetDrive(const QStringList& drives) override { m_drives += drives; }
    void Start() override { m_started = true; }
    void Stop() override { m_started = false; }

    // Has the plain function form that the selection parts take as a maker. The caller gets the
    // ownership; s_made is only a view of the latest watcher for the test.
    static I_KVWatchFileSystem* Make()
    {
        s_made = new C_RecordingWatcher;
        s_alive = true;
        return s_made;
    }
    static C_RecordingWatcher* s_made;
    static bool s_alive;
    I_KVNotifier* m_notifier = nullptr;
    QStringList m_drives;
    bool m_started = false;
};
C_RecordingWatcher* C_RecordingWatcher::s_made = nullptr;
bool C_RecordingWatcher::s_alive = false;

// Puts a meta vault on a command bus with a recorder for the replies. A test either sends a
// command through Ask, which crosses the switch and the worker pool and comes back as a recorded
// reply, or calls a Req_ method of m_meta directly and gets the code at once. Files to be sent or
// fetched lie under m_local, and the service is the one the base fixture runs.
class MetaVault : public kvtest::TransferFixture
{
protected:
    void SetUp() override
    {
        // Every Shut stops the listing caches of the whole process for good; CTest runs each test
        // in a process of its own.
        if (C_KVDataInfoCachePhysical::IsStopped())
            GTEST_SKIP() << "the listing caches were stopped by an earlier test: run one test per process";
        kvtest::TransferFixture::SetUp();
        ASSERT_TRUE(kvtest::InstallVaultLayer());
        // A fatal assertion inside the base SetUp returns only from that function, so its failure
        // has to be looked for here before anything is built on it.
        if (HasFatalFailure())
            return;
        // The listing caches of the backup sets are encrypted with the machine's key.
        SetMachineKeySource(&TestMachineKey);
        // The meta vault's constructor is given neither the switch nor the registry, so both are
        // installed process-wide before it is made.
        SetServiceCommandSwitch(&m_switch);
        KVSetMetaVaultInfo(&m_registry);
        m_switch.AddReceive(&m_replies, KVSWITCH_PRIORITY_NORMAL);
        // These are the reply identifiers the tests wait for on m_replies. A test that waits for a
        // reply of another kind has to add its identifier here.
        for (uint32_t id : { CMD_TOOL_RET_VAULT_LIST, CMD_TOOL_RET_VAULT_COPY, CMD_TOOL_RET_VAULT_PUT,
                 CMD_TOOL_RET_VAULT_INFO, CMD_TOOL_RET_CHANGEPASSWORD, CMD_TOOL_RET_GETCONF, CMD_TOOL_RET_SERVERTIME,
                 CMD_TOOL_RET_VAULT_EXIST, CMD_TOOL_RET_LOGIN, CMD_TOOL_RET_VAULT_GET, CMD_TOOL_RET_DELETEVFILE,
                 CMD_TOOL_RET_BACKUP_INFO, CMD_RET_SHARE })
            m_switch.RegisterCommandID(id, &m_replies);
        // Made with false, so this meta vault watches no disk changes; the watching test makes its
        // own with true.
        m_meta = std::make_unique<C_KVMetaVault>(false);
        m_local = m_home.Sub("work");
        QDir().mkpath(m_local);
    }
    void TearDown() override
    {
        // TearDown also runs after SetUp has skipped or failed, when there may be no meta vault
        // yet.
        if (m_meta)
            m_meta->Shut();
        m_meta.reset();
        // The registry and the switch are members of this fixture, so the process-wide pointers to
        // them are cleared before they go, and only after the meta vault that uses them has gone.
        KVSetMetaVaultInfo(nullptr);
        SetMachineKeySource(nullptr);
        SetServiceCommandSwitch(nullptr);
        kvtest::TransferFixture::TearDown();
    }

    // Sends a request addressed to its own receiver id and waits for the reply.
    std::shared_ptr<C_KVCommand> Ask(C_KVCommand& request, uint32_t replyID)
    {
        // Each request gets a receiver number of its own, starting at 1001. The wait matches reply
        // identifier and number together, so a reply to an earlier request of the same kind is
        // never taken for this one.
        request.SetReceiverID(++m_nextReceiver);
        EXPECT_TRUE(m_switch.SendCommand(&request));
        return m_replies.Wait(replyID, m_nextReceiver);
    }

    std::shared_ptr<C_KVCommand> Put(const QString& localFile, const QString& folder, const QString& name)
    {
        // The target record carries everything the store needs: name, folder, date and, through
        // its vault identifier, the vault that receives the file. The local path travels
        // separately as the parameter before it.
        C_KVDataRemoteFileInfo target;
        target.SetName(name);
        target.SetAbsolutePath(folder);
        target.SetDateLastModif("2026-01-02 03:04:05");
        target.SetVaultID(kRemote);
        C_KVCommand put(CMD_TOOL_ASK_VAULT_PUT);
        put.AddParam(QStringLiteral("put"));
        put.AddParam(localFile);
        put.AddParam(static_cast<const I_KVSerialize*>(&target));
        put.AddParam(true);
        return Ask(put, CMD_TOOL_RET_VAULT_PUT);
    }

    // The records of a remote folder, listed through the bus.
    std::vector<std::unique_ptr<I_KVDataInfo>> List(const I_KVDataInfo& folder)
    {
        // The request holds a text to be echoed, the folder record, a number and three flags, in
        // this fixed order. The transaction number 77 is arbitrary and only has to come back in
        // the reply.
        C_KVCommand list(CMD_TOOL_ASK_VAULT_LIST);
        list.AddParam(QStringLiteral("echo"));
        list.AddParam(static_cast<const I_KVSerialize*>(&folder));
        list.AddParam(static_cast<uint32_t>(1));
        list.AddParam(false);
        list.AddParam(false);
        list.AddParam(true);
        list.SetTransactionID(77);
        std::vector<std::unique_ptr<I_KVDataInfo>> records;
        auto reply = Ask(list, CMD_TOOL_RET_VAULT_LIST);
        EXPECT_NE(reply, nullptr);
        // The fatal ASSERT macros cannot be used in a function that returns a value, so a missing
        // reply is reported above and left here, before it is dereferenced.
        if (!reply)
            return records;
        EXPECT_EQ(ResultOf(*reply), 0);
        EXPECT_EQ(reply->GetTransactionID(), 77u);
        QString echo;
        EXPECT_TRUE(reply->GetParam(1, &echo));
        EXPECT_EQ(echo, "echo");
        // The echo is at position 1, the number of records at position 3, and the records follow
        // from position 4. A list of two therefore ends at position 5.
        uint32_t count = 0;
        EXPECT_TRUE(reply->GetParam(3, &count));
        for (uint32_t i = 0; i < count; ++i)
            records.push_back(RecordAt<I_KVDataInfo>(*reply, 4 + i));
        return records;
    }

    // Stores a small file into a service folder and lists that folder back.
    std::vector<std::unique_ptr<I_KVDataInfo>> StoreAndList(
        const QString& name, const QByteArray& content, const QString& folder)
    {
        // Any failed step answers an empty list, which the callers catch by asserting a size of 1.
        // That check also needs a folder no other file was stored in, so each test names its own.
        if (!WriteFile(m_local + "/" + name, content))
            return {};
        auto stored = Put(m_local + "/" + name, folder, name);
        if (!stored || ResultOf(*stored) != 0)
            return {};
        return List(C_KVDataFolderInfo(folder, kRemote, QStringLiteral("-")));
    }

    std::shared_ptr<C_KVCommand> Copy(const I_KVDataInfo& source, const I_KVDataInfo& target)
    {
        // The parameters are a label, the source, the target and a flag that is false here, for a
        // copy that leaves its source in place. The vault identifiers of the two records alone
        // decide between upload, download and a copy inside one vault.
        C_KVCommand copy(CMD_TOOL_ASK_VAULT_COPY);
        copy.AddParam(QStringLiteral("copy"));
        copy.AddParam(static_cast<const I_KVSerialize*>(&source));
        copy.AddParam(static_cast<const I_KVSerialize*>(&target));
        copy.AddParam(false);
        return Ask(copy, CMD_TOOL_RET_VAULT_COPY);
    }

    // Lists plain files only, so a folder left under a temporary name would not show up here.
    // Tests compare it with an empty list to prove that a transfer cleaned up behind itself, also
    // after a failure or a cancel.
    QStringList TempNames() const { return QDir(tmppath()).entryList({ "metatmpfile*" }, QDir::Files); }

    // Before the bus: its delivery thread has ended by the time a recorder goes.
    C_KVCommandRecorder m_replies;
    C_KVCommandSwitch m_switch;
    C_KVMetaVaultInfo m_registry;
    std::unique_ptr<C_KVMetaVault> m_meta;
    QString m_local;
    uint64_t m_nextReceiver = 1000;
};

// Checks which identifiers get a vault, of which kind, and which vaults are shared. Calls the meta
// vault directly, since the pointers themselves have to be compared.
TEST_F(MetaVault, VaultsAreMadeFromTheirIdentifiersAndKeptWhenCached)
{
    C_KVReportCapture log;
    I_KVVault* backup = m_meta->CreateVault(kRemote);
    ASSERT_NE(backup, nullptr);
    // A backup set is served through the caching proxy, with the remote vault behind it.
    auto* proxy = dynamic_cast<C_KVVaultCachePysical*>(backup);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->GetVaultID(), kRemote);
    ASSERT_NE(dynamic_cast<C_KVVault*>(m_meta->GetARemoteVault(backup)), nullptr);
    EXPECT_EQ(m_meta->GetARemoteVault(backup), proxy->GetVault());
    EXPECT_EQ(m_meta->CreateVault(kRemote), backup);
    // Handing a cached vault back does not destroy it: the next request for the same identifier
    // gets the same pointer.
    m_meta->DeleteVault(backup);
    EXPECT_EQ(m_meta->CreateVault(kRemote), backup);

    // The service's own folders get a vault of their own for every request.
    I_KVVault* first = m_meta->CreateVault(0);
    I_KVVault* second = m_meta->CreateVault(0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // Vaults made for identifier 0 are not shared, so each one has to be handed back by whoever
    // asked for it.
    m_meta->DeleteVault(first);
    m_meta->DeleteVault(second);

    EXPECT_EQ(static_cast<int>(m_meta->CreateVault(kLocal)->GetType()), 100);
    // The type is known without making a vault, and having a type does not mean having one: 100013
    // is of type 121, yet CreateVault answers null for it below. An identifier in no known range,
    // such as 150000, gives -5.
    EXPECT_EQ(m_meta->GetVaultType(100013), 121);
    EXPECT_EQ(m_meta->GetVaultType(150000), -5);
    // Bookmark, mail and contact vaults are not part of this build: their identifiers have no vault.
    for (long id : { 100013L, 101200L, 110200L, 100007L }) {
        EXPECT_EQ(m_meta->CreateVault(id), nullptr) << id;
        C_KVDataFolderInfo folder("/x/", static_cast<int32_t>(id), QStringLiteral("-"));
        I_KVDataContainer* out = nullptr;
        // Called directly with out set to null. On failure it has to stay null, so the caller has
        // nothing to free.
        EXPECT_EQ(m_meta->Req_LIST(1, &folder, out, s_KVLISTOptions()), KVNET_FAILURE) << id;
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_TRUE(log.Contains("C_KVMetaVault::Req_LIST() > cannot create vault : 101200"));
    QString link, extra;
    // Two different refusals: the local vault exists but cannot make links, while 150000 has no
    // vault to ask at all.
    EXPECT_EQ(m_meta->Req_LINK_CREATE(1, kLocal, {}, {}, link, extra, QString(), false), KVNET_LINK_NOT_SUPPORTED);
    EXPECT_EQ(m_meta->Req_LINK_CREATE(1, 150000, {}, {}, link, extra, QString(), false), KVNET_FAILURE);
    EXPECT_FALSE(m_meta->ReceiveCommand(nullptr));
}

// A source vault as the layers above make one: it keeps what the meta vault gave it.
class C_SourceVault : public C_KVVaultLocal
{
public:
    bool Init(const I_KVVaultInfo* config) override
    {
        // Noted before the base class runs, so the type is recorded even if its Init fails; -1
        // stands for a call without a configuration. It is static because the test has no vault to
        // look at until CreateVault has returned.
        s_initType = config ? static_cast<int>(config->GetType()) : -1;
        return C_KVVaultLocal::Init(config);
    }
    static int s_initType;
};
int C_SourceVault::s_initType = -1;

// A free function, because the registration takes a plain function pointer. The vault it makes
// belongs to the caller.
I_KVVault* MakeSourceVault()
{
    return new C_SourceVault;
}

TEST_F(MetaVault, SourceVaultsAreMadeByTheMakerOfTheirConfigurationType)
{
    C_KVReportCapture log;
    // The table of makers is shared by the whole process, so the test starts from an empty one and
    // empties it again at its end.
    KVResetSourceVaults();
    // A refused null maker must not occupy the type: the registration right after it, for the same
    // 121, has to succeed.
    EXPECT_FALSE(KVRegisterSourceVault(121, nullptr));
    ASSERT_TRUE(KVRegisterSourceVault(121, &MakeSourceVault));
    EXPECT_FALSE(KVRegisterSourceVault(121, &MakeSourceVault));
    EXPECT_TRUE(log.Contains("KVRegisterSourceVault() > type 121 has a maker already"));

    // Identifier 100013 leads to a configuration of type 121, that type to the maker registered
    // above, and the new vault is then given the configuration, which is where s_initType gets its
    // 121.
    I_KVVault* bookmarks = m_meta->CreateVault(100013);
    ASSERT_NE(dynamic_cast<C_SourceVault*>(bookmarks), nullptr);
    EXPECT_EQ(C_SourceVault::s_initType, 121);
    EXPECT_EQ(bookmarks->GetVaultID(), 100013);
    // Made once and kept for the life of the meta vault.
    m_meta->DeleteVault(bookmarks);
    EXPECT_EQ(m_meta->CreateVault(100013), bookmarks);

    // A source type whose layer gave no maker has no vault, and says so.
    EXPECT_EQ(m_meta->CreateVault(101200), nullptr);
    EXPECT_TRUE(log.Contains("C_KVMetaVault::CreateVault() no vault maker for type 107"));
    KVResetSourceVaults();
}

// Every call hands out the next number and first clears away whatever lies under that name. The
// test plants a file, a folder and a link under the coming names and looks at what is left of
// each.
TEST_F(MetaVault, TemporaryNamesCountUpAndAreFree)
{
    const QString first = m_meta->GetATempFileName();
    ASSERT_TRUE(first.startsWith(tmppath() + "metatmpfile"));
    // The count may already stand at any number, so the test reads it from the first name and
    // predicts the rest. If n is 7, the file goes under 8, the folder under 9 and the link under
    // 10.
    const unsigned long long n = first.mid((tmppath() + "metatmpfile").size()).toULongLong();
    ASSERT_TRUE(WriteFile(tmppath() + "metatmpfile" + QString::number(n + 1), "left"));
    // The occupied number is not skipped: the leftover file is deleted and its own name handed
    // out.
    const QString second = m_meta->GetATempFileName();
    EXPECT_EQ(second, tmppath() + "metatmpfile" + QString::number(n + 1));
    EXPECT_FALSE(QFile::exists(second));

    // A folder left under the next name goes with what it holds; a link to a folder elsewhere goes
    // alone, and what it points at stays.
    const QString next = tmppath() + "metatmpfile" + QString::number(n + 2);
    ASSERT_TRUE(WriteFile(next + "/inside/left.txt", "left"));
    EXPECT_EQ(m_meta->GetATempFileName(), next);
    EXPECT_FALSE(QFileInfo::exists(next));
    const QString outside = m_home.Sub("elsewhere");
    ASSERT_TRUE(WriteFile(outside + "/kept.txt", "kept"));
    const QString linked = tmppath() + "metatmpfile" + QString::number(n + 3);
    ASSERT_TRUE(QFile::link(outside, linked));
    // Clearing this name has to remove the link itself and not follow it. A recursive delete
    // through the link would empty the folder it points at, which the kept file below would show.
    EXPECT_EQ(m_meta->GetATempFileName(), linked);
    EXPECT_FALSE(QFileInfo(linked).isSymLink());
    EXPECT_EQ(ReadFile(outside + "/kept.txt"), "kept");
}

TEST_F(MetaVault, CopiesGoFromTheLocalDiskToTheServiceAndBack)
{
    // The text is 30 bytes long, so the file has 150000 bytes.
    const QByteArray content = QByteArray("copied through the meta vault ").repeated(5000);
    const QString original = m_local + "/a.bin";
    ASSERT_TRUE(WriteFile(original, content));

    // The source lies in the local vault and the target in the backup set, so this copy is an
    // upload. The second copy below swaps the roles by using the record the service listed.
    C_KVDataFileInfo source(original, kLocal, QString());
    C_KVDataRemoteFileInfo target;
    target.SetName("a.bin");
    target.SetAbsolutePath("/docs/");
    target.SetDateLastModif("2026-01-02 03:04:05");
    target.SetVaultID(kRemote);
    auto up = Copy(source, target);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(ResultOf(*up), 0);
    // Starts as true, so that a parameter that was never written cannot pass for the expected
    // false.
    bool move = true;
    EXPECT_TRUE(up->GetParam(4, &move));
    EXPECT_FALSE(move);
    // The local disk handed out its own file: it stays, and no temporary file is left.
    EXPECT_TRUE(QFile::exists(original));
    EXPECT_EQ(TempNames(), QStringList());

    C_KVDataFolderInfo docs("/docs/", kRemote, QStringLiteral("-"));
    auto listed = List(docs);
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_NE(listed[0], nullptr);

    // The folder "back" does not exist yet; the copy has to make it.
    C_KVDataFileInfo back(m_local + "/back/a-copy.bin", kLocal, QString());
    auto down = Copy(*listed[0], back);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(ResultOf(*down), 0);
    // Compared inside EXPECT_TRUE, so a mismatch does not print both contents in full.
    EXPECT_TRUE(ReadFile(m_local + "/back/a-copy.bin") == content);
    EXPECT_EQ(TempNames(), QStringList());
}

TEST_F(MetaVault, AListedBackupFolderIsServedFromTheCacheUntilItIsReset)
{
    ASSERT_TRUE(WriteFile(m_local + "/c.txt", "cached"));
    auto stored = Put(m_local + "/c.txt", "/cached/", "c.txt");
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(ResultOf(*stored), 0);
    C_KVDataFolderInfo folder("/cached/", kRemote, QStringLiteral("-"));
    // This first listing is the one that asks the service and fills the cache; everything below
    // depends on it.
    ASSERT_EQ(List(folder).size(), 1u);

    // The service refuses everything now: the listing still comes, from the cache.
    ASSERT_TRUE(m_standin.SetFault("main", { { "status", "500" }, { "count", "1000" } }));
    auto again = List(folder);
    ASSERT_EQ(again.size(), 1u);
    // The list holds records by their general interface, so the name is reached through the class
    // that carries it.
    auto* file = dynamic_cast<C_KVDataWithName*>(again[0].get());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetName(), "c.txt");

    // Once the cache is emptied the listing has to ask the service again, which refuses.
    m_meta->ResetCache(kRemote);
    I_KVDataContainer* out = nullptr;
    // Sent directly rather than through List, which expects result 0 and would report the refusal
    // as a failure.
    EXPECT_NE(m_meta->Req_LIST(1, &folder, out, s_KVLISTOptions()), KVNET_OK);
    // A container may have been handed out despite the failure, and it would belong to the caller;
    // deleting null does nothing.
    delete out;
    ASSERT_TRUE(m_standin.ClearFaults());
}

TEST_F(MetaVault, ALocalFolderIsStoredOnTheServiceWithEverythingBelowIt)
{
    ASSERT_TRUE(QDir().mkpath(m_local + "/up/sub"));
    ASSERT_TRUE(WriteFile(m_local + "/up/one.txt", "one"));
    ASSERT_TRUE(WriteFile(m_local + "/up/sub/two.txt", "two"));
    C_KVDataFolderInfo source(m_local + "/up", kLocal, QStringLiteral("-"));
    C_KVDataFolderInfo target("/stored/", kRemote, QStringLiteral("-"));
    auto copied = Copy(source, target);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(ResultOf(*copied), 0);

    C_KVDataFolderInfo root("/", kRemote, QStringLiteral("-"));
    C_KVDataFolderInfo restored(m_local + "/back", kLocal, QStringLiteral("-"));
    // Counts the matches instead of stopping at the first, so a folder listed twice fails the
    // test, and so does one that is missing, for which the loop body would never run.
    int found = 0;
    for (const auto& record : List(root)) {
        auto* named = dynamic_cast<C_KVDataWithName*>(record.get());
        if (!named || named->GetName() != "stored")
            continue;
        ++found;
        // Downloads with the record that the service listed, not with the one the upload was made
        // from, so the way back rests only on what was really stored.
        auto down = Copy(*record, restored);
        ASSERT_NE(down, nullptr);
        EXPECT_EQ(ResultOf(*down), 0);
    }
    EXPECT_EQ(found, 1);
    EXPECT_EQ(TempNames(), QStringList());
    // The target of a folder copy is the folder itself: "/stored/" holds what "up" held.
    EXPECT_EQ(ReadFile(m_local + "/back/one.txt"), "one");
    EXPECT_EQ(ReadFile(m_local + "/back/sub/two.txt"), "two");
}

// Sends the listed record of a file that was stored once. The request has to succeed although no
// older version was put there by the test.
TEST_F(MetaVault, OldVersionsAreDeletedThroughAVaultOfTheirOwn)
{
    auto listed = StoreAndList("v.txt", "first", "/versions/");
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_NE(listed[0], nullptr);

    C_KVCommand ask(CMD_TOOL_ASK_DELETEVFILE);
    ask.AddParam(static_cast<const I_KVSerialize*>(listed[0].get()));
    auto reply = Ask(ask, CMD_TOOL_RET_DELETEVFILE);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(ResultOf(*reply), 0);
    // One entry for the one item: its code, then its record.
    uint16_t code = 99;
    EXPECT_TRUE(reply->GetParam(1, &code));
    EXPECT_EQ(code, 0);
    // The overall result, the code of the one item and its record make three. Each further item
    // would add two more.
    EXPECT_EQ(reply->GetNbParam(), 3u);
}

TEST_F(MetaVault, BackupSetFiguresAreAskedOnceThenServedFromTheirCache)
{
    C_KVLSBackupCache* figures = C_KVLSBackupCache::GetCache();
    ASSERT_NE(figures, nullptr);
    // The figures cache is shared by the whole process. It is emptied first, as figures left in it
    // would answer the first request without the service being asked.
    figures->Invalidate();
    C_KVDataBackupInfo docs;
    docs.m_name = QStringLiteral("Docs");
    docs.m_workstationID = QStringLiteral("ws-1");
    docs.m_workstationName = QStringLiteral("desk");
    // Added straight through the service class, without the bus, so that the service has one set
    // to report: the reply then holds the result and one record.
    ASSERT_EQ(C_KVServer().Req_ADD_BACKUP(&docs), KVNET_OK);
    C_KVCommand first(CMD_TOOL_ASK_BACKUP_INFO);
    auto asked = Ask(first, CMD_TOOL_RET_BACKUP_INFO);
    ASSERT_NE(asked, nullptr);
    ASSERT_EQ(ResultOf(*asked), 0);
    ASSERT_EQ(asked->GetNbParam(), 2u);

    // The service's log has a line with " main " for each request to its main gate. The same count
    // before and after the second question proves that the answer came from the cache.
    const int before = m_standin.Output().count(QStringLiteral(" main "));
    C_KVCommand second(CMD_TOOL_ASK_BACKUP_INFO);
    auto cached = Ask(second, CMD_TOOL_RET_BACKUP_INFO);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(ResultOf(*cached), 0);
    EXPECT_EQ(cached->GetNbParam(), 2u);
    EXPECT_EQ(m_standin.Output().count(QStringLiteral(" main ")), before) << "no request for cached figures";

    // Creating a backup set drops the figures, even when the creation fails.
    C_KVDataBackupInfo nameless;
    C_KVCommand create(CMD_ASK_CREATE_BACKUP);
    create.AddParam(static_cast<const I_KVSerialize*>(&nameless));
    // Sent without waiting for a reply, so the only sign that a worker has handled the command is
    // that the figures disappear. They are polled for that every 10 ms, for up to 20 seconds.
    m_switch.SendCommand(&create);
    QDeadlineTimer deadline(20000);
    std::unique_ptr<C_KVDataBackupInfo> left(figures->LSBackup());
    while (left && !deadline.hasExpired()) {
        QThread::msleep(10);
        // Each call makes a new copy, and reset frees the one before it.
        left.reset(figures->LSBackup());
    }
    EXPECT_EQ(left, nullptr);
    figures->Invalidate();
}

TEST_F(MetaVault, AShareLinkIsMadeForStoredItemsWithTheirDisplayNames)
{
    auto listed = StoreAndList("s.txt", "shared", "/share/");
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_NE(listed[0], nullptr);

    C_KVCommand share(CMD_ASK_SHARE);
    share.AddParam(static_cast<const I_KVSerialize*>(listed[0].get()));
    auto reply = Ask(share, CMD_RET_SHARE);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(ResultOf(*reply), 0);
    QString link, name;
    EXPECT_TRUE(reply->GetParam(1, &link));
    EXPECT_TRUE(link.startsWith(QStringLiteral("/share/"))) << link.toStdString();
    EXPECT_TRUE(reply->GetParam(3, &name));
    // The display name is the folder and the file name without the leading slash: "/share/" and
    // "s.txt" give "share/s.txt".
    EXPECT_EQ(name, QStringLiteral("share/s.txt"));

    // Without a record there is nothing to share, and the request is refused with 21, the same
    // result as for other requests that lack their parameters.
    C_KVCommand empty(CMD_ASK_SHARE);
    auto refused = Ask(empty, CMD_RET_SHARE);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(ResultOf(*refused), 21);
}

TEST_F(MetaVault, APreviewIsFetchedByTheRemoteVaultBehindTheItem)
{
    // The content is plain text and no real picture. Only the size of the preview is checked, so
    // nothing here shows that it can be decoded.
    auto listed = StoreAndList("p.jpg", "picture", "/pictures/");
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_NE(listed[0], nullptr);
    const QString preview = m_local + "/p.kvthmb";
    EXPECT_EQ(m_meta->Req_GET_PREVIEW(1, listed[0].get(), preview), KVNET_OK);
    EXPECT_GT(QFileInfo(preview).size(), 0);

    // The local disk keeps no thumbnails.
    C_KVDataFileInfo local(m_local + "/p.jpg", kLocal, QString());
    EXPECT_EQ(m_meta->Req_GET_PREVIEW(1, &local, m_local + "/none.kvthmb"), KVNET_NOT_SUPPORTED);
}

TEST_F(MetaVault, AFolderIsCopiedWithEverythingBelowIt)
{
    ASSERT_TRUE(WriteFile(m_local + "/a.txt", "first"));
    ASSERT_TRUE(WriteFile(m_local + "/b.txt", "second"));
    // One file goes into the folder and one below it. No folder is created beforehand; storing the
    // files has to bring both into being.
    for (const auto& item : { std::make_pair("/tree/", "a.txt"), std::make_pair("/tree/sub/", "b.txt") }) {
        auto reply = Put(m_local + "/" + item.second, item.first, item.second);
        ASSERT_NE(reply, nullptr);
        ASSERT_EQ(ResultOf(*reply), 0);
    }
    C_KVDataFolderInfo root("/", kRemote, QStringLiteral("-"));
    auto top = List(root);
    // Only "tree" may appear at the top. The folder below it belongs to the listing of "tree"
    // itself.
    ASSERT_EQ(top.size(), 1u);
    ASSERT_NE(top[0], nullptr);
    ASSERT_TRUE(C_KVDataUtils::IsFolder(top[0].get()));

    // The target stands for the copied folder itself, so the files land directly in "restored" and
    // not in "restored/tree".
    C_KVDataFolderInfo target(m_local + "/restored", kLocal, QStringLiteral("-"));
    auto copied = Copy(*top[0], target);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(ResultOf(*copied), 0);
    EXPECT_EQ(ReadFile(m_local + "/restored/a.txt"), "first");
    EXPECT_EQ(ReadFile(m_local + "/restored/sub/b.txt"), "second");
    EXPECT_EQ(TempNames(), QStringList());
}

TEST_F(MetaVault, ACopyWhoseDownloadFailsStoresNothing)
{
    // Nothing was ever stored under this name, and the record carries no service identifier, so
    // the download has nothing to fetch.
    C_KVDataRemoteFileInfo missing;
    missing.SetName("never.bin");
    missing.SetAbsolutePath("/docs/");
    missing.SetVaultID(kRemote);
    C_KVDataFileInfo target(m_local + "/never.bin", kLocal, QString());
    auto reply = Copy(missing, target);
    ASSERT_NE(reply, nullptr);
    EXPECT_NE(ResultOf(*reply), 0);
    EXPECT_FALSE(QFile::exists(m_local + "/never.bin"));
    EXPECT_EQ(TempNames(), QStringList());

    // A move whose copy fails keeps its source.
    ASSERT_TRUE(WriteFile(m_local + "/keep.txt", "kept"));
    C_KVDataFileInfo source(m_local + "/keep.txt", kLocal, QString());
    // A file cannot be stored onto a folder record, so the copy inside the move fails before the
    // deletion of the source is reached. Deleting first would lose the only copy.
    C_KVDataFolderInfo notAFile("/docs/", kRemote, QStringLiteral("-"));
    EXPECT_NE(m_meta->Req_MOVE(5, &source, &notAFile), KVNET_OK);
    EXPECT_EQ(ReadFile(m_local + "/keep.txt"), "kept");
}

TEST_F(MetaVault, ThirteenAndMoreRequestsAreAllQueuedAndAnswered)
{
    ASSERT_TRUE(WriteFile(m_local + "/f.txt", "x"));
    // Every service request waits, so that the pool's twelve workers are all busy together.
    ASSERT_TRUE(m_standin.SetFault("main", { { "stall_ms", "300" }, { "count", "16" } }));
    // Four more than the twelve workers can take at once. Those four have to wait in the queue,
    // and the fault above stalls all sixteen by 300 ms so that the workers do not come free too
    // early.
    const int requests = 16;
    std::vector<uint64_t> receivers;
    for (int i = 0; i < requests; ++i) {
        C_KVCommand ask(CMD_TOOL_ASK_SERVERTIME);
        // Numbered and sent by hand, because Ask would wait for each reply before sending the next
        // and the workers would never be busy together.
        ask.SetReceiverID(++m_nextReceiver);
        receivers.push_back(m_nextReceiver);
        ASSERT_TRUE(m_switch.SendCommand(&ask));
    }
    for (uint64_t receiver : receivers) {
        // The replies may arrive in any order; each is picked out by its receiver number.
        auto reply = m_replies.Wait(CMD_TOOL_RET_SERVERTIME, receiver);
        ASSERT_NE(reply, nullptr) << receiver;
        EXPECT_EQ(ResultOf(*reply), 0);
        EXPECT_EQ(reply->GetTransactionID(), 0u);
        QString time;
        EXPECT_TRUE(reply->GetParam(1, &time));
        EXPECT_FALSE(time.isEmpty());
    }
    // Exactly as many replies as requests, so none was answered twice.
    EXPECT_EQ(m_replies.Count(CMD_TOOL_RET_SERVERTIME), requests);
}

// Each request is sent with too few parameters or with texts where something else is expected. The
// reply has to come all the same, holding only the result 21, and the log has to name the refused
// command.
TEST_F(MetaVault, RequestsWithoutTheirParametersAreRefusedWithResult21)
{
    C_KVReportCapture log;
    struct s_Case {
        uint32_t request;
        uint32_t reply;
        int params;
        const char* name;
    };
    // The third column is the number of plain texts sent. VAULT_LIST, for example, gets two: the
    // first can pass as the echo text, but the second stands where the folder record belongs.
    const s_Case cases[] = {
        { CMD_TOOL_ASK_CHANGEPASSWORD, CMD_TOOL_RET_CHANGEPASSWORD, 3, "CMD_TOOL_ASK_CHANGEPASSWORD" },
        { CMD_TOOL_ASK_GETCONF, CMD_TOOL_RET_GETCONF, 0, "CMD_TOOL_ASK_GETCONF" },
        { CMD_TOOL_ASK_VAULT_LIST, CMD_TOOL_RET_VAULT_LIST, 2, "CMD_TOOL_ASK_VAULT_LIST" },
        { CMD_TOOL_ASK_VAULT_INFO, CMD_TOOL_RET_VAULT_INFO, 1, "CMD_TOOL_ASK_VAULT_INFO" },
        { CMD_TOOL_ASK_VAULT_COPY, CMD_TOOL_RET_VAULT_COPY, 1, "CMD_TOOL_ASK_VAULT_COPY" },
        { CMD_TOOL_ASK_VAULT_EXIST, CMD_TOOL_RET_VAULT_EXIST, 0, "CMD_TOOL_ASK_VAULT_EXIST" },
    };
    for (const s_Case& c : cases) {
        C_KVCommand request(c.request);
        for (int i = 0; i < c.params; ++i)
            request.AddParam(QStringLiteral("p"));
        auto reply = Ask(request, c.reply);
        ASSERT_NE(reply, nullptr) << c.name;
        EXPECT_EQ(reply->GetNbParam(), 1u) << c.name;
        EXPECT_EQ(ResultOf(*reply), 21) << c.name;
        EXPECT_TRUE(log.Contains(QStringLiteral("   -Error-C_KVVaultThread : BAD COMMAND ") + c.name)) << c.name;
    }
    // A command without a handler gets no reply; the pool still serves the next one.
    C_KVCommand unserved(CMD_TOOL_RET_VAULT_CHILDINFO);
    unserved.SetReceiverID(++m_nextReceiver);
    ASSERT_TRUE(m_switch.SendCommand(&unserved));
    C_KVCommand info(CMD_TOOL_ASK_VAULT_INFO);
    info.AddParam(QStringLiteral("info"));
    info.AddParam(static_cast<uint32_t>(kLocal));
    auto answered = Ask(info, CMD_TOOL_RET_VAULT_INFO);
    ASSERT_NE(answered, nullptr);
    uint32_t vaultID = 0;
    EXPECT_TRUE(answered->GetParam(2, &vaultID));
    EXPECT_EQ(vaultID, static_cast<uint32_t>(kLocal));
    // The reply shows that the pool went on after the unserved command; the empty queue shows that
    // the command was taken out and not left waiting.
    EXPECT_EQ(m_meta->Pool()->QueuedCommands(), 0);
}

TEST_F(MetaVault, ASignInOverTheBusAnswersWithTheTicket)
{
    // The same account the fixture is already signed in with, so this is a second sign-in.
    C_KVDataLoginInfo record(kvtest::kLogin, kvtest::kPassword);
    C_KVCommand login(CMD_TOOL_ASK_LOGIN);
    login.AddParam(static_cast<const I_KVSerialize*>(&record));
    auto reply = Ask(login, CMD_TOOL_RET_LOGIN);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(ResultOf(*reply), 0);
    EXPECT_NE(RecordAt<C_KVDataLoginInfo>(*reply, 1), nullptr);
    QString ticket;
    EXPECT_TRUE(reply->GetParam(2, &ticket));
    // The ticket in the reply has to be the one the network class now holds for the whole process,
    // since later requests are sent with that one.
    EXPECT_EQ(ticket, C_KVNet::GetVexgarTicket());
}

TEST_F(MetaVault, ACancelStopsARunningTransferAndLaterOnesUntilUnCancel)
{
    // 3 MB, or 3145728 bytes.
    const QByteArray content(3 * 1048576, 'c');
    ASSERT_TRUE(WriteFile(m_local + "/big.bin", content));
    auto stored = Put(m_local + "/big.bin", "/docs/", "big.bin");
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(ResultOf(*stored), 0);
    C_KVDataFolderInfo docs("/docs/", kRemote, QStringLiteral("-"));
    auto listed = List(docs);
    ASSERT_EQ(listed.size(), 1u);

    // The download stalls on the service; the cancel goes out once the transfer has begun.
    C_KVCommandRecorder gui;
    m_meta->SetGuiReceive(&gui);
    gui.onReceive = [this](I_KVCommand* command) {
        // The announcement is sent once the transfer begins, and the copy is counted by then. A
        // cancel sent together with the request could arrive before the copy and find nothing to
        // stop.
        if (command->GetCommandID() == CMD_TOOL_ADD_DOWNLOAD) {
            C_KVCommand cancel(CMD_TOOL_CANCEL_ALL);
            m_switch.SendCommand(&cancel);
        }
    };
    // The stall is far longer than a cancelled copy should take, so the download is still
    // unfinished when the cancel arrives.
    ASSERT_TRUE(m_standin.SetFault("any", { { "stall_ms", "20000" } }));
    C_KVDataFileInfo target(m_local + "/out/big.bin", kLocal, QString());
    auto reply = Copy(*listed[0], target);
    ASSERT_NE(reply, nullptr);
    // The copy was counted when the cancel came, so it answers cancelled, and its end is announced.
    EXPECT_EQ(ResultOf(*reply), 6);
    EXPECT_FALSE(QFile::exists(m_local + "/out/big.bin"));
    // The end of the copy is announced to the GUI exactly once, also when it was cancelled; a
    // receiver that shows running copies depends on that.
    EXPECT_EQ(gui.Count(CMD_TOOL_RET_VAULT_COPY), 1);
    EXPECT_EQ(TempNames(), QStringList());
    // The recorder is a local of this test and the meta vault lives on until TearDown, so it has
    // to be detached before it goes.
    m_meta->SetGuiReceive(nullptr);
    m_standin.ClearFaults();

    // Until the cancel is lifted every fetch answers cancelled without reaching a vault.
    QString path = m_local + "/late.bin";
    EXPECT_EQ(m_meta->Req_GET(9, listed[0].get(), path, KVGETROLE_FETCH), KVNET_CANCELLED);
    C_KVCommand uncancel(CMD_TOOL_UNCANCEL);
    ASSERT_TRUE(m_switch.SendCommand(&uncancel));
    // The command is handled by another thread and has no reply to wait for, so the flag itself is
    // watched, for at most 1000 times 10 ms, or 10 seconds.
    for (int i = 0; i < 1000 && m_meta->IsCancelRaised(); ++i)
        QThread::msleep(10);
    ASSERT_FALSE(m_meta->IsCancelRaised());
    // The same call with the same arguments now succeeds, so the earlier refusal came from the
    // raised cancel alone.
    EXPECT_EQ(m_meta->Req_GET(9, listed[0].get(), path, KVGETROLE_FETCH), KVNET_OK);
    EXPECT_TRUE(ReadFile(path) == content);
}

// A move between two vaults is a copy followed by the deletion of the source. The source has to be
// gone afterwards, and the content is fetched back from the service to prove that it was stored.
TEST_F(MetaVault, AMoveBetweenVaultsDeletesItsSourceOnlyOnceStored)
{
    ASSERT_TRUE(WriteFile(m_local + "/moved.txt", "moved content"));
    C_KVDataFileInfo source(m_local + "/moved.txt", kLocal, QString());
    C_KVDataRemoteFileInfo target;
    target.SetName("moved.txt");
    target.SetAbsolutePath("/docs/");
    target.SetDateLastModif("2026-01-02 03:04:05");
    target.SetVaultID(kRemote);
    ASSERT_EQ(m_meta->Req_MOVE(3, &source, &target), KVNET_OK);
    EXPECT_FALSE(QFile::exists(m_local + "/moved.txt"));
    C_KVDataFolderInfo docs("/docs/", kRemote, QStringLiteral("-"));
    auto listed = List(docs);
    ASSERT_EQ(listed.size(), 1u);
    QString path = m_local + "/fetched.txt";
    ASSERT_EQ(m_meta->Req_GET(4, listed[0].get(), path, KVGETROLE_FETCH), KVNET_OK);
    EXPECT_EQ(ReadFile(path), "moved content");
    EXPECT_EQ(TempNames(), QStringList());
}

TEST_F(MetaVault, RemoteFetchesAreAnnouncedAndRepliesReachThePoolReceiverFirst)
{
    ASSERT_TRUE(WriteFile(m_local + "/n.txt", "notice"));
    ASSERT_NE(Put(m_local + "/n.txt", "/docs/", "n.txt"), nullptr);
    C_KVDataFolderInfo docs("/docs/", kRemote, QStringLiteral("-"));
    auto listed = List(docs);
    ASSERT_EQ(listed.size(), 1u);

    C_KVCommandRecorder gui;
    C_KVCommandRecorder pool;
    m_meta->SetGuiReceive(&gui);
    // The meta vault now has two receivers: one for the transfer announcements and one that is
    // handed replies of the pool. Both are locals and are detached at the end of the test.
    m_meta->SetReceive(&pool);
    C_KVCommand get(CMD_TOOL_ASK_VAULT_GET);
    get.AddParam(QStringLiteral("get"));
    get.AddParam(static_cast<const I_KVSerialize*>(listed[0].get()));
    get.AddParam(m_local + "/n-back.txt");
    get.SetTransactionID(4242);
    auto reply = Ask(get, CMD_TOOL_RET_VAULT_GET);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(ResultOf(*reply), 0);
    EXPECT_EQ(ReadFile(m_local + "/n-back.txt"), "notice");
    // The pool receiver is handed the reply as well as the switch.
    EXPECT_NE(pool.Wait(CMD_TOOL_RET_VAULT_GET, m_nextReceiver, 0), nullptr);
    auto added = gui.Wait(CMD_TOOL_ADD_DOWNLOAD, 0);
    auto ended = gui.Wait(CMD_TOOL_END_DOWNLOAD, 0);
    ASSERT_NE(added, nullptr);
    ASSERT_NE(ended, nullptr);
    QString id;
    uint64_t transaction = 0;
    // The start notice carries the record's identifier at position 0 and the transaction at
    // position 1. The end notice carries only the transaction, at position 0.
    EXPECT_TRUE(added->GetParam(0, &id));
    EXPECT_EQ(id, listed[0]->GetID());
    EXPECT_TRUE(added->GetParam(1, &transaction));
    EXPECT_EQ(transaction, 4242u);
    EXPECT_TRUE(ended->GetParam(0, &transaction));
    EXPECT_EQ(transaction, 4242u);

    // A fetch from the local disk is not announced; a switch-only reply skips the pool receiver.
    const int announced = gui.Count(CMD_TOOL_ADD_DOWNLOAD);
    QString local = m_local + "/n-back.txt";
    C_KVDataFileInfo file(local, kLocal, QString());
    // Fetching a local file to its own path moves no data over the network, so the number of
    // announcements has to stay as it was.
    EXPECT_EQ(m_meta->Req_GET(5, &file, local, KVGETROLE_FETCH), KVNET_OK);
    EXPECT_EQ(gui.Count(CMD_TOOL_ADD_DOWNLOAD), announced);
    C_KVCommand time(CMD_TOOL_ASK_SERVERTIME);
    ASSERT_NE(Ask(time, CMD_TOOL_RET_SERVERTIME), nullptr);
    // The server time reply came through the switch, yet the pool receiver must not have seen it:
    // not every kind of reply goes to both.
    EXPECT_EQ(pool.Count(CMD_TOOL_RET_SERVERTIME), 0);
    m_meta->SetReceive(nullptr);
    m_meta->SetGuiReceive(nullptr);
}

TEST_F(MetaVault, PauseAllHoldsEveryTransferUntilResumeAll)
{
    // Two blocks, each fetched by a transfer of its own.
    const int size = 3000000;
    QByteArray content(size, '\0');
    // Gives neighbouring bytes different values, beginning 7, 38, 69, so that swapped or missing
    // bytes show. The largest product is about 93 million, well inside an int.
    for (int i = 0; i < size; ++i)
        content[i] = static_cast<char>(i * 31 + 7);
    auto listed = StoreAndList("held.bin", content, "/held/");
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_NE(listed[0], nullptr);

    C_KVCommandRecorder progress;
    // The progress notices travel over the switch and not to the GUI receiver, so they need a
    // recorder registered for their identifier.
    m_switch.AddReceive(&progress, KVSWITCH_PRIORITY_NORMAL);
    m_switch.RegisterCommandID(CMD_TOOL_DOWNLOAD_PROGRESS, &progress);
    // 1 MB/s: unheld, a second of progress brings about a megabyte.
    C_KVNet::SetBandWidthDownloadLimit(1000);
    // Paused first: the transfers that start afterwards are held too.
    C_KVCommand pause(CMD_TOOL_PAUSE_ALL);
    ASSERT_TRUE(m_switch.SendCommand(&pause));
    QDeadlineTimer paused(kWait);
    while (!m_meta->IsPauseRaised() && !paused.hasExpired())
        QThread::msleep(10);
    ASSERT_TRUE(m_meta->IsPauseRaised());

    C_KVDataFileInfo target(m_local + "/held/held.bin", kLocal, QString());
    C_KVCommand copy(CMD_TOOL_ASK_VAULT_COPY);
    copy.AddParam(QStringLiteral("copy"));
    copy.AddParam(static_cast<const I_KVSerialize*>(listed[0].get()));
    copy.AddParam(static_cast<const I_KVSerialize*>(&target));
    copy.AddParam(false);
    // Sent by hand, as Ask would wait for a reply that must not come before the resume. The number
    // is kept to look for that reply twice, before and after.
    const uint64_t receiver = ++m_nextReceiver;
    copy.SetReceiverID(receiver);
    ASSERT_TRUE(m_switch.SendCommand(&copy));
    // The first notice may carry a buffer already on its way; the two after it must not move.
    ASSERT_TRUE(progress.WaitFor(CMD_TOOL_DOWNLOAD_PROGRESS, 3, kWait));
    // Leaving out the first of the three notices keeps two. Their first number is the amount
    // fetched so far; an unheld transfer at 1 MB/s would move it by about 1000000 from one second
    // to the next, so less than 100000 means held.
    const auto held = progress.Received(CMD_TOOL_DOWNLOAD_PROGRESS).mid(1);
    EXPECT_LT(held.last().numbers.value(0) - held.first().numbers.value(0), 100000u);
    EXPECT_LT(held.last().numbers.value(0), uint64_t(size));
    // Looks without waiting: the copy must not have been answered while the pause is on.
    EXPECT_EQ(m_replies.Wait(CMD_TOOL_RET_VAULT_COPY, receiver, 0), nullptr);

    // The limit is process-wide, so it is lifted here, which also lets the rest of the file
    // through at full speed after the resume.
    C_KVNet::SetBandWidthDownloadLimit(-1);
    C_KVCommand resume(CMD_TOOL_RESUME_ALL);
    ASSERT_TRUE(m_switch.SendCommand(&resume));
    auto reply = m_replies.Wait(CMD_TOOL_RET_VAULT_COPY, receiver);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(ResultOf(*reply), 0);
    EXPECT_FALSE(m_meta->IsPauseRaised());
    EXPECT_TRUE(ReadFile(m_local + "/held/held.bin") == content);
    // The recorder is a local and the switch is a member of the fixture that outlives it, so it
    // has to be taken off the bus first.
    m_switch.RemoveReceive(&progress);
}

TEST_F(MetaVault, ListingsFetchTheThumbnailsOfPicturesIntoTheDownloadFolder)
{
    auto listed = StoreAndList("p.jpg", "picture", "/thumbs/");
    ASSERT_EQ(listed.size(), 1u);
    auto* picture = dynamic_cast<C_KVDataWithName*>(listed[0].get());
    ASSERT_NE(picture, nullptr);
    // The thumbnails go into the centre's download folder.
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, m_home.Sub("etc-xdg"));
    const QString app = m_home.Sub("app/");
    ASSERT_TRUE(QDir().mkpath(app));
    ASSERT_TRUE(kvcentre::WriteFile(app + "CoreConf.ini", kvcentre::CoreConf({}, m_standin.BaseUrl())));
    CreateAppCenter(15, 0x27, app);
    ASSERT_NE(GetAppCenter(), nullptr);
    const QString download = GetAppCenter()->GetDownloadPath();
    ASSERT_TRUE(QDir().mkpath(download));

    struct s_Case {
        const char* name;
        bool plain;
    };
    // A name from the service that would climb out of the folder becomes a plain file name in it.
    const s_Case cases[] = { { "p.jpg", true }, { "../../p.jpg", false } };
    for (const s_Case& c : cases) {
        // Only the name changes. The record is still the one the service listed, so the thumbnail
        // of the stored picture can be fetched for both names.
        picture->SetName(QString::fromLatin1(c.name));
        // The same record is put into a new container in each round and belongs to listed
        // throughout, so the container must not delete it.
        C_KVDataContainer container(true, false);
        container.Add(listed[0].get());
        C_KVDataRemoteFileInfo file;
        C_KVCommand reply(CMD_TOOL_RET_VAULT_LIST);
        // The worker is never started as a thread and has no command to serve. Its method is
        // called directly, so the thumbnails have been fetched when it returns.
        C_KVVaultThread worker(m_meta.get(), nullptr, nullptr);
        worker.FillWithList(&reply, &container, &file, true, false);
        uint32_t count = 0;
        // The count is at position 0 because the reply was empty when the list was filled in. In a
        // reply from the bus the result and the echo come before it, and it is at position 3.
        ASSERT_TRUE(reply.GetParam(0, &count)) << c.name;
        EXPECT_EQ(count, 1u) << c.name;
    }
    EXPECT_GT(QFileInfo(download + "p.jpg.kvthmb").size(), 0);
    const QStringList thumbs = QDir(download).entryList({ "*.kvthmb" }, QDir::Files);
    // One thumbnail for each of the two names. Two files also mean that the second did not
    // overwrite the first.
    EXPECT_EQ(thumbs.size(), 2) << thumbs.join(",").toStdString();
    EXPECT_FALSE(QFileInfo::exists(download + "../../p.jpg.kvthmb"));
    delete GetAppCenter();
}

TEST_F(MetaVault, ChangeWatchingUsesTheInstalledWatcherOnTheWholeDisk)
{
    C_KVReportCapture log;
    // Without a watcher from the selection layer nothing is watched, and a strategy is not kept.
    KVUninstallSelectionParts();
    {
        C_KVMetaVault unwatched(true);
        EXPECT_FALSE(unwatched.IsWatching());
        // The strategy is handed over with its ownership, also when nothing is watched: the meta
        // vault has to let it go, as the test keeps no pointer to it.
        unwatched.AddWatchMultiSelection(new C_KVBackupStrategy);
        // Shutting a meta vault stops the listing caches of the whole process, so nothing further
        // down in this test may list a folder.
        unwatched.Shut();
    }
    EXPECT_TRUE(log.Contains("C_KVMetaVault > no change watcher installed"));

    s_KVSelectionParts recording;
    recording.makeWatcher = &C_RecordingWatcher::Make;
    ASSERT_TRUE(KVInstallSelectionParts(recording));
    {
        C_KVMetaVault watched(true);
        // The meta vault took its watcher while it was constructed, so the process-wide parts can
        // be removed at once, before any assertion can leave the test with them installed.
        KVUninstallSelectionParts();
        ASSERT_TRUE(watched.IsWatching());
        ASSERT_NE(C_RecordingWatcher::s_made, nullptr);
        EXPECT_NE(C_RecordingWatcher::s_made->m_notifier, nullptr);
        EXPECT_EQ(C_RecordingWatcher::s_made->m_drives, QStringList { "/" });
        EXPECT_TRUE(C_RecordingWatcher::s_made->m_started);
        // A null strategy must only be logged; the watching itself goes on.
        watched.AddWatchMultiSelection(nullptr);
        EXPECT_TRUE(log.Contains("C_KVMetaVault::AddWatchMultiSelection() Backup Strategy is NULL"));
        watched.AddWatchMultiSelection(new C_KVBackupStrategy);
        watched.Shut();
    }
    // The watcher belongs to the meta vault and has to be gone with it. This checks the flag and
    // not s_made, which may no longer be used.
    EXPECT_FALSE(C_RecordingWatcher::s_alive);

    // Over the bus, a strategy reaches a meta vault that does not watch, and is let go there.
    C_KVBackupStrategy strategy;
    C_KVCommand watch(CMD_TOOL_WATCH_SELECTION);
    watch.AddParam(static_cast<const I_KVSerialize*>(&strategy));
    ASSERT_TRUE(m_switch.SendCommand(&watch));
    C_KVCommand info(CMD_TOOL_ASK_VAULT_INFO);
    info.AddParam(QStringLiteral("info"));
    info.AddParam(static_cast<uint32_t>(kLocal));
    // The answer shows that the meta vault still serves requests after it was sent a strategy it
    // has no use for.
    EXPECT_NE(Ask(info, CMD_TOOL_RET_VAULT_INFO), nullptr);
}

TEST_F(MetaVault, CopiesAnnounceTheirTransfersAndTakeATemporaryNameOnlyBetweenVaults)
{
    auto listed = StoreAndList("g.txt", "announced", "/gui/");
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_NE(listed[0], nullptr);
    std::unique_ptr<I_KVDataInfo> folder;
    // Taken by plain reference so that the record can be moved out of the list, which is gone
    // after the loop. Records that could not be read are null and are passed over.
    for (auto& record : List(C_KVDataFolderInfo("/", kRemote, QStringLiteral("-"))))
        if (record && C_KVDataUtils::IsFolder(record.get()))
            folder = std::move(record);
    ASSERT_NE(folder, nullptr);

    C_KVDataFileInfo localFile(m_local + "/g.txt", kLocal, QString());
    C_KVDataRemoteFileInfo remoteTarget;
    remoteTarget.SetName("g.txt");
    remoteTarget.SetAbsolutePath("/gui2/");
    remoteTarget.SetDateLastModif("2026-01-02 03:04:05");
    remoteTarget.SetVaultID(kRemote);
    C_KVDataRemoteFileInfo sameVaultTarget;
    sameVaultTarget.SetName("g.txt");
    sameVaultTarget.SetAbsolutePath("/");
    sameVaultTarget.SetVaultID(kRemote);
    // Made beforehand for the copy within the disk only. The folders "fetched" and "folder" are
    // left to the copies that write into them.
    ASSERT_TRUE(QDir().mkpath(m_local + "/same"));
    C_KVDataFileInfo fetched(m_local + "/fetched/g.txt", kLocal, QString());
    C_KVDataFolderInfo folderTarget(m_local + "/folder", kLocal, QStringLiteral("-"));
    C_KVDataFileInfo sameDisk(m_local + "/same/g.txt", kLocal, QString());

    // The identifiers of the request and its reply serve the GUI receiver as the begin and end
    // notices of a copy.
    const uint32_t B = CMD_TOOL_ASK_VAULT_COPY, E = CMD_TOOL_RET_VAULT_COPY, AU = CMD_TOOL_ADD_UPLOAD,
                   EU = CMD_TOOL_END_UPLOAD, AD = CMD_TOOL_ADD_DOWNLOAD, ED = CMD_TOOL_END_DOWNLOAD;
    struct s_Case {
        const char* name;
        const I_KVDataInfo* source;
        const I_KVDataInfo* target;
        std::vector<uint32_t> notices;
        int temporaryNames;
        const char* written;
    };
    // For the folder, the outer copy and the one of its single file each announce a begin, a
    // transfer and an end, and each takes a temporary name, so there are two. Copies inside one
    // vault need no temporary file; the one within the disk announces nothing at all.
    const s_Case cases[] = {
        { "to the service", &localFile, &remoteTarget, { B, AU, EU, E }, 1, nullptr },
        { "from the service", listed[0].get(), &fetched, { B, AD, ED, E }, 1, "/fetched/g.txt" },
        // The folder is announced like its file, and the file's copy nests inside.
        { "a folder from the service", folder.get(), &folderTarget, { B, AD, ED, B, AD, ED, E, E }, 2,
            "/folder/g.txt" },
        { "within the service", listed[0].get(), &sameVaultTarget, { B, E }, 0, nullptr },
        { "within the local disk", &localFile, &sameDisk, {}, 0, "/same/g.txt" },
    };
    C_KVCommandRecorder gui;
    m_meta->SetGuiReceive(&gui);
    uint64_t transaction = 600;
    for (const s_Case& c : cases) {
        gui.Clear();
        // Asking for a name uses up a number, which turns the names into a counter. If before is
        // 10 and the copy takes one name, after is 12, and 12 - 10 - 1 = 1.
        const QString before = m_meta->GetATempFileName();
        C_KVCommand copy(CMD_TOOL_ASK_VAULT_COPY);
        copy.AddParam(QStringLiteral("copy"));
        copy.AddParam(static_cast<const I_KVSerialize*>(c.source));
        copy.AddParam(static_cast<const I_KVSerialize*>(c.target));
        copy.AddParam(false);
        copy.SetTransactionID(++transaction);
        auto reply = Ask(copy, CMD_TOOL_RET_VAULT_COPY);
        ASSERT_NE(reply, nullptr) << c.name;
        EXPECT_EQ(ResultOf(*reply), 0) << c.name;
        // Sequence keeps only these six identifiers, in the order they came, so other notices do
        // not disturb the comparison.
        EXPECT_EQ(gui.Sequence({ B, E, AU, EU, AD, ED }), c.notices) << c.name;
        const QString after = m_meta->GetATempFileName();
        const int prefix = (tmppath() + "metatmpfile").size();
        EXPECT_EQ(after.mid(prefix).toULongLong() - before.mid(prefix).toULongLong() - 1,
            static_cast<unsigned long long>(c.temporaryNames))
            << c.name;
        if (c.written) {
            EXPECT_EQ(ReadFile(m_local + c.written), "announced") << c.name;
        }
        // The first transfer notices name the copied record itself, and every one names the copy's
        // transaction.
        for (uint32_t id : { AU, AD, EU, ED }) {
            // Not every case has every kind of notice. A missing one is skipped, as the sequence
            // above has already been checked.
            auto notice = gui.First(id);
            if (!notice)
                continue;
            QString record;
            uint64_t noticed = 0;
            // Start notices have the record's identifier ahead of the transaction, and end notices
            // have the transaction alone, hence the different positions below.
            const bool named = id == AU || id == AD;
            if (named) {
                EXPECT_TRUE(notice->GetParam(0, &record)) << c.name;
                // An upload is announced by its target and a download by its source, so in both
                // directions the notice names the record on the service.
                EXPECT_EQ(record, id == AU ? c.target->GetID() : c.source->GetID()) << c.name;
            }
            EXPECT_TRUE(notice->GetParam(named ? 1 : 0, &noticed)) << c.name;
            EXPECT_EQ(noticed, transaction) << c.name;
        }
    }
    m_meta->SetGuiReceive(nullptr);
    EXPECT_EQ(TempNames(), QStringList());
    bool stored = false;
    // The upload case wrote no local file to compare, so the target folder is listed instead to
    // see that the file has arrived.
    for (const auto& record : List(C_KVDataFolderInfo("/gui2/", kRemote, QStringLiteral("-"))))
        stored = stored || (record && record->GetID().endsWith("g.txt"));
    EXPECT_TRUE(stored);
}

TEST_F(MetaVault, ACancelReachesTheCopyAfterOneThatACancelHasEnded)
{
    ASSERT_TRUE(WriteFile(m_local + "/c.txt", "counted"));
    C_KVDataFileInfo source(m_local + "/c.txt", kLocal, QString());
    C_KVDataRemoteFileInfo target;
    target.SetName("c.txt");
    target.SetAbsolutePath("/counted/");
    target.SetDateLastModif("2026-01-02 03:04:05");
    target.SetVaultID(kRemote);

    // A copy cancelled while it runs: the cancel sets the count to 0 under it, and its end keeps it there.
    m_meta->StartNewCopy();
    m_meta->CancelCopy();
    // The count goes from 1 to 0 with the cancel and has to stay 0 here. If it fell to -1, the
    // next copy would only bring it back to 0, and a cancel during that copy would find none to
    // stop.
    m_meta->EndCopy();
    EXPECT_EQ(m_meta->CopyCount(), 0);
    // The next copy is counted, so a cancel during it makes it answer 6.
    m_meta->StartNewCopy();
    EXPECT_EQ(m_meta->CopyCount(), 1);
    m_meta->CancelCopy();
    // The cancel is raised before the copy is called, on the same thread, so the outcome does not
    // depend on timing.
    EXPECT_EQ(m_meta->Req_COPY(7, &source, &target, false), KVNET_CANCELLED);
    m_meta->EndCopy();
    // The flag was taken by the copy that answered 6: the one after it runs.
    m_meta->StartNewCopy();
    // A new name, so that the success belongs to this copy and cannot come from anything stored
    // before.
    target.SetName("c2.txt");
    EXPECT_EQ(m_meta->Req_COPY(8, &source, &target, false), KVNET_OK);
    m_meta->EndCopy();
    EXPECT_EQ(m_meta->CopyCount(), 0);
}

TEST_F(MetaVault, BufferNoticesGoToTheirReceiverAndBufferedCopiesAreStillCarriedOut)
{
    // Buffering is on from the start, yet a copy is never held back: the copy tests get their replies.
    EXPECT_TRUE(m_meta->IsBuffering());
    C_KVCommand held(CMD_TOOL_ASK_VAULT_COPY);
    // False means that the command was not taken into the buffer and the caller still has to carry
    // it out.
    EXPECT_FALSE(m_meta->BufferCommand(&held));

    C_KVCommandRecorder receiver;
    m_meta->AddBuffer(&receiver, QStringLiteral("buffered text"));
    m_meta->EndBuffer(&receiver);
    // A null receiver is simply passed over; the two calls must neither fail nor reach the
    // receiver used before.
    m_meta->AddBuffer(nullptr, QStringLiteral("nowhere"));
    m_meta->EndBuffer(nullptr);
    auto added = receiver.First(CMD_TOOL_ADD_BUFFER);
    auto ended = receiver.First(CMD_TOOL_END_BUFFER);
    ASSERT_NE(added, nullptr);
    ASSERT_NE(ended, nullptr);
    QString text;
    EXPECT_TRUE(added->GetParam(0, &text));
    EXPECT_EQ(text, "buffered text");
    EXPECT_EQ(ended->GetNbParam(), 0u);

    // A generic command goes bare to the GUI receiver, and nowhere without one.
    m_meta->SendGenericCommand(CMD_TOOL_RET_VAULT_LIST);
    C_KVCommandRecorder gui;
    m_meta->SetGuiReceive(&gui);
    m_meta->SendGenericCommand(CMD_TOOL_ASK_VAULT_LIST);
    m_meta->SetGuiReceive(nullptr);
    m_meta->SendGenericCommand(CMD_TOOL_RET_VAULT_INFO);
    EXPECT_EQ(gui.Sequence({ CMD_TOOL_ASK_VAULT_LIST, CMD_TOOL_RET_VAULT_LIST, CMD_TOOL_RET_VAULT_INFO }),
        std::vector<uint32_t> { CMD_TOOL_ASK_VAULT_LIST });
    // The buffer receiver got its two notices and nothing else, neither those meant for null nor
    // the generic commands.
    EXPECT_EQ(receiver.Sequence({ CMD_TOOL_ADD_BUFFER, CMD_TOOL_END_BUFFER, CMD_TOOL_RET_VAULT_LIST }),
        (std::vector<uint32_t> { CMD_TOOL_ADD_BUFFER, CMD_TOOL_END_BUFFER }));
}

TEST_F(MetaVault, ShutCancelsStopsTheListingCachesAndEndsThePool)
{
    C_KVReportCapture log;
    EXPECT_TRUE(m_meta->Shut());
    // This state belongs to the process and cannot be undone, which is why SetUp skips a test that
    // finds the caches stopped.
    EXPECT_TRUE(C_KVDataInfoCachePhysical::IsStopped());
    EXPECT_TRUE(m_meta->IsCancelRaised());
    EXPECT_TRUE(m_meta->Pool()->IsStopped());
    // Shut has to wait for the pool: its thread has ended when the call returns and is not merely
    // told to stop.
    EXPECT_FALSE(m_meta->Pool()->isRunning());
    // Destroyed here so that the closing messages can be checked after its whole life. TearDown
    // then finds no meta vault and does not shut it again.
    m_meta.reset();
    EXPECT_TRUE(log.Contains("C_KVMetaVault closing ..."));
    EXPECT_TRUE(log.Contains("C_KVMetaVault closing ok"));
}

// Needs no fixture, as IsImage is static and judges by the name alone. The comparison is
// case-sensitive: ".png" counts as an image and ".PNG" does not.
TEST(VaultWorker, ImagesAreKnownByTheirExactEnding)
{
    const struct {
        const char* name;
        bool image;
    } cases[] = { { "/a/b.jpeg", true }, { "/a/b.png", true }, { "/a/b.PNG", false }, { "/a/b.gif", true },
        { "/a/b.txt", false } };
    for (const auto& c : cases) {
        C_KVDataFileInfo file(QString::fromLatin1(c.name), 1, QString());
        EXPECT_EQ(C_KVVaultThread::IsImage(&file), c.image) << c.name;
    }
    // A missing record is no image, so callers need not check for null first.
    EXPECT_FALSE(C_KVVaultThread::IsImage(nullptr));
}

} // namespace
