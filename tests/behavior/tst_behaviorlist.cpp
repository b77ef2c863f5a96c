// The List behaviour on a real switch: the listing request as the vault workers read it, answers
// paired with their requests by the caller's identifier in whatever order they come, each result
// container deleted once, replies for other receivers left alone, failures as empty listings, and
// every emptiness reply reported.
#include "behavior/C_KVPrivateBehaviorList.h"
#include "behavior/KVBehaviorBus.h"
#include "data/C_KVDataContainer.h"
#include "data/C_KVDataInfoFile.h"
#include "tests/behavior/KVBehaviorTestKit.h"
#include "tests/selection/KVScanTestKit.h"

#include <QMutex>

#include <atomic>

using namespace kvbehaviortest;

namespace {

// Drives the listing behaviour from both ends: a recorder catches the requests it sends out, and
// Reply feeds hand-built answers back through the switch. Follow has to be called before the first
// reply, because it alone fills m_answers; Answers then drains the switch and returns what was
// collected. g_deleted counts destroyed result containers for the whole file, so a test that
// checks it sets it to zero first. Emptiness replies take another signal and are watched with a
// spy instead.
std::atomic<int> g_deleted { 0 };

// A result list in memory that tells when it is deleted.
class C_CountedContainer : public C_KVDataContainer
{
public:
    C_CountedContainer()
        : C_KVDataContainer(true, false)
    {
    }
    // The count can go up on the switch's delivery thread while the test thread reads it, which is
    // why the counter is atomic.
    ~C_CountedContainer() override { ++g_deleted; }
};

struct s_Answer {
    ulong64 listID = 0;
    QString src;
    bool res = false;
    QStringList names;
};

class BehaviorList : public BehaviorTest
{
protected:
    C_KVPrivateBehaviorList& List() { return *static_cast<C_KVPrivateBehaviorList*>(Manager().GetBehaviorList()); }
    // The cast comes first because the address of the interface part can differ from that of the
    // whole object, and the identity must match the one the behaviour puts in its requests.
    uint64_t Identity() { return kvbehavior::ReceiverID(static_cast<I_KVCommandReceive*>(&List())); }
    // The direct connection stores each answer on the thread that emits it, so the answer is
    // already in m_answers once the switch is drained; the mutex is needed for the same reason. A
    // source with no data is written as "<empty>", which lets a test tell a failed listing from
    // one that names its folder.
    void Follow()
    {
        QObject::connect(
            &List(), &C_KVBehaviorList::Ret_List, &List(),
            [this](ulong64 listID, s_KVData src, bool res, const QList<s_KVData>& list) {
                QMutexLocker lock(&m_mutex);
                m_answers.push_back(
                    { listID, src.data.isEmpty() ? QString("<empty>") : Names({ src }).value(0), res, Names(list) });
            },
            Qt::DirectConnection);
    }
    // Draining comes before the lock, since the handler needs the same mutex to store its answer.
    // The list is copied and not cleared, so a second call would return the earlier answers again.
    std::vector<s_Answer> Answers()
    {
        Drain();
        QMutexLocker lock(&m_mutex);
        return m_answers;
    }
    // What a vault worker sends back for a listing.
    void Reply(uint64_t receiver, uint64_t listID, uint16_t status, const QString& folder, I_KVDataContainer* result)
    {
        C_KVCommand reply(CMD_TOOL_RET_LIST);
        reply.SetReceiverID(receiver);
        reply.SetTransactionID(listID);
        reply.AddParam(status);
        reply.AddParam(QStringLiteral("0"));
        // Parameters are read by position, so the optional ones come last. With an empty folder
        // and a null result the reply carries just the status and the text "0".
        if (!folder.isEmpty())
            reply.AddParam(static_cast<const I_KVSerialize*>(kvscan::Record(folder).get()));
        // The container travels as a plain address, so whoever accepts the reply must delete it.
        if (result)
            reply.AddParam(uint64_t(reinterpret_cast<uintptr_t>(result)));
        Send(reply);
    }
    static C_CountedContainer* Holding(const QStringList& paths)
    {
        auto* container = new C_CountedContainer;
        for (const QString& path : paths)
            container->Add(kvscan::Record(path).get());
        return container;
    }

