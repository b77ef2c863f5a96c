/*
 * Runs the listing and existence builders end to end over a test bus: a builder sends its request
 * through the switch, a test vault receiver answers from a handler the test installs, and the
 * builder returns a container or a result list. Objects cross the bus as addresses packed into a
 * uint64_t, so many checks concern who owns an object and when it is freed. The handler, or
 * silence, has to be set before the builder is called, since the call blocks until an answer, a
 * cancel or a time-out ends it.
 */
#include "core/command/C_KVCommandSynchrone.h"
#include "data/C_KVCommandBuildEXIST.h"
#include "data/C_KVCommandBuildLIST.h"
#include "data/C_KVDataContainer.h"
#include "data/I_KVVaultResult.h"
#include "tests/data/KVRecordFileTestKit.h"
#include "tests/support/KVTestBus.h"
#include "tests/support/KVTestVaultReceiver.h"
#include "tests/support/KVWaitUntil.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <thread>

using namespace kvrecords;

namespace {

using kvtest::WaitUntil;

// The least result list: a copy of each item with its result.
class C_TestVaultResult : public I_KVVaultResult
{
public:
    // The clones made in addResult belong to this list. The count lets a test see from outside
    // that a builder freed the list it was given.
    ~C_TestVaultResult() override
    {
        qDeleteAll(m_items);
        ++m_destroyed;
    }
    // Gives the result all items share, and 1 when the list is empty or mixed: 15 and 15 give 15,
    // but 0 and 15 give 1.
    e_KVNetResult getGlobalResult() const override
    {
        if (m_results.isEmpty())
            return 1;
        for (e_KVNetResult result : m_results) {
            if (result != m_results.first())
                return 1;
        }
        return m_results.first();
    }
    bool isOk() const override { return getGlobalResult() == 0; }
    // Items start at 1, so one whose result is not set later does not read as success.
    void Init(const QList<const I_KVDataInfo*>& items) override
    {
        for (const I_KVDataInfo* item : items)
            addResult(item, 1);
    }
    uint32_t count() const override { return static_cast<uint32_t>(m_items.size()); }
    const I_KVDataInfo* getResultData(uint32_t index) const override
    {
        return index < count() ? m_items.at(static_cast<int>(index)) : nullptr;
    }
    e_KVNetResult getResult(uint32_t index) const override
    {
        return index < count() ? m_results.at(static_cast<int>(index)) : 1;
    }
    void setAllResult(e_KVNetResult result) override
    {
        for (e_KVNetResult& each : m_results)
            each = result;
    }
    void setResult(uint32_t index, e_KVNetResult result) override
    {
        if (index < count())
            m_results[static_cast<int>(index)] = result;
    }
    // Clones the item so that the results do not depend on the asker's records. A null item still
    // takes a place, which keeps both lists at matching indexes.
    void addResult(const I_KVDataInfo* item, e_KVNetResult result) override
    {
        m_items.append(item ? item->Clone() : nullptr);
        m_results.append(result);
    }

    // Shared by all instances and not reset between tests, so a test compares it with a value read
    // beforehand.
    static std::atomic<int> m_destroyed;

private:
    QList<I_KVDataInfo*> m_items;
    QList<e_KVNetResult> m_results;
};
std::atomic<int> C_TestVaultResult::m_destroyed { 0 };

class CommandBuild : public C_RecordTest
{
protected:
    C_KVTestBus m_bus;
    // Has to follow m_bus, because its initialiser asks the bus for the switch. Destruction runs
    // in reverse, so the receiver goes first.
    C_KVTestVaultReceiver m_vault { m_bus.Switch() };

