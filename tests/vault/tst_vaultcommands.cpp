// The vault worker pool over the command bus: how many requests run at once and in which order,
// what a shutdown leaves unanswered, the refusal of incomplete requests, and the exact layout of
// the replies to the storage, service and account requests, served against the stand-in.
#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSwitch.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "data/C_KVDataRemoteFileInfo.h"
#include "data/C_KVDataUtils.h"
#include "data/C_KVDataWithName.h"
#include "data/I_KVDataContainer.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVMachineKey.h"
#include "foundation/KVPaths.h"
#include "service/C_KVNet.h"
#include "service/KVServiceAccess.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVTestCentre.h"
#include "tests/vault/KVBusReplyKit.h"
#include "tests/vault/KVTransferTestHost.h"
#include "vault/C_KVCommandThread.h"
#include "vault/C_KVMetaVault.h"
#include "vault/C_KVMetaVaultInfo.h"
#include "vault/C_KVVaultResult.h"
#include "vault/C_KVVaultThread.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QWaitCondition>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Milliseconds. This is an upper limit for waiting, so only a failing run takes that long.
constexpr int kWait = 30000;
constexpr int32_t kRemote = 10000;
// Signed here, but most requests carry the vault id as uint32_t. The emptiness request is the one
// that sends and expects it as int32_t.
constexpr int32_t kLocal = 100000;

// T decides how the parameter is read, so the call also checks its type: a parameter that does not
// read as T records a failure and the test goes on. Where the value matters, callers pass a
// fallback that cannot be mistaken for it, such as 99 where 0 is expected.
template <typename T> T ParamAt(const I_KVCommand& command, unsigned int index, T fallback)
{
    T value = fallback;
    EXPECT_TRUE(command.GetParam(index, &value)) << "parameter " << index << " of " << command.GetCommandID();
    return value;
}

using kvtest::RecordAt;
using kvtest::ResultOf;
using kvtest::TestMachineKey;
using kvtest::WriteFile;

// SetUp registers the switch recorder for each of these ids, and the control command test goes
// through the same list to show that nothing was answered. A new request under test needs its
// reply id here, or Ask() has nothing to wait for.
const uint32_t kReplies[] = { CMD_TOOL_RET_VAULT_LIST, CMD_TOOL_RET_LIST, CMD_TOOL_RET_VAULT_EXEC,
    CMD_TOOL_RET_VAULT_PUT, CMD_TOOL_RET_VAULT_INFO, CMD_TOOL_RET_VAULT_COPY, CMD_TOOL_RET_VAULT_REMOVE,
    CMD_TOOL_RET_VAULT_CREATE, CMD_TOOL_RET_VAULT_RENAME, CMD_TOOL_RET_VAULT_RESTORE_TRASH,
    CMD_TOOL_RET_VAULT_EMPTY_TRASH, CMD_TOOL_RET_VAULT_GET_ALT, CMD_TOOL_RET_VAULT_GET, CMD_TOOL_RET_VAULT_ISEMPTY,
    CMD_TOOL_RET_VAULT_EXIST, CMD_TOOL_RET_VAULT_CHILDINFO, CMD_TOOL_RET_DELETEVFILE, CMD_TOOL_RET_VAULT_EXIST_LIST_PTR,
    CMD_RET_SHARE, CMD_TOOL_RET_LOGIN, CMD_TOOL_RET_BACKUP_MODIFIED, CMD_TOOL_RET_CREATEACCOUNT, CMD_TOOL_RET_CRYPTKEY,
    CMD_TOOL_RET_GETCONF, CMD_TOOL_RET_SETCONF, CMD_TOOL_RET_MKBACKUPACCOUNT, CMD_TOOL_RET_RMBACKUPACCOUNT,
    CMD_TOOL_RET_WHEREISMYPASS, CMD_TOOL_RET_BACKUP_INFO, CMD_TOOL_RET_CHANGEPASSWORD, CMD_TOOL_RET_SERVERTIMESTAMP,
    CMD_TOOL_RET_SERVERTIME, CMD_TOOL_RET_ACCOUNT_LIST, CMD_RET_CREATE_BACKUP, CMD_RET_UPDATE_BACKUP,
    CMD_RET_REMOVE_BACKUP };

// kBoth means the pool receiver sees the reply before the switch delivers it; kSwitchOnly means
// the pool receiver must not have seen it at all.
enum e_Route { kBoth, kSwitchOnly };

// A request sent on m_switch is taken in by m_meta and served by a worker of its pool. The worker
// hands most replies to m_pool first and then to the switch, which delivers them to m_replies.
// Holding a reply in m_pool therefore keeps its worker busy, which is how the tests fill the pool
// on purpose.
class VaultCommands : public kvtest::TransferFixture
{
protected:
    void SetUp() override
    {
        kvtest::TransferFixture::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so the failure has to
        // be asked for here before going on.
        if (HasFatalFailure())
            return;
        SetMachineKeySource(&TestMachineKey);
        // The key source, the switch and the registry are in place before the meta vault is built,
        // and TearDown withdraws them only after it is gone, so no worker runs without them.
        SetServiceCommandSwitch(&m_switch);
        KVSetMetaVaultInfo(&m_registry);
        m_switch.AddReceive(&m_replies, KVSWITCH_PRIORITY_NORMAL);
        for (uint32_t id : kReplies)
            m_switch.RegisterCommandID(id, &m_replies);
        m_meta = std::make_unique<C_KVMetaVault>(false);
        // Makes m_pool the receiver that gets a worker's reply before the switch does.
        m_meta->SetReceive(&m_pool);
        m_local = m_home.Sub("work");
        QDir().mkpath(m_local);
    }
    void TearDown() override
    {
        // Must come before Shut(), which waits for the requests being served: a worker still held
        // in the recorder would never end.
        m_pool.ReleaseAll();
        // There is no meta vault when SetUp gave up early.
        if (m_meta)
            m_meta->Shut();
        m_meta.reset();
        KVSetMetaVaultInfo(nullptr);
        SetMachineKeySource(nullptr);
        SetServiceCommandSwitch(nullptr);
        kvtest::TransferFixture::TearDown();
    }

    // Sends the request addressed to a receiver id of its own and waits for the reply on the switch;
    // the pool receiver must have had it first, unless the reply is for the switch only.
    std::shared_ptr<C_KVCommand> Ask(C_KVCommand& request, uint32_t replyID, e_Route route)
    {
        // A fresh receiver id for each request makes the pair of reply id and receiver unique, so
        // an earlier reply of the same kind cannot be taken for this one.
        request.SetReceiverID(++m_nextReceiver);
        EXPECT_TRUE(m_switch.SendCommand(&request));
        auto reply = m_replies.Wait(replyID, m_nextReceiver);
        EXPECT_NE(reply, nullptr) << "no reply " << replyID << " to " << request.GetCommandID();
        if (reply) {
            // No waiting is needed here. The pool receiver comes before the switch, so once the
            // switch has delivered the reply, m_pool has either had it or never will.
            EXPECT_EQ(m_pool.Wait(replyID, m_nextReceiver, 0) != nullptr, route == kBoth) << replyID;
            // Only the two listing replies carry the transaction id of their request; the others
            // are expected to have 0 whatever the request held.
            EXPECT_EQ(reply->GetTransactionID(),
                replyID == CMD_TOOL_RET_VAULT_LIST || replyID == CMD_TOOL_RET_LIST ? request.GetTransactionID() : 0u)
                << replyID;
        }
        return reply;
    }