    QMutex m_mutex;
    std::vector<s_Answer> m_answers;
};

TEST_F(BehaviorList, ListingsArePairedByTheirIdentifiersAndTheirResultsDeletedOnce)
{
    SetConf("hidden", "1");
    SetConf("system", "0");
    C_KVCommandRecorder& recorder = Record({ CMD_TOOL_ASK_LIST });
    Follow();
    const QString tree = m_home.Sub("tree/");
    // Consecutive identifiers let the loop below expect 7 + i. The two calls also differ in their
    // last argument, which must show up in parameter 6 alone.
    List().List(7, DataInfoToStruct(kvscan::Record(tree + "a/").get()), false);
    List().List(8, DataInfoToStruct(kvscan::Record(tree + "b/").get()), true);
    Drain();

    const QList<C_KVCommandRecorder::s_Received> asked = recorder.Received(CMD_TOOL_ASK_LIST);
    ASSERT_EQ(asked.size(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const C_KVCommand& request = *asked.at(i).command;
        EXPECT_EQ(request.GetReceiverID(), Identity());
        EXPECT_EQ(request.GetTransactionID(), uint64_t(7 + i));
        // Twelve is the sum of what is checked below: the text, the folder, the depth, the mask
        // and eight flags.
        ASSERT_EQ(request.GetNbParam(), 12u);
        QString text;
        EXPECT_TRUE(request.GetParam(0, &text));
        EXPECT_EQ(text, QString("0"));
        std::unique_ptr<I_KVDataInfo> folder = kvbehavior::RecordParam<I_KVDataInfo>(request, 1);
        ASSERT_NE(folder, nullptr);
        EXPECT_EQ(dynamic_cast<C_KVDataWithName*>(folder.get())->GetAbsoluteName(), tree + (i ? "b/" : "a/"));
        uint32_t depth = 0;
        uint32_t mask = 0;
        EXPECT_TRUE(request.GetParam(2, &depth));
        EXPECT_EQ(depth, 1u);
        EXPECT_TRUE(request.GetParam(9, &mask));
        EXPECT_EQ(mask, 0x40000u);
        // Leave folders out, leave items out, sorted, first only, hidden, throttle, seventh, system.
        const bool want[] = { false, false, true, i == 1, true, false, false, false };
        // Index 9 is left out because it holds the mask, read as a number above.
        const unsigned at[] = { 3, 4, 5, 6, 7, 8, 10, 11 };
        for (int k = 0; k < 8; ++k) {
            // Starting from the opposite value makes a read that leaves the flag untouched fail
            // the comparison.
            bool flag = !want[k];
            EXPECT_TRUE(request.GetParam(at[k], &flag)) << at[k];
            EXPECT_EQ(flag, want[k]) << "parameter " << at[k];
        }
    }

    g_deleted = 0;
    // The second request is answered first, so pairing by order of arrival would give 8 the
    // contents of a/.
    Reply(Identity(), 8, 0, tree + "b/", Holding({ tree + "b/one.txt" }));
    Reply(Identity(), 7, 0, tree + "a/", Holding({ tree + "a/x.txt", tree + "a/y.txt" }));
    std::vector<s_Answer> answers = Answers();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].listID, 8u);
    EXPECT_EQ(answers[0].src, tree + "b/");
    EXPECT_TRUE(answers[0].res);
    EXPECT_EQ(answers[0].names, QStringList({ tree + "b/one.txt" }));
    EXPECT_EQ(answers[1].listID, 7u);
    EXPECT_EQ(answers[1].names, QStringList({ tree + "a/x.txt", tree + "a/y.txt" }));
    EXPECT_EQ(g_deleted, 2);
}