    // A builder blocks the test thread, so the cancel has to come from another one. It waits for
    // the first request to arrive, since a cancel sent earlier would not meet a waiting builder;
    // the silent vault keeps a reply from ending the wait first.
    void CancelAllOnceAsked()
    {
        m_vault.SetSilent(true);
        m_canceller = std::thread([this] {
            WaitUntil([this] { return m_vault.Received() == 1; });
            C_KVCommand cancel(CMD_TOOL_CANCEL_ALL);
            m_bus.Switch()->SendCommand(&cancel);
        });
    }
    // The thread uses m_vault and m_bus, so it must end before they are destroyed. Destroying a
    // std::thread that is still joinable would also terminate the program.
    void TearDown() override
    {
        if (m_canceller.joinable())
            m_canceller.join();
        C_RecordTest::TearDown();
    }
    std::thread m_canceller;
};

TEST_F(CommandBuild, ListsAFolderIntoAContainerTheCallerTakesOver)
{
    m_vault.SetListHandler([](const C_KVTestVaultReceiver::s_ListRequest&, uint64_t& address) -> uint16_t {
        auto* listing = new C_KVDataContainer(false, true);
        for (const char* id : { "/docs/b", "/docs/a" })
            listing->Add(File(id).get());
        // The cast to the interface comes before the cast to a number, because the other side
        // turns the bare address back into an interface pointer, and a base part need not start
        // where the whole object does.
        address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(static_cast<I_KVDataContainer*>(listing)));
        return 0;
    });
    const auto folder = Folder("/docs/");
    s_KVLISTOptions options;
    options.depth = 3;
    options.foldersOnly = true;
    options.slowDown = true;
    options.attributeMask = 77;
    options.withSystem = true;
    C_KVCommandBuildLIST builder(folder.get(), options);
    I_KVDataContainer* list = nullptr;
    EXPECT_EQ(builder.GetLIST(list), 0);
    ASSERT_NE(list, nullptr);
    const std::unique_ptr<I_KVDataContainer> owned(list);
    ASSERT_EQ(list->Count(), 2u);
    const std::unique_ptr<I_KVDataInfo> first(list->Extract(0));
    EXPECT_EQ(first->GetID(), "/docs/a");

    const C_KVTestVaultReceiver::s_ListRequest asked = m_vault.LastList();
    EXPECT_EQ(asked.tag, "0");
    EXPECT_EQ(asked.folder, folder->Serialize());
    EXPECT_EQ(asked.depth, 3u);
    // Four flags are true although the test turns on only three boolean options, so one of them is
    // true by default.
    const bool flags[8] = { false, true, true, false, false, true, false, true };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(asked.flags[i], flags[i]) << i;
    EXPECT_EQ(asked.word, 77u);
}

TEST_F(CommandBuild, ListingPassesOnTheVaultResultOrItsOwn)
{
    m_vault.SetListHandler([](const C_KVTestVaultReceiver::s_ListRequest&, uint64_t&) -> uint16_t { return 15; });
    const auto folder = Folder("/gone/");
    I_KVDataContainer* list = nullptr;
    EXPECT_EQ(C_KVCommandBuildLIST(folder.get(), s_KVLISTOptions()).GetLIST(list), 15);
    EXPECT_EQ(list, nullptr);

    // A null folder gives 21 without any request: the count below is still 1 from the listing
    // before.
    EXPECT_EQ(C_KVCommandBuildLIST(nullptr, s_KVLISTOptions()).GetLIST(list), 21);
    EXPECT_EQ(m_vault.Received(), 1);

    SetCentreAccess(nullptr);
    EXPECT_EQ(C_KVCommandBuildLIST(folder.get(), s_KVLISTOptions()).GetLIST(list), 1);
    SetCentreAccess(&m_bus);
    EXPECT_TRUE(m_log.Contains("   -Error-C_KVCommandBuildLIST::GetLIST > !loc_synch.Send"));
}

TEST_F(CommandBuild, ACancelledListingGivesSix)
{
    CancelAllOnceAsked();
    const auto folder = Folder("/slow/");
    I_KVDataContainer* list = nullptr;
    EXPECT_EQ(C_KVCommandBuildLIST(folder.get(), s_KVLISTOptions()).GetLIST(list), 6);
    EXPECT_EQ(list, nullptr);
    EXPECT_TRUE(m_log.Contains("   -Error-C_KVCommandBuildLIST::GetLIST > cancel"));
}