    // Writes a local file, uploads it to "/docs/" over the bus, then lists that folder and returns
    // the record the service itself gives for the name. Callers need that record rather than the
    // one built here, as it describes the stored item. Any step that fails gives null.
    std::unique_ptr<I_KVDataInfo> StoreOnTheService(const QString& name, const QByteArray& content)
    {
        if (!WriteFile(m_local + "/" + name, content))
            return nullptr;
        C_KVDataRemoteFileInfo target;
        target.SetName(name);
        target.SetAbsolutePath(QStringLiteral("/docs/"));
        target.SetDateLastModif("2026-01-02 03:04:05");
        target.SetVaultID(kRemote);
        C_KVCommand put(CMD_TOOL_ASK_VAULT_PUT);
        put.AddParam(QStringLiteral("put"));
        put.AddParam(m_local + "/" + name);
        put.AddParam(static_cast<const I_KVSerialize*>(&target));
        auto stored = Ask(put, CMD_TOOL_RET_VAULT_PUT, kBoth);
        if (!stored || ResultOf(*stored) != 0)
            return nullptr;
        C_KVDataFolderInfo docs(QStringLiteral("/docs/"), kRemote, QStringLiteral("-"));
        I_KVDataContainer* listed = nullptr;
        // This listing is a direct call on the meta vault, not a request on the bus, so it leaves
        // nothing in the recorders.
        if (m_meta->Req_LIST(1, &docs, listed, s_KVLISTOptions()) != KVNET_OK || !listed)
            return nullptr;
        std::unique_ptr<I_KVDataContainer> owned(listed);
        for (unsigned long i = 0; i < owned->Count(); ++i) {
            // Each extracted record is owned by the loop: one that does not match is freed at the
            // end of its turn, the match moves out to the caller.
            std::unique_ptr<I_KVDataInfo> record(owned->Extract(i));
            auto* named = dynamic_cast<C_KVDataWithName*>(record.get());
            if (named && named->GetName() == name)
                return record;
        }
        return nullptr;
    }

    // Sends requests 1..n of vault information on the local disk, addressed to receivers base+1...
    void SendInfoRequests(int n, uint64_t base)
    {
        // Counting from 1 leaves the receiver id base itself unused: with n = 14 and base 5000 the
        // ids are 5001 to 5014. The shutdown test sends its marker to the free one.
        for (int i = 1; i <= n; ++i) {
            C_KVCommand info(CMD_TOOL_ASK_VAULT_INFO);
            info.AddParam(QStringLiteral("info"));
            info.AddParam(static_cast<uint32_t>(kLocal));
            info.SetReceiverID(base + static_cast<uint64_t>(i));
            ASSERT_TRUE(m_switch.SendCommand(&info));
        }
    }

    // Polls until the queue has exactly this length or the time is up, then reads it once more for
    // the answer. A request the dispatcher has already taken out is not counted.
    bool WaitQueued(int queued)
    {
        QDeadlineTimer deadline(kWait);
        while (m_meta->Pool()->QueuedCommands() != queued && !deadline.hasExpired())
            QThread::msleep(5);
        return m_meta->Pool()->QueuedCommands() == queued;
    }

    // Before the bus: its delivery thread has ended by the time a recorder goes.
    C_KVCommandRecorder m_replies;
    // Members are destroyed from the last to the first: the meta vault goes before the registry
    // and the switch, and both recorders go last, so nothing can deliver to a recorder that has
    // ended.
    C_KVCommandRecorder m_pool;
    C_KVCommandSwitch m_switch;
    C_KVMetaVaultInfo m_registry;
    std::unique_ptr<C_KVMetaVault> m_meta;
    QString m_local;
    // Ask() increments before use, so the first id is 1001. The bases given to SendInfoRequests
    // start at 5000, well above, which keeps the two ranges apart.
    uint64_t m_nextReceiver = 1000;
};

TEST_F(VaultCommands, TwelveRequestsRunAtOnceAndTheRestStartInArrivalOrder)
{
    // Each worker stays busy while the pool receiver holds its reply.
    m_pool.Hold(CMD_TOOL_RET_VAULT_INFO);
    const uint64_t base = 5000;
    // Fourteen requests fill every place one can be in: twelve with workers, one in the
    // dispatcher's hands and one in the queue.
    SendInfoRequests(14, base);
    // A held reply counts as arrived, so reaching twelve shows twelve workers busy at the same
    // moment.
    ASSERT_TRUE(m_pool.WaitFor(CMD_TOOL_RET_VAULT_INFO, 12));
    // The thirteenth waits in the dispatcher, the fourteenth in the queue.
    ASSERT_TRUE(WaitQueued(1));
    QList<uint64_t> first;
    for (uint64_t i = 1; i <= 12; ++i)
        first.append(base + i);
    QList<uint64_t> started = m_pool.Receivers(CMD_TOOL_RET_VAULT_INFO);
    // The twelve workers run side by side and may reach the recorder in any order; sorting leaves
    // only the question of which requests were started.
    std::sort(started.begin(), started.end());
    EXPECT_EQ(started, first);
    EXPECT_EQ(m_replies.Count(CMD_TOOL_RET_VAULT_INFO), 0) << "the pool receiver comes before the switch";

    // The worker that comes back serves the thirteenth, and only that one.
    QThread* worker = m_pool.ThreadOf(base + 5);
    m_pool.Release(base + 5);
    // Released before it has arrived, so the reply to 5013 passes through the recorder without
    // being held and the same worker is free again for 5014.
    m_pool.Release(base + 13);
    ASSERT_NE(m_replies.Wait(CMD_TOOL_RET_VAULT_INFO, base + 13), nullptr);
    EXPECT_EQ(m_pool.ThreadOf(base + 13), worker);
    // The fourteenth has now reached the pool receiver but is still held there, as nobody has
    // released 5014.
    ASSERT_TRUE(m_pool.WaitFor(CMD_TOOL_RET_VAULT_INFO, 14));
    EXPECT_EQ(m_pool.ThreadOf(base + 14), worker);
    // Just 5005 and 5013 have got past the pool receiver; the other eleven early ones and 5014 are
    // still held.
    EXPECT_EQ(m_replies.Count(CMD_TOOL_RET_VAULT_INFO), 2);

    m_pool.ReleaseAll();
    ASSERT_TRUE(m_replies.WaitFor(CMD_TOOL_RET_VAULT_INFO, 14));
    for (uint64_t i = 1; i <= 14; ++i) {
        // All fourteen are known to have arrived, so looking without waiting is enough.
        auto reply = m_replies.Wait(CMD_TOOL_RET_VAULT_INFO, base + i, 0);
        ASSERT_NE(reply, nullptr) << i;
        EXPECT_EQ(reply->GetNbParam(), 5u);
        EXPECT_EQ(ParamAt<uint32_t>(*reply, 2, 0), static_cast<uint32_t>(kLocal));
    }
}

TEST_F(VaultCommands, ShutDropsWaitingRequestsAndReturnsOnceTheServedOnesEnd)
{
    m_pool.Hold(CMD_TOOL_RET_VAULT_INFO);
    const uint64_t base = 6000;
    // Three more than there are workers: 6013 waits in the dispatcher, 6014 and 6015 in the queue,
    // hence the two queued below.
    SendInfoRequests(15, base);
    ASSERT_TRUE(m_pool.WaitFor(CMD_TOOL_RET_VAULT_INFO, 12));
    ASSERT_TRUE(WaitQueued(2));

    // Shut() blocks until the twelve held workers return, so it needs a thread of its own while
    // this one looks at the pool and then releases them.
    std::thread shut([this] { m_meta->Shut(); });
    QDeadlineTimer deadline(kWait);
    // The workers may only be released once the pool has stopped. One that came back earlier could
    // still be given 6013, and the count of replies below would be wrong.
    while (!m_meta->Pool()->IsStopped() && !deadline.hasExpired())
        QThread::msleep(5);
    // Kept in a variable and checked with EXPECT, because a failing ASSERT would leave the
    // function before the join, and destroying a thread that can still be joined ends the whole
    // program.
    const bool stopped = m_meta->Pool()->IsStopped();
    EXPECT_TRUE(stopped);
    // Workers that come back now find nothing more to serve.
    m_pool.ReleaseAll();
    shut.join();
    if (!stopped)
        return;

    EXPECT_EQ(m_meta->Pool()->QueuedCommands(), 0);
    EXPECT_FALSE(m_meta->Pool()->isRunning());
    // The switch delivers in sending order: once a marker sent now arrives, every reply has.
    C_KVCommand marker(CMD_TOOL_RET_VAULT_INFO);
    // The marker uses the reply id, which the recorder is registered for, and receiver 6000, which
    // no request of this test has.
    marker.SetReceiverID(base);
    ASSERT_TRUE(m_switch.SendCommand(&marker));
    ASSERT_NE(m_replies.Wait(CMD_TOOL_RET_VAULT_INFO, base), nullptr);
    // Twelve replies from the served requests plus the marker.
    EXPECT_EQ(m_replies.Count(CMD_TOOL_RET_VAULT_INFO), 13);
    for (uint64_t i = 13; i <= 15; ++i)
        EXPECT_EQ(m_replies.Wait(CMD_TOOL_RET_VAULT_INFO, base + i, 0), nullptr) << i;
    // Nothing reaches a pool that has stopped.
    C_KVCommand late(CMD_TOOL_ASK_VAULT_INFO);
    late.AddParam(QStringLiteral("late"));
    late.AddParam(static_cast<uint32_t>(kLocal));
    // Goes straight to the pool instead of over the switch, so it is the pool itself that has to
    // turn the request away.
    m_meta->Pool()->AddCommand(&late);
    EXPECT_EQ(m_meta->Pool()->QueuedCommands(), 0);
}