TEST_F(BehaviorList, RepliesForOthersAreLeftAloneAndFailuresAnswerAnEmptyListing)
{
    Follow();
    const QString tree = m_home.Sub("tree/");
    g_deleted = 0;
    // The test keeps ownership here, because the reply is addressed to Identity() + 1 and the
    // behaviour must not take the container.
    std::unique_ptr<C_CountedContainer> theirs(Holding({ tree + "c.txt" }));
    Reply(Identity() + 1, 3, 0, tree, theirs.get());
    EXPECT_TRUE(Answers().empty());
    EXPECT_EQ(g_deleted, 0);
    EXPECT_EQ(theirs->Count(), 1u) << "another receiver's result is untouched";

    Reply(Identity(), 9, 21, QString(), nullptr);
    // A failed listing that still hands over a result: it is deleted, not shown.
    Reply(Identity(), 10, 1, tree, Holding({ tree + "d.txt" }));
    const std::vector<s_Answer> answers = Answers();
    ASSERT_EQ(answers.size(), 2u);
    // Both failures look alike to the interface, even though the reply for 10 named its folder.
    for (const s_Answer& answer : answers) {
        EXPECT_FALSE(answer.res) << answer.listID;
        EXPECT_TRUE(answer.names.isEmpty()) << answer.listID;
        EXPECT_EQ(answer.src, QString("<empty>"));
    }
    EXPECT_EQ(answers[0].listID, 9u);
    EXPECT_EQ(answers[1].listID, 10u);
    // Of the two containers made here, the one sent with 10 is gone and theirs is still alive, so
    // the count is 1.
    EXPECT_EQ(g_deleted, 1);
}

TEST_F(BehaviorList, EveryEmptinessReplyIsReportedWhoeverAsked)
{
    C_KVCommandRecorder& recorder = Record({ CMD_TOOL_ASK_VAULT_ISEMPTY });
    QSignalSpy empties(&List(), &C_KVBehaviorList::Ret_IsEmpty);
    List().IsEmpty(KVROOT_LOCAL);
    Drain();
    ASSERT_EQ(recorder.Count(CMD_TOOL_ASK_VAULT_ISEMPTY), 1);
    EXPECT_EQ(recorder.First(CMD_TOOL_ASK_VAULT_ISEMPTY)->GetReceiverID(), 0u) << "meant for whoever listens";
    // The root is sent as a signed 32-bit number, so KVROOT_LOCAL must read back as 100000.
    int32_t vault = 0;
    EXPECT_TRUE(recorder.First(CMD_TOOL_ASK_VAULT_ISEMPTY)->GetParam(0, &vault));
    EXPECT_EQ(vault, 100000);

    struct Case {
        QList<int> params; // status, empty, vault; -1 for a missing one
        int vault;
        bool empty;
    };
    // The third row sends a status alone and expects vault -1. The fourth says empty but has
    // status 5: the vault is kept, while the flag is reported as false.
    const Case cases[] = {
        { { 0, 1, 100000 }, 100000, true },
        { { 0, 0, 13000 }, 13000, false },
        { { 21, -1, -1 }, -1, false },
        { { 5, 1, 13000 }, 13000, false },
    };
    for (const Case& c : cases) {
        C_KVCommand reply(CMD_TOOL_RET_VAULT_ISEMPTY);
        // Leaving a parameter out shifts those after it, so a row may use -1 only at its end.
        if (c.params.at(0) >= 0)
            reply.AddParam(uint16_t(c.params.at(0)));
        if (c.params.at(1) >= 0)
            reply.AddParam(c.params.at(1) == 1);
        if (c.params.at(2) >= 0)
            reply.AddParam(int32_t(c.params.at(2)));
        Send(reply);
    }
    Drain();
    // No reply sets a receiver, yet each of the four gives a signal, in sending order, so row i
    // matches signal i.
    ASSERT_EQ(empties.count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(int(empties.at(i).at(0).value<e_KVRoot>()), cases[i].vault) << i;
        EXPECT_EQ(empties.at(i).at(1).toBool(), cases[i].empty) << i;
    }
}

} // namespace