TEST_F(CommandBuild, AListingWithoutReplyGivesUpAtItsTimeOut)
{
    m_vault.SetSilent(true);
    const auto folder = Folder("/stuck/");
    I_KVDataContainer* list = nullptr;
    C_KVCommandBuildLIST bounded(folder.get(), s_KVLISTOptions());
    QElapsedTimer waited;
    waited.start();
    // The limit is in milliseconds, as the comparison with elapsed() shows. A time-out gives 1,
    // the same result as a failed send, so only TimedOut() tells them apart.
    EXPECT_EQ(bounded.GetLIST(list, 300), 1);
    EXPECT_GE(waited.elapsed(), 300);
    EXPECT_TRUE(bounded.TimedOut());
    EXPECT_EQ(list, nullptr);
    EXPECT_TRUE(m_log.Contains("   -Error-C_KVCommandBuildLIST::GetLIST > !loc_synch.Send"));

    // A failure of another kind is no time-out.
    SetCentreAccess(nullptr);
    // The same builder is used again, so this call has to clear the time-out mark left by the one
    // before.
    EXPECT_EQ(bounded.GetLIST(list, 300), 1);
    SetCentreAccess(&m_bus);
    EXPECT_FALSE(bounded.TimedOut());
}

// Sends the raw command with a single parameter, bypassing the builder. The reply then carries
// only the result, with no container address after it.
TEST_F(CommandBuild, ABadListingRequestIsAnsweredWithTwentyOne)
{
    C_KVCommand request(CMD_TOOL_ASK_LIST);
    request.AddParam(QStringLiteral("0"));
    C_KVCommandSynchrone waiter;
    I_KVCommand* reply = nullptr;
    ASSERT_TRUE(waiter.Send(&request, CMD_TOOL_RET_LIST, reply, 10000));
    const std::unique_ptr<I_KVCommand> owned(reply);
    uint16_t result = 0;
    ASSERT_TRUE(reply->GetParam(0, &result));
    EXPECT_EQ(result, 21);
    EXPECT_EQ(reply->GetNbParam(), 1u);
    EXPECT_TRUE(m_log.Contains("   -Error-C_KVVaultThread : BAD COMMAND CMD_TOOL_ASK_VAULT_LIST"));
}

TEST_F(CommandBuild, ChecksTheItemsOfAListByAddress)
{
    std::atomic<uint64_t> seen { 0 };
    m_vault.SetExistHandler([&](uint64_t address) -> uint64_t {
        seen = address;
        const auto* items = reinterpret_cast<const QList<const I_KVDataInfo*>*>(static_cast<uintptr_t>(address));
        auto* results = new C_TestVaultResult;
        results->Init(*items);
        results->setAllResult(0);
        results->setResult(1, 15);
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(static_cast<I_KVVaultResult*>(results)));
    });
    const auto a = File("/a");
    const auto b = File("/b");
    const QList<const I_KVDataInfo*> items { a.get(), b.get() };
    // Read before the builder exists; the results stay the builder's property, so leaving the
    // block below must raise the count by exactly one.
    const int destroyed = C_TestVaultResult::m_destroyed;
    {
        C_KVCommandBuildEXIST builder(&items);
        I_KVVaultResult* results = builder.GetEXIST_LIST();
        ASSERT_NE(results, nullptr);
        EXPECT_NE(seen.load(), 0u);
        ASSERT_EQ(results->count(), 2u);
        EXPECT_EQ(results->getResultData(0)->GetID(), "/a");
        EXPECT_EQ(results->getResult(0), 0);
        EXPECT_EQ(results->getResult(1), 15);
        EXPECT_FALSE(builder.IsCanceled());
    }
    EXPECT_EQ(C_TestVaultResult::m_destroyed, destroyed + 1);
}

TEST_F(CommandBuild, NothingToCheckSendsNothing)
{
    const QList<const I_KVDataInfo*> none;
    EXPECT_EQ(C_KVCommandBuildEXIST(&none).GetEXIST_LIST(), nullptr);
    EXPECT_EQ(C_KVCommandBuildEXIST(nullptr).GetEXIST_LIST(), nullptr);
    EXPECT_EQ(m_vault.Received(), 0);
}