TEST_F(VaultCommands, EveryIncompleteRequestIsRefusedWithOneResult21)
{
    C_KVReportCapture log;
    const C_KVDataFolderInfo folder(m_local, kLocal, QStringLiteral("-"));
    const C_KVDataLoginInfo login(kvtest::kLogin, kvtest::kPassword);
    // The cast selects the AddParam overload that takes a serialisable record.
    const auto* record = static_cast<const I_KVSerialize*>(&folder);
    // The name is what the log line is expected to show, which is not always the name of the
    // request: CMD_TOOL_ASK_LIST is reported as CMD_TOOL_ASK_VAULT_LIST, and
    // CMD_TOOL_ASK_VAULT_GET_ALT as CMD_TOOL_ASK_VAULT_GET.
    struct s_Case {
        uint32_t request;
        uint32_t reply;
        const char* name;
        std::function<void(C_KVCommand&)> fill;
    };
    const QString text = QStringLiteral("t");
    // Each entry fills a request that must not be served: most stop short of what is needed, some
    // carry one parameter too many, and others hold one of the wrong kind.
    const s_Case cases[] = {
        { CMD_TOOL_ASK_VAULT_LIST, CMD_TOOL_RET_VAULT_LIST, "CMD_TOOL_ASK_VAULT_LIST",
            [&](C_KVCommand& c) {
                c.AddParam(text);
                c.AddParam(record);
                c.AddParam(uint32_t(1));
                c.AddParam(false);
                // Five parameters, one bool short of the six that the listing in
                // ServiceStorageRepliesCarryAddressesAndDefaults sends under the sister id.
                c.AddParam(false);
            } },
        { CMD_TOOL_ASK_LIST, CMD_TOOL_RET_LIST, "CMD_TOOL_ASK_VAULT_LIST",
            [&](C_KVCommand& c) {
                c.AddParam(text);
                c.AddParam(record);
            } },
        { CMD_TOOL_ASK_VAULT_EXEC, CMD_TOOL_RET_VAULT_EXEC, "CMD_TOOL_ASK_VAULT_EXEC",
            [&](C_KVCommand& c) {
                c.AddParam(text);
                // The record alone is not enough: a served EXEC request goes on with a local path
                // and a flag.
                c.AddParam(record);
            } },
        { CMD_TOOL_ASK_VAULT_PUT, CMD_TOOL_RET_VAULT_PUT, "CMD_TOOL_ASK_VAULT_PUT",
            [&](C_KVCommand& c) {
                c.AddParam(text);
                // A local path without the target record that a served upload has in third place.
                c.AddParam(m_local);
            } },
        { CMD_TOOL_ASK_VAULT_INFO, CMD_TOOL_RET_VAULT_INFO, "CMD_TOOL_ASK_VAULT_INFO",
            [&](C_KVCommand& c) {
                c.AddParam(text);
                c.AddParam(uint32_t(kLocal));
                // One too many. The same request with just the text and the vault id is served, as
                // SendInfoRequests shows.
                c.AddParam(text);
            } },
        { CMD_TOOL_ASK_VAULT_COPY, CMD_TOOL_RET_VAULT_COPY, "CMD_TOOL_ASK_VAULT_COPY",
            [&](C_KVCommand& c) {
                c.AddParam(text);
                c.AddParam(record);
                c.AddParam(record);
            } },
        { CMD_TOOL_ASK_VAULT_REMOVE, CMD_TOOL_RET_VAULT_REMOVE, "CMD_TOOL_ASK_VAULT_REMOVE",
            [&](C_KVCommand& c) {
                c.AddParam(text);
                // A served removal has its trash flag between the text and the first record.
                c.AddParam(record);
            } },
        { CMD_TOOL_ASK_VAULT_CREATE, CMD_TOOL_RET_VAULT_CREATE, "CMD_TOOL_ASK_VAULT_CREATE",
            [&](C_KVCommand& c) { c.AddParam(text); } },
        { CMD_TOOL_ASK_VAULT_RENAME, CMD_TOOL_RET_VAULT_RENAME, "CMD_TOOL_ASK_VAULT_RENAME",
            [&](C_KVCommand& c) { c.AddParam(record); } },
        { CMD_TOOL_ASK_VAULT_RESTORE_TRASH, CMD_TOOL_RET_VAULT_RESTORE_TRASH, "CMD_TOOL_ASK_VAULT_RESTORE_TRASH",
            [&](C_KVCommand& c) { c.AddParam(text); } },
        { CMD_TOOL_ASK_VAULT_EMPTY_TRASH, CMD_TOOL_RET_VAULT_EMPTY_TRASH, "CMD_TOOL_ASK_VAULT_EMPTY_TRASH",
            [&](C_KVCommand& c) { c.AddParam(record); } },
        { CMD_TOOL_ASK_VAULT_GET_ALT, CMD_TOOL_RET_VAULT_GET_ALT, "CMD_TOOL_ASK_VAULT_GET",
            [&](C_KVCommand& c) {
                c.AddParam(text);
                c.AddParam(record);
                c.AddParam(m_local + "/x");
                // The flag belongs to EXEC only. Without it this request would be complete, as the
                // fetches on the local disk show.
                c.AddParam(true);
            } },
        { CMD_TOOL_ASK_VAULT_GET, CMD_TOOL_RET_VAULT_GET, "CMD_TOOL_ASK_VAULT_GET",
            [&](C_KVCommand& c) {
                c.AddParam(text);
                c.AddParam(record);
            } },
        { CMD_TOOL_ASK_VAULT_ISEMPTY, CMD_TOOL_RET_VAULT_ISEMPTY, "CMD_TOOL_ASK_VAULT_ISEMPTY",
            [&](C_KVCommand& c) { c.AddParam(uint32_t(kLocal)); } },
        { CMD_TOOL_ASK_VAULT_EXIST, CMD_TOOL_RET_VAULT_EXIST, "CMD_TOOL_ASK_VAULT_EXIST",
            [&](C_KVCommand& c) { c.AddParam(text); } },
        { CMD_TOOL_ASK_VAULT_CHILDINFO, CMD_TOOL_RET_VAULT_CHILDINFO, "CMD_TOOL_ASK_VAULT_CHILDINFO",
            [&](C_KVCommand&) {} },
        { CMD_TOOL_ASK_DELETEVFILE, CMD_TOOL_RET_DELETEVFILE, "CMD_TOOL_ASK_DELETEVFILE", [&](C_KVCommand&) {} },
        { CMD_TOOL_ASK_VAULT_EXIST_LIST_PTR, CMD_TOOL_RET_VAULT_EXIST_LIST_PTR, "CMD_TOOL_ASK_VAULT_EXIST_LIST_PTR",
            [&](C_KVCommand& c) { c.AddParam(uint64_t(0)); } },
        { CMD_ASK_SHARE, CMD_RET_SHARE, "CMD_ASK_SHARE - no ids", [&](C_KVCommand& c) { c.AddParam(text); } },
        { CMD_TOOL_ASK_CREATEACCOUNT, CMD_TOOL_RET_CREATEACCOUNT, "CMD_TOOL_ASK_CREATEACCOUNT",
            [&](C_KVCommand& c) {
                c.AddParam(text);
                // Two texts where the served account request has three.
                c.AddParam(text);
            } },
        { CMD_TOOL_ASK_GETCONF, CMD_TOOL_RET_GETCONF, "CMD_TOOL_ASK_GETCONF", [&](C_KVCommand&) {} },
        { CMD_TOOL_ASK_SETCONF, CMD_TOOL_RET_SETCONF, "CMD_TOOL_ASK_SETCONF", [&](C_KVCommand&) {} },
        { CMD_TOOL_ASK_MKBACKUPACCOUNT, CMD_TOOL_RET_MKBACKUPACCOUNT, "CMD_TOOL_ASK_MKBACKUPACCOUNT",
            [&](C_KVCommand& c) { c.AddParam(text); } },
        { CMD_TOOL_ASK_RMBACKUPACCOUNT, CMD_TOOL_RET_RMBACKUPACCOUNT, "CMD_TOOL_ASK_RMBACKUPACCOUNT",
            [&](C_KVCommand&) {} },
        { CMD_TOOL_ASK_WHEREISMYPASS, CMD_TOOL_RET_WHEREISMYPASS, "CMD_TOOL_ASK_WHEREISMYPASS", [&](C_KVCommand&) {} },
        { CMD_TOOL_ASK_CHANGEPASSWORD, CMD_TOOL_RET_CHANGEPASSWORD, "CMD_TOOL_ASK_CHANGEPASSWORD",
            [&](C_KVCommand& c) { c.AddParam(text); } },
        { CMD_ASK_CREATE_BACKUP, CMD_RET_CREATE_BACKUP, "CMD_ASK_CREATE_BACKUP", [&](C_KVCommand&) {} },
        { CMD_ASK_UPDATE_BACKUP, CMD_RET_UPDATE_BACKUP, "CMD_ASK_UPDATE_BACKUP",
            [&](C_KVCommand& c) { c.AddParam(text); } },
        // A record of another kind does not count as the backup set.
        { CMD_ASK_REMOVE_BACKUP, CMD_RET_REMOVE_BACKUP, "CMD_ASK_REMOVE_BACKUP",
            [&](C_KVCommand& c) { c.AddParam(static_cast<const I_KVSerialize*>(&login)); } },
    };
    for (const s_Case& c : cases) {
        C_KVCommand request(c.request);
        c.fill(request);
        // A transaction id other than 0 makes the check further down meaningful: a refusal drops
        // it, even for the two listings whose proper replies carry it back.
        request.SetTransactionID(31);
        // The request is sent by hand because Ask() expects listing replies to return the
        // transaction id, which refusals do not.
        request.SetReceiverID(++m_nextReceiver);
        ASSERT_TRUE(m_switch.SendCommand(&request));
        auto reply = m_replies.Wait(c.reply, m_nextReceiver);
        ASSERT_NE(reply, nullptr) << c.request;
        // The result stands alone, without the text or the records that a served reply carries.
        EXPECT_EQ(reply->GetNbParam(), 1u) << c.request;
        EXPECT_EQ(ResultOf(*reply), 21) << c.request;
        EXPECT_EQ(reply->GetTransactionID(), 0u) << c.request;
        // A refusal goes the way of every reply, the pool receiver first.
        EXPECT_NE(m_pool.Wait(c.reply, m_nextReceiver, 0), nullptr) << c.request;
        EXPECT_TRUE(log.Contains(QStringLiteral("   -Error-C_KVVaultThread : BAD COMMAND ") + c.name)) << c.request;
    }
    // Together with the table entry for CMD_TOOL_ASK_LIST this settles that its refusal is logged
    // under the other listing's name only.
    EXPECT_FALSE(log.Contains(QStringLiteral("BAD COMMAND CMD_TOOL_ASK_LIST")));
}

TEST_F(VaultCommands, LocalDiskRequestsAnswerWithTheirPayloadInOrder)
{
    C_KVReportCapture log;
    ASSERT_TRUE(WriteFile(m_local + "/a.txt", "local"));

    // Creation: parameter 2 is not read, later ones travel back when they are records.
    C_KVDataFolderInfo made(m_local + "/made", kLocal, QStringLiteral("-"));
    C_KVDataFileInfo extra(m_local + "/a.txt", kLocal, QString());
    C_KVCommand create(CMD_TOOL_ASK_VAULT_CREATE);
    create.AddParam(QStringLiteral("mk"));
    create.AddParam(static_cast<const I_KVSerialize*>(&made));
    create.AddParam(QStringLiteral("unread"));
    create.AddParam(static_cast<const I_KVSerialize*>(&extra));
    // A number is no record, so it is reported in the log and left out of the reply, although the
    // reply's count includes it.
    create.AddParam(uint16_t(7));
    auto created = Ask(create, CMD_TOOL_RET_VAULT_CREATE, kBoth);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(ResultOf(*created), 0);
    EXPECT_TRUE(QFileInfo(m_local + "/made").isDir());
    EXPECT_EQ(ParamAt<QString>(*created, 1, QString()), "mk");
    EXPECT_NE(RecordAt<C_KVDataFolderInfo>(*created, 2), nullptr);
    // Counts the extra parameters sent, not those returned: the file record and the number make 2,
    // while only the record follows. The reply thus has 5 parameters: result, text, folder, count
    // and that one record.
    EXPECT_EQ(ParamAt<uint16_t>(*created, 3, 99), 2);
    auto back = RecordAt<C_KVDataFileInfo>(*created, 4);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetAbsoluteName(), m_local + "/a.txt");
    EXPECT_EQ(created->GetNbParam(), 5u);
    EXPECT_TRUE(log.Contains(QStringLiteral("   -Error-C_KVVaultThread : extra data info error")));

    C_KVDataFolderInfo plain(m_local + "/plain", kLocal, QStringLiteral("-"));
    C_KVCommand two(CMD_TOOL_ASK_VAULT_CREATE);
    two.AddParam(QStringLiteral("mk"));
    two.AddParam(static_cast<const I_KVSerialize*>(&plain));
    auto bare = Ask(two, CMD_TOOL_RET_VAULT_CREATE, kBoth);
    ASSERT_NE(bare, nullptr);
    // Without extras the count is still there and is 0, which makes 4 parameters.
    EXPECT_EQ(ParamAt<uint16_t>(*bare, 3, 99), 0);
    EXPECT_EQ(bare->GetNbParam(), 4u);

    // Rename: the record under the new name comes first.
    C_KVDataFileInfo before(m_local + "/a.txt", kLocal, QString());
    C_KVDataFileInfo after(m_local + "/b.txt", kLocal, QString());
    C_KVCommand rename(CMD_TOOL_ASK_VAULT_RENAME);
    // The request names the old record first and the new one second; the reply turns that order
    // round.
    rename.AddParam(static_cast<const I_KVSerialize*>(&before));
    rename.AddParam(static_cast<const I_KVSerialize*>(&after));
    auto renamed = Ask(rename, CMD_TOOL_RET_VAULT_RENAME, kBoth);
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(ResultOf(*renamed), 0);
    EXPECT_TRUE(QFile::exists(m_local + "/b.txt"));
    auto first = RecordAt<C_KVDataFileInfo>(*renamed, 1);
    auto second = RecordAt<C_KVDataFileInfo>(*renamed, 2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetName(), "b.txt");
    EXPECT_EQ(second->GetName(), "a.txt");

    C_KVCommand empty(CMD_TOOL_ASK_VAULT_ISEMPTY);
    // Sent as int32_t, since kLocal goes in without the cast used elsewhere, and read back as the
    // same type below.
    empty.AddParam(kLocal);
    auto isEmpty = Ask(empty, CMD_TOOL_RET_VAULT_ISEMPTY, kBoth);
    ASSERT_NE(isEmpty, nullptr);
    EXPECT_EQ(isEmpty->GetNbParam(), 3u);
    // Only the type is checked. Whether the vault counts as empty is left open.
    ParamAt<bool>(*isEmpty, 1, false);
    EXPECT_EQ(ParamAt<int32_t>(*isEmpty, 2, 0), kLocal);

    // Existence: the found record follows only when there is one.
    C_KVCommand exist(CMD_TOOL_ASK_VAULT_EXIST);
    // Relies on the rename above: b.txt exists now and a.txt does not, which gives this test both
    // a hit and a miss.
    exist.AddParam(static_cast<const I_KVSerialize*>(&after));
    auto found = Ask(exist, CMD_TOOL_RET_VAULT_EXIST, kBoth);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(ResultOf(*found), 0);
    EXPECT_EQ(found->GetNbParam(), 2u);
    EXPECT_NE(RecordAt<I_KVDataInfo>(*found, 1), nullptr);
    C_KVCommand missing(CMD_TOOL_ASK_VAULT_EXIST);
    missing.AddParam(static_cast<const I_KVSerialize*>(&before));
    auto absent = Ask(missing, CMD_TOOL_RET_VAULT_EXIST, kBoth);
    ASSERT_NE(absent, nullptr);
    // A miss is told by the length of the reply: the result alone, with no record behind it.
    EXPECT_EQ(absent->GetNbParam(), 1u);

    C_KVDataFolderInfo work(m_local, kLocal, QStringLiteral("-"));
    C_KVCommand children(CMD_TOOL_ASK_VAULT_CHILDINFO);
    children.AddParam(static_cast<const I_KVSerialize*>(&work));
    // Asks for the child information, which comes as the third parameter after the result and the
    // folder record.
    children.AddParam(true);
    auto info = Ask(children, CMD_TOOL_RET_VAULT_CHILDINFO, kSwitchOnly);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(ResultOf(*info), 0);
    EXPECT_NE(RecordAt<C_KVDataFolderInfo>(*info, 1), nullptr);
    EXPECT_EQ(info->GetNbParam(), 3u) << "the child information follows the record";

    // Fetches: the opening fetch echoes its flag and traces on the network and system topics.
    struct s_Fetch {
        uint32_t request;
        uint32_t reply;
        const char* name;
        unsigned long topic;
        unsigned int params;
    };
    // The topics are bits joined into one tag: EXEC is traced with 128 | 64 = 192, the other two
    // with 128. The comparison below is for the whole tag, so a trace on just one of EXEC's topics
    // would not match.
    const s_Fetch fetches[] = { { CMD_TOOL_ASK_VAULT_EXEC, CMD_TOOL_RET_VAULT_EXEC, "EXEC", 128 | 64, 5 },
        { CMD_TOOL_ASK_VAULT_GET_ALT, CMD_TOOL_RET_VAULT_GET_ALT, "GET", 128, 4 },
        { CMD_TOOL_ASK_VAULT_GET, CMD_TOOL_RET_VAULT_GET, "GET", 128, 4 } };
    for (const s_Fetch& f : fetches) {
        // GET_ALT and GET leave the same text in the trace, so lines from the previous round must
        // go or they would satisfy this one.
        log.Clear();
        C_KVCommand get(f.request);
        get.AddParam(QStringLiteral("get"));
        get.AddParam(static_cast<const I_KVSerialize*>(&after));
        get.AddParam(m_local + "/fetched.txt");
        // Only EXEC takes the flag, so its request has 4 parameters and its reply 5, the last
        // being the flag sent back.
        if (f.params == 5)
            get.AddParam(true);
        auto fetched = Ask(get, f.reply, kBoth);
        ASSERT_NE(fetched, nullptr) << f.request;
        EXPECT_EQ(fetched->GetNbParam(), f.params) << f.request;
        EXPECT_EQ(ParamAt<QString>(*fetched, 1, QString()), "get");
        EXPECT_NE(RecordAt<C_KVDataFileInfo>(*fetched, 2), nullptr);
        EXPECT_FALSE(ParamAt<QString>(*fetched, 3, QString()).isEmpty());
        if (f.params == 5) {
            EXPECT_TRUE(ParamAt<bool>(*fetched, 4, false));
        }
        const QString line
            = QStringLiteral(" C_KVVaultThread::run() > CMD_TOOL_ASK_VAULT_%1 : ").arg(f.name) + after.GetID();
        bool traced = false;
        // Text, tag and level must agree in one and the same line; other lines in between do not
        // matter.
        for (const auto& l : log.Lines())
            traced |= l.text == line && l.tag == f.topic && l.level == KVREPORT_SECONDARY;
        EXPECT_TRUE(traced) << line.toStdString();
    }
}