TEST_F(CommandBuild, ACancelledCheckIsANoticeNotAnError)
{
    CancelAllOnceAsked();
    const auto a = File("/a");
    const QList<const I_KVDataInfo*> items { a.get() };
    C_KVCommandBuildEXIST builder(&items);
    EXPECT_EQ(builder.GetEXIST_LIST(), nullptr);
    EXPECT_TRUE(builder.IsCanceled());
    // The worker that ends after the cancel frees the list and its results, and sends nothing.
    EXPECT_FALSE(C_KVCommandBuildEXIST::WorkerDone(m_vault.LastExistList(), new C_TestVaultResult));
    // Without this flag the loop would also pass when no line names the builder.
    bool notice = false;
    for (const auto& line : m_log.Lines()) {
        if (line.text.contains("C_KVCommandBuildEXIST")) {
            notice = true;
            EXPECT_EQ(line.level, KVREPORT_PRIMARY);
            EXPECT_EQ(line.tag, 1u);
        }
    }
    EXPECT_TRUE(notice);
}

// The worker may still read the list after a cancel has ended the wait and the caller has let go of
// its records: what it reads is the list as it was asked.
TEST_F(CommandBuild, AWorkerStillReadingACancelledCheckReadsTheItemsAsAsked)
{
    std::atomic<bool> callerDone { false };
    std::atomic<bool> read { false };
    QStringList seen;
    m_vault.SetExistHandler([&](uint64_t address) -> uint64_t {
        // Holds the worker back until the caller has renamed its record and emptied its list, so
        // the reading below surely happens afterwards.
        WaitUntil([&] { return callerDone.load(); });
        const auto* items = reinterpret_cast<const QList<const I_KVDataInfo*>*>(static_cast<uintptr_t>(address));
        for (const I_KVDataInfo* item : *items)
            seen << item->GetID();
        // Set after the last write to the plain list of IDs; the test reads that list only once it
        // has seen this flag.
        read = true;
        EXPECT_FALSE(C_KVCommandBuildEXIST::WorkerDone(address, nullptr)) << "the asker is gone";
        return 0;
    });
    std::thread canceller([this] {
        WaitUntil([this] { return m_vault.Received() == 1; });
        C_KVCommand cancel(CMD_TOOL_CANCEL_ALL);
        m_bus.Switch()->SendCommand(&cancel);
    });
    {
        const auto a = File("/a");
        const auto b = File("/b");
        QList<const I_KVDataInfo*> items { a.get(), b.get() };
        C_KVCommandBuildEXIST builder(&items);
        EXPECT_EQ(builder.GetEXIST_LIST(), nullptr);
        EXPECT_TRUE(builder.IsCanceled());
        // The caller reuses its list and records once the call has returned.
        a->SetName("changed");
        items.clear();
    }
    canceller.join();
    callerDone = true;
    ASSERT_TRUE(WaitUntil([&] { return read.load(); }));
    EXPECT_EQ(seen, (QStringList { "/a", "/b" }));
}

TEST_F(CommandBuild, ARefusedCheckGivesNoResult)
{
    // A worker that made no result object answers with a null address.
    m_vault.SetExistHandler([](uint64_t) -> uint64_t { return 0; });
    const auto a = File("/a");
    const QList<const I_KVDataInfo*> items { a.get() };
    C_KVCommandBuildEXIST builder(&items);
    EXPECT_EQ(builder.GetEXIST_LIST(), nullptr);
    // Null alone does not tell a refusal from a cancel; this flag does.
    EXPECT_FALSE(builder.IsCanceled());

    SetCentreAccess(nullptr);
    EXPECT_EQ(builder.GetEXIST_LIST(), nullptr);
    SetCentreAccess(&m_bus);
    EXPECT_TRUE(
        m_log.Contains("   -Error-C_KVCommandBuildEXIST::GetEXIST_LIST > synchronous existence request failed"));
}

} // namespace