TEST_F(VaultCommands, ServiceStorageRepliesCarryAddressesAndDefaults)
{
    C_KVReportCapture log;
    auto stored = StoreOnTheService("s.txt", "stored");
    ASSERT_NE(stored, nullptr);

    // A serialised record where the local path belongs is reported and taken as a path.
    C_KVDataRemoteFileInfo target;
    target.SetName("t.txt");
    target.SetAbsolutePath(QStringLiteral("/docs/"));
    target.SetVaultID(kRemote);
    // The target's own serialised form stands in for a local path. No file has that name, so the
    // upload fails, but only after the oddity has been logged.
    const QString text = target.Serialize();
    C_KVCommand put(CMD_TOOL_ASK_VAULT_PUT);
    put.AddParam(QStringLiteral("put"));
    put.AddParam(text);
    put.AddParam(static_cast<const I_KVSerialize*>(&target));
    auto refused = Ask(put, CMD_TOOL_RET_VAULT_PUT, kBoth);
    ASSERT_NE(refused, nullptr);
    EXPECT_NE(ResultOf(*refused), 0);
    // The failed upload keeps its three parameters and does not shrink to the bare result, unlike
    // a refused request.
    EXPECT_EQ(refused->GetNbParam(), 3u);
    EXPECT_TRUE(log.Contains(
        QStringLiteral("   -Error-C_KVVaultThread::run() > CMD_TOOL_ASK_VAULT_PUT : No DataInfo for osfile !")));
    EXPECT_TRUE(log.Contains(QStringLiteral(" C_KVVaultThread::run() > CMD_TOOL_ASK_VAULT_PUT : ") + text));

    // A listing by address with the required options only; the receiver takes the container.
    C_KVDataFolderInfo docs(QStringLiteral("/docs/"), kRemote, QStringLiteral("-"));
    C_KVCommand list(CMD_TOOL_ASK_LIST);
    list.AddParam(QStringLiteral("by address"));
    list.AddParam(static_cast<const I_KVSerialize*>(&docs));
    list.AddParam(uint32_t(1));
    list.AddParam(false);
    list.AddParam(false);
    // This sixth parameter is the last one required; with five the listing would be refused.
    list.AddParam(true);
    // Any value but 0 will do: Ask() checks that the listing reply brings it back.
    list.SetTransactionID(55);
    auto listed = Ask(list, CMD_TOOL_RET_LIST, kBoth);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(ResultOf(*listed), 0);
    EXPECT_EQ(listed->GetNbParam(), 4u);
    EXPECT_EQ(ParamAt<QString>(*listed, 1, QString()), "by address");
    // The container travels as an address in a 64-bit number, and whoever receives the reply has
    // to free it. Both recorders have seen the same address, so it may be taken over only once.
    std::unique_ptr<I_KVDataContainer> container(
        reinterpret_cast<I_KVDataContainer*>(static_cast<uintptr_t>(ParamAt<uint64_t>(*listed, 3, 0))));
    ASSERT_NE(container, nullptr);
    // Only s.txt is there; the refused upload of t.txt has left nothing behind.
    EXPECT_EQ(container->Count(), 1ul);

    // Existence of a list by address: only the address of the per-item result comes back.
    C_KVDataRemoteFileInfo nowhere;
    nowhere.SetName("nowhere.txt");
    nowhere.SetAbsolutePath(QStringLiteral("/docs/"));
    nowhere.SetVaultID(kRemote);
    // Only the address of this list is sent, so the list and its records must outlive the request.
    // They do, because Ask() does not return before the reply or its time limit.
    QList<const I_KVDataInfo*> items { stored.get(), &nowhere };
    C_KVCommand exist(CMD_TOOL_ASK_VAULT_EXIST_LIST_PTR);
    exist.AddParam(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&items)));
    auto existing = Ask(exist, CMD_TOOL_RET_VAULT_EXIST_LIST_PTR, kBoth);
    ASSERT_NE(existing, nullptr);
    EXPECT_EQ(existing->GetNbParam(), 1u);
    // As with the listing, the result object comes as an address and is freed here.
    std::unique_ptr<C_KVVaultResult> results(
        reinterpret_cast<C_KVVaultResult*>(static_cast<uintptr_t>(ParamAt<uint64_t>(*existing, 0, 0))));
    ASSERT_NE(results, nullptr);
    // One result for each item asked about, the missing one included.
    EXPECT_EQ(results->count(), 2u);

    // Removal whose trash flag is not a bool goes to the trash and says so.
    C_KVCommand remove(CMD_TOOL_ASK_VAULT_REMOVE);
    remove.AddParam(QStringLiteral("rm"));
    // Holds the place of the trash flag. A text does not read as a bool, and the reply reports
    // true in its stead.
    remove.AddParam(QStringLiteral("not a bool"));
    remove.AddParam(static_cast<const I_KVSerialize*>(stored.get()));
    remove.AddParam(QStringLiteral("not a record"));
    auto removed = Ask(remove, CMD_TOOL_RET_VAULT_REMOVE, kBoth);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(ResultOf(*removed), 0);
    EXPECT_EQ(ParamAt<QString>(*removed, 1, QString()), "rm");
    EXPECT_TRUE(ParamAt<bool>(*removed, 2, false));
    EXPECT_EQ(ParamAt<uint16_t>(*removed, 3, 99), 0);
    EXPECT_NE(RecordAt<I_KVDataInfo>(*removed, 4), nullptr);
    // The five are the result, the text, the flag, and then one pair of result and record. The
    // last parameter of the request is no record and adds no pair.
    EXPECT_EQ(removed->GetNbParam(), 5u) << "one entry for the one item that reads";
}

TEST_F(VaultCommands, ShareNamesItemsOfOtherVaultsAfterTheirVault)
{
    auto stored = StoreOnTheService("shared.txt", "shared");
    ASSERT_NE(stored, nullptr);
    // A copy that differs in its vault id alone, so the two names in the reply can differ only
    // because of the vault.
    std::unique_ptr<I_KVDataInfo> elsewhere(stored->Clone());
    ASSERT_NE(elsewhere, nullptr);
    const int32_t other = 100013;
    elsewhere->SetVaultID(other);
    C_KVCommand share(CMD_ASK_SHARE);
    share.AddParam(static_cast<const I_KVSerialize*>(stored.get()));
    share.AddParam(static_cast<const I_KVSerialize*>(elsewhere.get()));
    // Reading stops at the first parameter that is not a record, so the third record behind this
    // text is not shared.
    share.AddParam(QStringLiteral("ends the records"));
    share.AddParam(static_cast<const I_KVSerialize*>(stored.get()));
    auto reply = Ask(share, CMD_RET_SHARE, kSwitchOnly);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(ResultOf(*reply), 0);
    EXPECT_FALSE(ParamAt<QString>(*reply, 1, QString()).isEmpty());
    // Three parameters come before the names, and two names follow for the two records read. A
    // third name would mean that the text had been skipped instead of ending the list.
    EXPECT_EQ(reply->GetNbParam(), 5u);
    // The item in "/docs/" is named without the leading slash.
    EXPECT_EQ(ParamAt<QString>(*reply, 3, QString()), "docs/shared.txt");
    // The record moved to vault 100013 has that vault's display name and " : " in front of the
    // same path.
    EXPECT_EQ(ParamAt<QString>(*reply, 4, QString()),
        C_KVDataUtils::GetDisplayVaultName(static_cast<uint32_t>(other)) + " : docs/shared.txt");
}

TEST_F(VaultCommands, ServiceRequestsAnswerWithTheirOwnLayouts)
{
    C_KVCommand set(CMD_TOOL_ASK_SETCONF);
    set.AddParam(QStringLiteral("purge_days"));
    set.AddParam(QStringLiteral("30"));
    auto wrote = Ask(set, CMD_TOOL_RET_SETCONF, kBoth);
    ASSERT_NE(wrote, nullptr);
    // A successful write answers with an empty reply, so there is no result to read.
    EXPECT_EQ(wrote->GetNbParam(), 0u);

    C_KVCommand get(CMD_TOOL_ASK_GETCONF);
    get.AddParam(QStringLiteral("purge_days"));
    auto read = Ask(get, CMD_TOOL_RET_GETCONF, kBoth);
    ASSERT_NE(read, nullptr);
    // An even count also rules out failure, which answers with a single parameter.
    ASSERT_EQ(read->GetNbParam() % 2, 0u) << "key and value pairs, no result";
    QMap<QString, QString> settings;
    for (unsigned int i = 0; i + 1 < read->GetNbParam(); i += 2)
        settings.insert(ParamAt<QString>(*read, i, QString()), ParamAt<QString>(*read, i + 1, QString()));
    EXPECT_EQ(settings.value("purge_days"), "30");

    // Any failure of the settings exchange answers with the single 21.
    for (uint32_t request : { CMD_TOOL_ASK_GETCONF, CMD_TOOL_ASK_SETCONF }) {
        // The fault is used up by one request, so it is set again for each of the two.
        ASSERT_TRUE(m_standin.SetFault("main", { { "status", "500" }, { "count", "1" } }));
        C_KVCommand failing(request);
        failing.AddParam(QStringLiteral("purge_days"));
        failing.AddParam(QStringLiteral("31"));
        // Takes the reply id to be the request id plus one, which has to hold for both requests of
        // this loop.
        auto failed = Ask(failing, request + 1, kBoth);
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->GetNbParam(), 1u) << request;
        EXPECT_EQ(ResultOf(*failed), 21) << request;
    }
    // Makes sure no fault is left for the requests that follow, all of which need a working
    // service.
    ASSERT_TRUE(m_standin.ClearFaults());

    struct s_Case {
        uint32_t request;
        uint32_t reply;
        e_Route route;
        unsigned int params;
        std::function<void(C_KVCommand&)> fill;
    };
    // Serves the new backup account request further down, which needs both a login and the backup
    // set "Mac".
    C_KVDataLoginInfo account(kvtest::kLogin, kvtest::kPassword);
    C_KVDataBackupInfo mac;
    mac.m_name = QStringLiteral("Mac");
    account.SetBackupInfo(&mac);
    // These requests have in common that the reply starts with a 16-bit result; they differ in the
    // route and in the number of parameters.
    const s_Case cases[] = {
        { CMD_TOOL_ASK_CRYPTKEY, CMD_TOOL_RET_CRYPTKEY, kSwitchOnly, 1, [](C_KVCommand&) {} },
        { CMD_TOOL_ASK_SERVERTIME, CMD_TOOL_RET_SERVERTIME, kSwitchOnly, 2, [](C_KVCommand&) {} },
        { CMD_TOOL_ASK_WHEREISMYPASS, CMD_TOOL_RET_WHEREISMYPASS, kSwitchOnly, 1,
            [](C_KVCommand& c) { c.AddParam(QStringLiteral("nobody@example.org")); } },
        { CMD_TOOL_ASK_CREATEACCOUNT, CMD_TOOL_RET_CREATEACCOUNT, kBoth, 1,
            [](C_KVCommand& c) {
                c.AddParam(QStringLiteral("fresh@example.org"));
                c.AddParam(QStringLiteral("fresh-Pass1"));
                c.AddParam(QStringLiteral("fresh@example.org"));
            } },
        // Without a login record the sign-in uses the stored one; the ticket follows the result.
        { CMD_TOOL_ASK_LOGIN, CMD_TOOL_RET_LOGIN, kBoth, 2, [](C_KVCommand&) {} },
    };
    for (const s_Case& c : cases) {
        C_KVCommand request(c.request);
        c.fill(request);
        auto reply = Ask(request, c.reply, c.route);
        ASSERT_NE(reply, nullptr) << c.request;
        EXPECT_EQ(reply->GetNbParam(), c.params) << c.request;
        // Read only to show that the first parameter has this type; the result itself is not
        // checked here.
        uint16_t result = 0;
        EXPECT_TRUE(reply->GetParam(0, &result)) << c.request;
    }

    // The folders changed on the service follow the result, each as a 32-bit id.
    C_KVCommand modified(CMD_TOOL_ASK_BACKUP_MODIFIED);
    auto folders = Ask(modified, CMD_TOOL_RET_BACKUP_MODIFIED, kBoth);
    ASSERT_NE(folders, nullptr);
    ParamAt<uint16_t>(*folders, 0, 0);
    // With no changed folders the reply is the result alone and the loop does not run.
    for (unsigned int i = 1; i < folders->GetNbParam(); ++i)
        ParamAt<uint32_t>(*folders, i, 0);

    // A new backup account answers with the record before the result.
    C_KVCommand make(CMD_TOOL_ASK_MKBACKUPACCOUNT);
    make.AddParam(static_cast<const I_KVSerialize*>(&account));
    auto made = Ask(make, CMD_TOOL_RET_MKBACKUPACCOUNT, kSwitchOnly);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(RecordAt<C_KVDataLoginInfo>(*made, 0), nullptr);
    // The result is in second place here, so code that reads parameter 0 as the result would fail
    // on this reply.
    EXPECT_EQ(ParamAt<uint16_t>(*made, 1, 99), 0);
    EXPECT_EQ(made->GetNbParam(), 2u);

    C_KVCommand stamp(CMD_TOOL_ASK_SERVERTIMESTAMP);
    auto stamped = Ask(stamp, CMD_TOOL_RET_SERVERTIMESTAMP, kSwitchOnly);
    ASSERT_NE(stamped, nullptr);
    EXPECT_EQ(stamped->GetNbParam(), 1u);
    // A plain lower limit that a real clock has long passed, while a result code or an unset 0
    // stays far below it.
    EXPECT_GT(ParamAt<uint32_t>(*stamped, 0, 0), 1600000000u) << "seconds since 1970, no result";

    // The password change answers with its result as a 32-bit number.
    struct s_Change {
        QString from;
        bool ok;
    };
    // The wrong password goes first because the second round really changes it; after that the old
    // one would be wrong as well.
    for (const s_Change& change :
        { s_Change { QStringLiteral("wrong"), false }, s_Change { kvtest::kPassword, true } }) {
        C_KVCommand password(CMD_TOOL_ASK_CHANGEPASSWORD);
        password.AddParam(change.from);
        password.AddParam(QStringLiteral("new-Pass2"));
        auto changed = Ask(password, CMD_TOOL_RET_CHANGEPASSWORD, kSwitchOnly);
        ASSERT_NE(changed, nullptr);
        EXPECT_EQ(changed->GetNbParam(), 1u);
        uint16_t narrow = 0;
        // Reading it as a 16-bit number has to fail, which shows that parameters are matched by
        // their type and that this result is the wider one.
        EXPECT_FALSE(changed->GetParam(0, &narrow));
        EXPECT_EQ(ParamAt<uint32_t>(*changed, 0, 99) == 0, change.ok) << change.from.toStdString();
    }
}

TEST_F(VaultCommands, TheAccountListSetsUnlimitedOnlyWhenItSucceeds)
{
    C_KVDataBackupInfo docs;
    docs.m_name = QStringLiteral("Docs");
    docs.m_workstationID = QStringLiteral("ws-1");
    docs.m_workstationName = QStringLiteral("desk");
    // The first set is created outside the helper below because its reply is also checked for the
    // record that follows the result.
    C_KVCommand create(CMD_ASK_CREATE_BACKUP);
    create.AddParam(static_cast<const I_KVSerialize*>(&docs));
    auto created = Ask(create, CMD_RET_CREATE_BACKUP, kSwitchOnly);
    ASSERT_NE(created, nullptr);
    ASSERT_EQ(ResultOf(*created), 0);
    EXPECT_NE(RecordAt<C_KVDataBackupInfo>(*created, 1), nullptr);
    // A name that is taken comes back as the service's "name exists", for a new set and a rename.
    constexpr uint16_t kNameExists = 145;
    // Sends a create request when the old name is empty and an update, with that name in front,
    // when it is not. A missing reply gives 999, which matches none of the results expected.
    const auto resultOf = [this](uint32_t id, uint32_t replyID, const QString& oldName, const C_KVDataBackupInfo& set) {
        C_KVCommand request(id);
        if (!oldName.isEmpty())
            request.AddParam(oldName);
        request.AddParam(static_cast<const I_KVSerialize*>(&set));
        auto reply = Ask(request, replyID, kSwitchOnly);
        return reply ? ResultOf(*reply) : uint16_t(999);
    };
    EXPECT_EQ(resultOf(CMD_ASK_CREATE_BACKUP, CMD_RET_CREATE_BACKUP, QString(), docs), kNameExists);
    C_KVDataBackupInfo other = docs;
    other.m_name = QStringLiteral("Other");
    ASSERT_EQ(resultOf(CMD_ASK_CREATE_BACKUP, CMD_RET_CREATE_BACKUP, QString(), other), 0);
    // Tries to rename "Other" to "Docs", which the first set still holds.
    EXPECT_EQ(resultOf(CMD_ASK_UPDATE_BACKUP, CMD_RET_UPDATE_BACKUP, QStringLiteral("Other"), docs), kNameExists);

    // Neither "1" nor "0", so if the value is still "kept" afterwards, nobody has written it.
    m_centre.SetConfValue(QStringLiteral("unlimited"), QStringLiteral("kept"), 0);
    C_KVCommand list(CMD_TOOL_ASK_ACCOUNT_LIST);
    auto listed = Ask(list, CMD_TOOL_RET_ACCOUNT_LIST, kSwitchOnly);
    ASSERT_NE(listed, nullptr);
    ASSERT_EQ(ResultOf(*listed), 0);
    // Positions 1 to 4 are checked for their types only: two 32-bit numbers, then two 64-bit ones.
    ParamAt<uint32_t>(*listed, 1, 0);
    ParamAt<uint32_t>(*listed, 2, 0);
    ParamAt<uint64_t>(*listed, 3, 0);
    ParamAt<uint64_t>(*listed, 4, 0);
    const bool unlimited = ParamAt<bool>(*listed, 5, false);
    // Six fixed parameters, 0 to 5, and at least one backup set after them.
    ASSERT_GE(listed->GetNbParam(), 7u);
    bool named = false;
    for (unsigned int i = 6; i < listed->GetNbParam(); ++i) {
        auto set = RecordAt<C_KVDataBackupInfo>(*listed, i);
        ASSERT_NE(set, nullptr) << i;
        // The order of the sets is left open, and "Other" may be among them, so it is enough that
        // one of them is "Docs".
        named |= set->m_name == "Docs";
    }
    EXPECT_TRUE(named);
    // The configuration must agree with the flag of this very reply, whichever way the service
    // answered.
    EXPECT_EQ(m_centre.GetConfValue(QStringLiteral("unlimited")), unlimited ? "1" : "0");

    m_centre.SetConfValue(QStringLiteral("unlimited"), QStringLiteral("kept"), 0);
    ASSERT_TRUE(m_standin.SetFault("main", { { "status", "500" }, { "count", "1" } }));
    C_KVCommand failing(CMD_TOOL_ASK_ACCOUNT_LIST);
    auto failed = Ask(failing, CMD_TOOL_RET_ACCOUNT_LIST, kSwitchOnly);
    ASSERT_NE(failed, nullptr);
    EXPECT_NE(ResultOf(*failed), 0);
    EXPECT_EQ(m_centre.GetConfValue(QStringLiteral("unlimited")), "kept");

    // Updating and removing answer with the result, then the record.
    C_KVCommand update(CMD_ASK_UPDATE_BACKUP);
    update.AddParam(QStringLiteral("Docs"));
    // The old name has been added as a text already; the record now carries the new one, so the
    // request reads "Docs" becomes "Papers".
    docs.m_name = QStringLiteral("Papers");
    update.AddParam(static_cast<const I_KVSerialize*>(&docs));
    auto updated = Ask(update, CMD_RET_UPDATE_BACKUP, kSwitchOnly);
    ASSERT_NE(updated, nullptr);
    EXPECT_EQ(ResultOf(*updated), 0);
    auto renamed = RecordAt<C_KVDataBackupInfo>(*updated, 1);
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->m_name, "Papers");
    C_KVCommand remove(CMD_ASK_REMOVE_BACKUP);
    // The record is named "Papers" by now, which is the set's name since the update.
    remove.AddParam(static_cast<const I_KVSerialize*>(&docs));
    auto removed = Ask(remove, CMD_RET_REMOVE_BACKUP, kSwitchOnly);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->GetNbParam(), 2u);
    EXPECT_NE(RecordAt<C_KVDataBackupInfo>(*removed, 1), nullptr);
}

TEST_F(VaultCommands, ControlCommandsAreServedWithoutReplyAndLogAtLevelTwo)
{
    C_KVReportCapture log;
    // The order matters: the first command raises the cancel flag and the second has something to
    // lower.
    const struct {
        uint32_t id;
        const char* line;
        bool raised;
    } cases[] = { { CMD_TOOL_CANCEL_ALL, "C_KVMetaVault::ReceiveCommand() > Cancel", true },
        { CMD_TOOL_UNCANCEL, "C_KVMetaVault::ReceiveCommand() > UnCancel", false } };
    for (const auto& c : cases) {
        C_KVCommand control(c.id);
        control.SetReceiverID(++m_nextReceiver);
        ASSERT_TRUE(m_switch.SendCommand(&control));
        // Served on any free worker: wait for its line and its effect.
        auto logged = [&] {
            for (const auto& l : log.Lines())
                if (l.text == QLatin1String(c.line) && l.level == KVREPORT_PRIMARY)
                    return true;
            return false;
        };
        QDeadlineTimer deadline(kWait);
        // The log line and the flag may not change at the same moment, so the loop waits until
        // both are as expected.
        while (!(logged() && m_meta->IsCancelRaised() == c.raised) && !deadline.hasExpired())
            QThread::msleep(5);
        EXPECT_TRUE(logged()) << c.line;
        EXPECT_EQ(m_meta->IsCancelRaised(), c.raised) << c.line;
        // The next round must find its own line and none from this one.
        log.Clear();
    }
    // No worker answers either command.
    for (uint32_t id : kReplies)
        EXPECT_EQ(m_pool.Wait(id, m_nextReceiver, 0), nullptr) << id;
}

// A centre that owns the command switch, as the application centre does.
class C_CentreWithSwitch : public C_KVTestCentre
{
public:
    // Keeps the pointer without owning it, so the switch has to outlive the centre.
    explicit C_CentreWithSwitch(I_KVCommandSwitch* bus)
        : m_bus(bus)
    {
    }
    I_KVCommandSwitch* GetCmdSwitch() const override { return m_bus; }

private:
    I_KVCommandSwitch* m_bus;
};

TEST_F(VaultCommands, RepliesReachTheCentresSwitchAndUnservedCommandsLeaveNoTrace)
{
    C_KVReportCapture log;
    // A command the meta vault takes in but nobody serves: no reply, no line, the worker free again.
    // Once twelve later requests are served at once, its worker has come back.
    m_pool.Hold(CMD_TOOL_RET_VAULT_INFO);
    // A reply id sent as if it were a request. The switch recorder is registered for it and so
    // sees the command itself once.
    C_KVCommand unserved(CMD_TOOL_RET_VAULT_CHILDINFO);
    unserved.SetReceiverID(++m_nextReceiver);
    ASSERT_TRUE(m_switch.SendCommand(&unserved));
    SendInfoRequests(12, 7000);
    // If the unserved command still occupied its worker, at most eleven of these requests could
    // run together and this wait would run out.
    ASSERT_TRUE(m_pool.WaitFor(CMD_TOOL_RET_VAULT_INFO, 12));
    m_pool.ReleaseAll();
    ASSERT_TRUE(m_replies.WaitFor(CMD_TOOL_RET_VAULT_INFO, 12));
    // The pool receiver would have been the first to see a reply, so 0 here means that none was
    // made.
    EXPECT_EQ(m_pool.Count(CMD_TOOL_RET_VAULT_CHILDINFO), 0);
    EXPECT_EQ(m_replies.Count(CMD_TOOL_RET_VAULT_CHILDINFO), 1) << "only the command itself";
    for (const QString& text : log.Texts())
        EXPECT_FALSE(text.contains(QStringLiteral("C_KVServer"))) << text.toStdString();

    // Without a switch of the service's own, replies go out on the centre's.
    C_CentreWithSwitch centre(&m_switch);
    // With the service's switch gone, the one handed out by the centre is the only way left for
    // the reply.
    SetServiceCommandSwitch(nullptr);
    C_KVCommand time(CMD_TOOL_ASK_SERVERTIME);
    time.SetReceiverID(++m_nextReceiver);
    // Handed to the meta vault directly, so the test does not depend on how requests reach it,
    // only on where the reply goes.
    EXPECT_TRUE(m_meta->ReceiveCommand(&time));
    auto reply = m_replies.Wait(CMD_TOOL_RET_SERVERTIME, m_nextReceiver);
    // Put back before the ASSERT, which may leave the function, so that a failure does not change
    // what TearDown finds.
    SetServiceCommandSwitch(&m_switch);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(ResultOf(*reply), 0);
}

// The check is a static function, so no pool, switch or service is needed.
TEST(VaultWorkerImages, AFolderIsNoImageWhateverItsName)
{
    // The name alone would pass, as "/a/b.jpg" does in the table below; it is the kind of record
    // that decides.
    C_KVDataFolderInfo folder(QStringLiteral("/a/b.jpg"), 1, QStringLiteral("-"));
    EXPECT_FALSE(C_KVVaultThread::IsImage(&folder));
    // The ending is compared with its case, so "b.JPG" is no image, and only the last ending
    // counts, so "b.jpeg.txt" is none either. A name without a dot, "jpeg", does pass.
    const struct {
        const char* name;
        bool image;
    } cases[] = { { "/a/b.bmp", true }, { "/a/b.pbm", true }, { "/a/b.jpg", true }, { "/a/b.JPG", false },
        { "/a/b.jpeg.txt", false }, { "/a/jpeg", true } };
    for (const auto& c : cases) {
        C_KVDataFileInfo file(QString::fromLatin1(c.name), 1, QString());
        EXPECT_EQ(C_KVVaultThread::IsImage(&file), c.image) << c.name;
    }
}

} // namespace
