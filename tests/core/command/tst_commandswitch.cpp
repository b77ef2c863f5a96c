/*
 * Drives a C_KVCommandSwitch with recording receivers and links and checks who gets which command,
 * in what order and with what content. SendCommand queues a copy, and a delivery thread hands it
 * first to the receivers registered for its identifier, then to the links. Arrivals go into one
 * shared journal, so a test that sends usually calls Flush before reading it. Registration
 * announcements, by contrast, have reached the links when the registering call returns and are
 * read at once. The last test runs eight sending threads against a switch of its own.
 */
#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSwitch.h"
#include "foundation/C_IDDravonix.h"
#include "foundation/I_KVCommandReceive.h"
#include "foundation/KVCommandID.h"
#include "tests/support/KVReportCapture.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QWaitCondition>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {
// Limit of a single wait, so that a lost command fails the test instead of hanging it.
constexpr unsigned long kWaitMs = 10000;
// Identifiers the tests send; any number works on the bus.
constexpr uint32_t kAsk = CMD_TOOL_ASK_VAULT_INFO;
constexpr uint32_t kOther = CMD_TOOL_SCAN_FOUND;
// Far above the identifiers under test, so a flush is not mistaken for one of them. It exceeds the
// signed 32-bit range, which is why the log shows it as 4000000000 - 4294967296 = -294967296.
constexpr uint32_t kFlush = 4000000000u;

// A command as a receiver or a link saw it.
struct s_Seen {
    // The fields are copies, because the command they describe may be gone when the test reads
    // them.
    QString who;
    uint32_t id;
    uint64_t receiverID;
    uint64_t connectID;
    uint64_t transactionID;
    uint32_t nbParam;
    QString text;
};

// What every receiver and link of a test writes, in delivery order.
class C_Journal
{
public:
    // Called from the delivery thread for commands and from the test thread for announcements,
    // hence the lock.
    void Add(const s_Seen& seen)
    {
        QMutexLocker locker(&m_mutex);
        m_seen.append(seen);
    }
    // Returns a copy made under the lock, so the caller can walk it while deliveries go on.
    QList<s_Seen> Seen() const
    {
        QMutexLocker locker(&m_mutex);
        return m_seen;
    }
    // Names in delivery order for one identifier; whoever got it twice is listed twice. The lock
    // is held only inside Seen().
    QStringList Who(uint32_t id) const
    {
        QStringList who;
        for (const s_Seen& seen : Seen())
            if (seen.id == id)
                who << seen.who;
        return who;
    }
    void Clear()
    {
        QMutexLocker locker(&m_mutex);
        m_seen.clear();
    }

private:
    // Mutable, so that the const readers can lock it.
    mutable QMutex m_mutex;
    QList<s_Seen> m_seen;
};

// Flattens a command into a journal entry; receivers and links share it, so their entries can be
// compared directly.
s_Seen SeenOf(const QString& who, I_KVCommand* command)
{
    return { who, command->GetCommandID(), command->GetReceiverID(), command->GetConnectID(),
        command->GetTransactionID(), command->GetNbParam(), command->ToString() };
}

// Receiver with a fixed answer: true lets the command go on to later receivers, false stops it
// there. The journal belongs to the test and must outlive the receiver.
class C_TestReceiver : public I_KVCommandReceive
{
public:
    C_TestReceiver(QString name, C_Journal& journal, bool result = true)
        : m_name(std::move(name))
        , m_journal(journal)
        , m_result(result)
    {
    }
    bool ReceiveCommand(I_KVCommand* command) override
    {
        // Recorded before the callback, so the entry is there even while the callback blocks or
        // sends further commands.
        m_journal.Add(SeenOf(m_name, command));
        if (m_onReceive)
            m_onReceive(command);
        return m_result;
    }
    // The cast takes the address as the interface the switch was given, so that the identity
    // matches the one a command is addressed to.
    uint64_t Identity() { return KVIdentity(static_cast<I_KVCommandReceive*>(this)); }

    QString m_name;
    C_Journal& m_journal;
    bool m_result;
    // Runs on the delivery thread, so it has to be set before the command that triggers it is
    // sent.
    std::function<void(I_KVCommand*)> m_onReceive;
};

// Stands in for a connection to another process. The test thread can change its status and its
// answer while the switch uses it.
class C_TestConnect : public I_KVConnect
{
public:
    C_TestConnect(QString name, C_Journal& journal)
        : m_name(std::move(name))
        , m_journal(journal)
    {
    }
    bool Send(unsigned char* bytes, uint32_t length) override
    {
        // Rebuilds the command from its bytes, so the journal shows what the other end would read,
        // not what the sender held.
        C_KVCommand command(bytes, length);
        // Recorded whatever the answer will be: a link set to fail still shows up in the journal.
        m_journal.Add(SeenOf(m_name, &command));
        return m_result;
    }
    e_KVConnectEvent GetConnectionStatus() override { return m_status; }
    uint64_t Identity() { return KVIdentity(static_cast<I_KVConnect*>(this)); }

    QString m_name;
    C_Journal& m_journal;
    // Atomic because the test thread sets these while the delivery thread may read them.
    std::atomic<bool> m_result { true };
    std::atomic<e_KVConnectEvent> m_status { KVConnectEvent_Registered };
};

// Counts deliveries and lets the test thread wait for them.
class C_Latch : public I_KVCommandReceive
{
public:
    bool ReceiveCommand(I_KVCommand*) override
    {
        QMutexLocker locker(&m_mutex);
        // The count is never reset, so callers wait for a running total and not for "one more".
        ++m_count;
        m_changed.wakeAll();
        return true;
    }
    // Returns at once if the total has already been reached. The time limit applies to each wait,
    // and every delivery in between starts it again, so a long but steady run does not time out.
    bool WaitFor(int count)
    {
        QMutexLocker locker(&m_mutex);
        // Checked again after each wake-up, since every delivery wakes the waiter and not just the
        // last one.
        while (m_count < count)
            if (!m_changed.wait(&m_mutex, kWaitMs))
                return false;
        return true;
    }

private:
    QMutex m_mutex;
    QWaitCondition m_changed;
    int m_count = 0;
};

// Link for the load test: it accepts everything without parsing the bytes or writing to a journal,
// and is always ready for commands.
class C_CountingConnect : public I_KVConnect
{
public:
    bool Send(unsigned char*, uint32_t) override
    {
        ++m_sent;
        return true;
    }
    e_KVConnectEvent GetConnectionStatus() override { return KVConnectEvent_Registered; }
    std::atomic<int> m_sent { 0 };
};

// The caller owns the command and may destroy it right after sending, because the switch delivers
// a copy.
std::unique_ptr<C_KVCommand> Make(uint32_t id, uint64_t receiverID = 0, uint64_t connectID = 0)
{
    auto command = std::make_unique<C_KVCommand>(id);
    command->SetReceiverID(receiverID);
    command->SetConnectID(connectID);
    return command;
}

class CommandSwitch : public ::testing::Test
{
protected:
    // The flush receiver is set up first, so its identifier is already registered when a test adds
    // its own receivers and links.
    void SetUp() override
    {
        SetDravonixID(15, 0);
        m_switch = std::make_unique<C_KVCommandSwitch>();
        ASSERT_TRUE(m_switch->AddReceive(&m_flush, KVSWITCH_PRIORITY_NORMAL));
        ASSERT_TRUE(m_switch->RegisterCommandID(kFlush, &m_flush));
    }

    void Send(uint32_t id, uint64_t receiverID = 0, uint64_t connectID = 0)
    {
        // The temporary command lives until the end of this statement, which covers the whole
        // call. A failed ASSERT leaves this helper only, not the calling test.
        ASSERT_TRUE(m_switch->SendCommand(Make(id, receiverID, connectID).get()));
    }

    // Commands are delivered in sending order: once a later one has arrived, the earlier ones are done.
    void Flush()
    {
        Send(kFlush);
        // The latch counts all flushes of the test, so the second call waits for a total of 2, the
        // third for 3.
        ASSERT_TRUE(m_flush.WaitFor(++m_flushes));
    }

    // Adds before registering, as the switch refuses identifiers from a receiver it does not know.
    // The test owns the result while the switch holds a plain pointer, so no command for it may be
    // under way when the test lets it go.
    std::unique_ptr<C_TestReceiver> Receiver(
        const QString& name, e_KVSwitchPriority priority, QList<uint32_t> ids = { kAsk }, bool result = true)
    {
        auto receiver = std::make_unique<C_TestReceiver>(name, m_journal, result);
        EXPECT_TRUE(m_switch->AddReceive(receiver.get(), priority));
        for (uint32_t id : ids)
            EXPECT_TRUE(m_switch->RegisterCommandID(id, receiver.get()));
        return receiver;
    }

    // Same order and ownership as for receivers. Registering identifiers here also sends
    // announcements to the links added earlier, which is why some tests clear the journal
    // afterwards.
    std::unique_ptr<C_TestConnect> Connect(const QString& name, QList<uint32_t> ids = {})
    {
        auto connection = std::make_unique<C_TestConnect>(name, m_journal);
        EXPECT_TRUE(m_switch->AddConnect(connection.get()));
        for (uint32_t id : ids)
            EXPECT_TRUE(m_switch->RegisterCommandID(id, connection.get()));
        return connection;
    }

    C_Journal m_journal;
    C_Latch m_flush;
    int m_flushes = 0;
    // Declared last and so destroyed first: the delivery thread must be gone before the journal
    // and the latch it writes to.
    std::unique_ptr<C_KVCommandSwitch> m_switch;
};
} // namespace

TEST_F(CommandSwitch, ReceiversAreServedByPriorityThenRegistrationOrder)
{
    // The digit in a name gives the priority, the letter the order of registration. Lower digits
    // are served first and equal ones by letter, which turns a2 b0 c2 d1 e0 into b0 e0 d1 a2 c2.
    auto a = Receiver("a2", KVSWITCH_PRIORITY_NORMAL);
    auto b = Receiver("b0", KVSWITCH_PRIORITY_SYNCHRONE);
    auto c = Receiver("c2", KVSWITCH_PRIORITY_NORMAL);
    auto d = Receiver("d1", static_cast<e_KVSwitchPriority>(1));
    auto e = Receiver("e0", KVSWITCH_PRIORITY_SYNCHRONE);
    // Registered for another identifier, so it must be missing from the result despite its high
    // priority.
    auto other = Receiver("other", KVSWITCH_PRIORITY_SYNCHRONE, { kOther });
    Send(kAsk);
    Flush();
    EXPECT_EQ(m_journal.Who(kAsk), QStringList({ "b0", "e0", "d1", "a2", "c2" }));
}

TEST_F(CommandSwitch, AReceiverReturningFalseHidesTheCommandFromLaterOnes)
{
    for (bool keeps : { true, false }) {
        SCOPED_TRACE(keeps);
        m_journal.Clear();
        // "Keeps" means that the first receiver answers false and the second one sees nothing.
        auto first = Receiver("first", KVSWITCH_PRIORITY_SYNCHRONE, { kAsk }, !keeps);
        auto second = Receiver("second", KVSWITCH_PRIORITY_NORMAL);
        Send(kAsk, 0);
        Flush();
        EXPECT_EQ(m_journal.Who(kAsk), keeps ? QStringList({ "first" }) : QStringList({ "first", "second" }));
        // Both are removed before the pass ends and destroys them; otherwise the next pass would
        // deliver to dead objects.
        ASSERT_TRUE(m_switch->RemoveReceive(first.get()));
        ASSERT_TRUE(m_switch->RemoveReceive(second.get()));
    }
}

TEST_F(CommandSwitch, CommandsArriveAsSentCopies)
{
    auto receiver = Receiver("r", KVSWITCH_PRIORITY_NORMAL);
    C_KVCommand command(kAsk);
    command.SetReceiverID(11);
    command.SetTransactionID(12);
    command.AddParam("text");
    command.AddParam(uint64_t(13));
    ASSERT_TRUE(m_switch->SendCommand(&command));
    // The caller's command is its own: changing it after sending changes nothing.
    command.ChangeCommandID(kOther);
    command.AddParam(true);
    Flush();
    const QList<s_Seen> seen = m_journal.Seen();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].id, kAsk);
    EXPECT_EQ(seen[0].receiverID, 11u);
    EXPECT_EQ(seen[0].transactionID, 12u);
    // The text is the identifier followed by each parameter as type and value, with a space after
    // each. The bool added after sending must not show up.
    EXPECT_EQ(seen[0].text, QString("ID:%1 CHAR:text ULONG64:13 ").arg(kAsk));
}

TEST_F(CommandSwitch, AddingAndRegisteringRules)
{
    C_TestReceiver stranger("stranger", m_journal);
    EXPECT_FALSE(m_switch->RegisterCommandID(kAsk, &stranger));
    // The cast selects the receiver overload; a bare nullptr would fit the one for links just as
    // well.
    EXPECT_FALSE(m_switch->RegisterCommandID(kAsk, static_cast<I_KVCommandReceive*>(nullptr)));
    EXPECT_FALSE(m_switch->AddReceive(nullptr, KVSWITCH_PRIORITY_NORMAL));
    EXPECT_FALSE(m_switch->RemoveReceive(&stranger));

    // A second AddReceive does not change the first priority.
    auto late = Receiver("late", KVSWITCH_PRIORITY_NORMAL);
    auto twice = Receiver("twice", KVSWITCH_PRIORITY_NORMAL);
    EXPECT_FALSE(m_switch->AddReceive(twice.get(), KVSWITCH_PRIORITY_SYNCHRONE));
    // Registering the same identifier again succeeds but must not lead to a second delivery.
    EXPECT_TRUE(m_switch->RegisterCommandID(kAsk, twice.get()));
    Send(kAsk);
    Send(kOther);
    Flush();
    // Had the second AddReceive raised the priority, "twice" would come before "late".
    EXPECT_EQ(m_journal.Who(kAsk), QStringList({ "late", "twice" }));
    // Sending a command that nobody registered for succeeds; it simply reaches no one.
    EXPECT_TRUE(m_journal.Who(kOther).isEmpty());
}

TEST_F(CommandSwitch, ARemovedReceiverIsCalledForNothing)
{
    auto gone = Receiver("gone", KVSWITCH_PRIORITY_NORMAL, { kAsk, kOther, CMD_TOOL_UNDELIVERED });
    auto stays = Receiver("stays", KVSWITCH_PRIORITY_NORMAL, { kAsk });
    ASSERT_TRUE(m_switch->RemoveReceive(gone.get()));
    EXPECT_FALSE(m_switch->RemoveReceive(gone.get()));
    Send(kAsk);
    Send(kOther);
    // Addressed to the removed receiver, which had registered for the undelivered notice: it must
    // not get that notice either.
    Send(kOther, gone->Identity());
    Flush();
    EXPECT_EQ(m_journal.Who(kAsk), QStringList({ "stays" }));
    EXPECT_TRUE(m_journal.Who(kOther).isEmpty());
    EXPECT_TRUE(m_journal.Who(CMD_TOOL_UNDELIVERED).isEmpty());

    // Added again, it starts without registrations.
    ASSERT_TRUE(m_switch->AddReceive(gone.get(), KVSWITCH_PRIORITY_SYNCHRONE));
    Send(kAsk);
    Flush();
    // One entry from each of the two sends, since the journal was not cleared; "gone" would have
    // come first the second time.
    EXPECT_EQ(m_journal.Who(kAsk), QStringList({ "stays", "stays" }));
}

TEST_F(CommandSwitch, UndeliveredNoticeGoesOnlyToTheAddressedWaiter)
{
    // Who is registered for the command besides the waiter: nobody, a receiver answering true or
    // false, or a link that fails, accepts or is not ready.
    enum e_Setup { Nobody, Taker, Refuser, DeadLink, LiveLink, IdleLink };
    // A notice is due when the command names a receiver, that receiver registered for notices, the
    // identifier is not one of the two settings ones, and either nobody was registered or the link
    // failed. A receiver that stops the command counts as having got it, and a link that is not
    // ready causes no notice.
    const struct {
        const char* name;
        uint32_t id;
        bool addressed;
        bool waiterWantsNotice;
        e_Setup setup;
        bool notice;
    } cases[] = {
        { "addressed, nobody registered", kAsk, true, true, Nobody, true },
        { "not addressed", kAsk, false, true, Nobody, false },
        { "waiter did not register for the notice", kAsk, true, false, Nobody, false },
        { "settings request", CMD_TOOL_ASK_GETCONF, true, true, Nobody, false },
        { "settings reply", CMD_TOOL_RET_GETCONF, true, true, Nobody, false },
        { "a receiver took it", kAsk, true, true, Taker, false },
        { "a receiver stopped it", kAsk, true, true, Refuser, false },
        { "the link failed", kAsk, true, true, DeadLink, true },
        { "the link took it", kAsk, true, true, LiveLink, false },
        { "the link is not ready", kAsk, true, true, IdleLink, false },
        { "settings request and a failing link", CMD_TOOL_ASK_GETCONF, true, true, DeadLink, false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        m_journal.Clear();
        // With an empty list the waiter is known to the switch but registered for nothing.
        auto waiter = Receiver("waiter", KVSWITCH_PRIORITY_SYNCHRONE,
            test.waiterWantsNotice ? QList<uint32_t> { CMD_TOOL_UNDELIVERED } : QList<uint32_t> {});
        // Registered for the notice but not addressed: if it appeared in the journal, the notice
        // would have been broadcast.
        auto bystander = Receiver("bystander", KVSWITCH_PRIORITY_SYNCHRONE, { CMD_TOOL_UNDELIVERED });
        std::unique_ptr<C_TestReceiver> server;
        std::unique_ptr<C_TestConnect> link;
        if (test.setup == Taker || test.setup == Refuser)
            server = Receiver("server", KVSWITCH_PRIORITY_NORMAL, { test.id }, test.setup == Taker);
        if (test.setup == DeadLink || test.setup == LiveLink || test.setup == IdleLink) {
            link = Connect("link", { test.id });
            link->m_result = test.setup != DeadLink;
            if (test.setup == IdleLink)
                link->m_status = KVConnectEvent_Initialised;
        }
        C_KVCommand command(test.id);
        command.SetReceiverID(test.addressed ? waiter->Identity() : 0);
        // Values other than 0, so that the zeros expected in the notice show it does not inherit
        // them from the command.
        command.SetConnectID(99);
        command.SetTransactionID(98);
        command.AddParam(uint32_t(1));
        ASSERT_TRUE(m_switch->SendCommand(&command));
        Flush();

        const QList<s_Seen> seen = m_journal.Seen();
        QList<s_Seen> notices;
        for (const s_Seen& one : seen)
            if (one.id == CMD_TOOL_UNDELIVERED)
                notices.append(one);
        if (test.notice) {
            // Stops the test on a wrong size, because the lines below index the first element.
            ASSERT_EQ(notices.size(), 1);
            EXPECT_EQ(notices[0].who, "waiter");
            EXPECT_EQ(notices[0].receiverID, waiter->Identity());
            EXPECT_EQ(notices[0].connectID, 0u);
            EXPECT_EQ(notices[0].transactionID, 0u);
            EXPECT_EQ(notices[0].nbParam, 0u);
        } else {
            EXPECT_TRUE(notices.isEmpty());
        }
        // A failing link is still asked and so appears. With a settings request the link is
        // registered too, yet must not be asked.
        EXPECT_EQ(m_journal.Who(test.id).contains("link"),
            (test.setup == DeadLink || test.setup == LiveLink) && test.id == kAsk);
        // Taken out before the pass destroys them; server and link exist in some of the setups
        // only.
        m_switch->RemoveReceive(waiter.get());
        m_switch->RemoveReceive(bystander.get());
        if (server)
            m_switch->RemoveReceive(server.get());
        if (link)
            m_switch->RemoveConnect(link.get());
    }
}

TEST_F(CommandSwitch, LinksGetTheirCommandsButNeverTheirOwnBack)
{
    auto receiver = Receiver("receiver", KVSWITCH_PRIORITY_NORMAL);
    auto older = Connect("older", { kAsk });
    auto newer = Connect("newer", { kAsk });
    auto idle = Connect("idle", { kAsk });
    // Connected is not enough to be sent commands: that takes Registered, so "idle" is missing
    // from each result below.
    idle->m_status = KVConnectEvent_Connected;
    m_journal.Clear();

    Send(kAsk);
    Flush();
    // Receivers come before links, and the link registered last is served first.
    EXPECT_EQ(m_journal.Who(kAsk), QStringList({ "receiver", "newer", "older" }));

    m_journal.Clear();
    // The connect ID names the link a command came in through. Set to the identity of "newer", it
    // must keep that link from getting it, while "older" still does.
    Send(kAsk, 0, newer->Identity());
    Flush();
    EXPECT_EQ(m_journal.Who(kAsk), QStringList({ "receiver", "older" }));

    // A failing link stops the forwarding to those registered before it.
    m_journal.Clear();
    // "newer" is asked first, so its failure keeps the command from "older".
    newer->m_result = false;
    Send(kAsk);
    Flush();
    EXPECT_EQ(m_journal.Who(kAsk), QStringList({ "receiver", "newer" }));

    // Settings synchronisation never leaves the process.
    m_journal.Clear();
    // The link is ready and registered, so the empty result can only come from the identifier.
    ASSERT_TRUE(m_switch->RegisterCommandID(CMD_TOOL_ASK_GETCONF, older.get()));
    Send(CMD_TOOL_ASK_GETCONF);
    Flush();
    EXPECT_TRUE(m_journal.Who(CMD_TOOL_ASK_GETCONF).isEmpty());
}

TEST_F(CommandSwitch, ConnectionRules)
{
    C_TestConnect stranger("stranger", m_journal);
    EXPECT_FALSE(m_switch->RegisterCommandID(kAsk, &stranger));
    // The overload taking a list has to refuse an unknown link as well.
    EXPECT_FALSE(m_switch->RegisterCommandID(QList<uint32_t> { kAsk }, &stranger));
    EXPECT_FALSE(m_switch->RegisterCommandID(kAsk, static_cast<I_KVConnect*>(nullptr)));
    EXPECT_FALSE(m_switch->RemoveConnect(&stranger));
    EXPECT_FALSE(m_switch->AddConnect(nullptr));

    // Registers the same identifier twice; the single journal entry below shows that it is still
    // sent once.
    auto link = Connect("link", { kAsk, kAsk });
    EXPECT_FALSE(m_switch->AddConnect(link.get()));
    Send(kAsk);
    Flush();
    EXPECT_EQ(m_journal.Who(kAsk), QStringList({ "link" }));

    // Removed, the link is forgotten with its registrations.
    ASSERT_TRUE(m_switch->RemoveConnect(link.get()));
    // Added again without registering anything, so the next command must pass it by.
    ASSERT_TRUE(m_switch->AddConnect(link.get()));
    m_journal.Clear();
    Send(kAsk);
    Flush();
    EXPECT_TRUE(m_journal.Who(kAsk).isEmpty());
}

TEST_F(CommandSwitch, RegistrationsAreAnnouncedToTheOtherProcesses)
{
    auto peer = Connect("peer");
    auto idle = Connect("idle");
    // Set before the first registration, so the link is not ready when the announcements go out
    // and must get none.
    idle->m_status = KVConnectEvent_Initialised;
    auto first = Receiver("first", KVSWITCH_PRIORITY_NORMAL, { kAsk });
    // Only the first receiver of an identifier is news.
    auto second = Receiver("second", KVSWITCH_PRIORITY_NORMAL, { kAsk });
    // Read without Flush: the announcement has been sent by the time the registering call returns.
    QList<s_Seen> seen = m_journal.Seen();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].who, "peer");
    // 10066 is CMD_TOOL_REGISTER_IDS, whose parameters are the identifiers being announced.
    EXPECT_EQ(seen[0].text, QString("ID:10066 ULONG32:%1 ").arg(kAsk));

    // A link's registration is announced to the other links only.
    m_journal.Clear();
    // The second kOther is no news, so one announcement is expected, and none goes to the link
    // that registers.
    auto other = Connect("other", { kOther, kOther });
    seen = m_journal.Seen();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].who, "peer");
    EXPECT_EQ(seen[0].text, QString("ID:10066 ULONG32:%1 ").arg(kOther));

    m_journal.Clear();
    // A list is announced in one command and in full, including kOther, which this link had
    // registered before.
    ASSERT_TRUE(m_switch->RegisterCommandID(QList<uint32_t> { kOther, 10077, 10078 }, other.get()));
    seen = m_journal.Seen();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].who, "peer");
    EXPECT_EQ(seen[0].text, QString("ID:10066 ULONG32:%1 ULONG32:10077 ULONG32:10078 ").arg(kOther));
    // Shows that the list overload really registers: "other" gets the command, "peer" knows of it
    // but did not ask for it.
    Send(10078);
    Flush();
    EXPECT_EQ(m_journal.Who(10078), QStringList({ "other" }));
}

TEST_F(CommandSwitch, LinkEvents)
{
    auto receiver = Receiver("receiver", KVSWITCH_PRIORITY_NORMAL, { kOther, kAsk });
    auto other = Connect("other", { 10077 });
    // Not passed to AddConnect: the connected event itself has to put it on the list and send it
    // what is already registered.
    C_TestConnect fresh("fresh", m_journal);
    fresh.m_status = KVConnectEvent_Connected;
    m_journal.Clear();

    // Starts after the set-up, so the two lines expected below come from the event alone.
    C_KVReportCapture capture;
    m_switch->ConnectionEvent(&fresh, KVConnectEvent_Connected);
    const QList<s_Seen> seen = m_journal.Seen();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].who, "fresh");
    // Receivers' identifiers in ascending order (the flush one shows signed), then the other link's.
    EXPECT_EQ(seen[0].text,
        QString("ID:10066 ULONG32:%1 ULONG32:%2 ULONG32:%3 ULONG32:10077 ").arg(kOther).arg(kAsk).arg(int32_t(kFlush)));
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].text, "C_KVCommandSwitch::ConnectionEvent() a connect is connected");
    EXPECT_EQ(lines[0].level, KVREPORT_SECONDARY);
    EXPECT_EQ(lines[0].tag, 1u);
    EXPECT_EQ(lines[1].text, "C_KVCommandSwitch::ConnectionEvent() Register : send " + seen[0].text);
    EXPECT_EQ(lines[1].level, KVREPORT_FULL);

    // The event listed the link; a disconnection forgets it again.
    EXPECT_FALSE(m_switch->AddConnect(&fresh));
    // A failed connection does not take the link off the list: adding it again is still refused.
    // Only the disconnection does, after which there is nothing left to remove.
    m_switch->ConnectionEvent(&fresh, KVConnectEvent_ConnectionFailed);
    EXPECT_FALSE(m_switch->AddConnect(&fresh));
    m_switch->ConnectionEvent(&fresh, KVConnectEvent_Disconnected);
    EXPECT_FALSE(m_switch->RemoveConnect(&fresh));
}

TEST_F(CommandSwitch, DeliveryAndRegistrationLogLines)
{
    // Registered before the capture starts, so its own registration line is not among those
    // expected.
    auto link = Connect("link", { kAsk });
    C_KVReportCapture capture;
    auto receiver = Receiver("receiver", KVSWITCH_PRIORITY_NORMAL, { kAsk });
    ASSERT_TRUE(m_switch->RegisterCommandID(kOther, link.get()));
    C_KVCommand command(kAsk);
    command.AddParam(uint32_t(5));
    ASSERT_TRUE(m_switch->SendCommand(&command));
    Flush();
    QStringList texts;
    for (const auto& line : capture.Lines()) {
        // Flush writes log lines too; they are recognised by the signed form of its identifier and
        // left out.
        if (line.text.contains(QString::number(int32_t(kFlush))))
            continue;
        EXPECT_EQ(line.level, KVREPORT_FULL);
        EXPECT_EQ(line.tag, 1u);
        texts << line.text;
    }
    // The order matters: registrations as they were made, then the delivery to the receiver before
    // the one to the link.
    EXPECT_EQ(texts,
        QStringList({
            QString("C_KVCommandSwitch::RegisterCommandID() Register cmd %1 for receiver").arg(kAsk),
            QString("C_KVCommandSwitch::RegisterCommandID() Register cmd %1 for connect").arg(kOther),
            QString("C_KVCommandSwitchThread::SendToReceive() : ID:%1 ULONG32:5 ").arg(kAsk),
            QString("C_KVCommandSwitchThread::SendToConnect() : ID:%1 ULONG32:5 ").arg(kAsk),
        }));
}

TEST_F(CommandSwitch, TheLogLinesOfCommandsKeepNoSecret)
{
    auto receiver = Receiver("receiver", KVSWITCH_PRIORITY_NORMAL, { kAsk, CMD_TOOL_ASK_CHANGEPASSWORD });
    C_KVReportCapture capture;
    C_KVCommand login(kAsk);
    // The number before each value is its length: "se|c#r3t" has 8 characters. It contains both
    // separators, so masking up to the next | or # would leave the rest of it in the log.
    login.AddParam(QStringLiteral("type=17|ver=1|#login=4|anne|#password=8|se|c#r3t|#email=0||#"));
    ASSERT_TRUE(m_switch->SendCommand(&login));
    // These parameters have no field names to go by, so the log must replace all of them for this
    // identifier.
    C_KVCommand change(CMD_TOOL_ASK_CHANGEPASSWORD);
    change.AddParam(QStringLiteral("old-secret"));
    change.AddParam(QStringLiteral("new-secret"));
    ASSERT_TRUE(m_switch->SendCommand(&change));
    Flush();
    // Comes first, because the checks for missing secrets would also pass if nothing had been
    // logged at all.
    ASSERT_TRUE(capture.Contains("#login=4|anne|#password=8|****|#email=0||#"));
    EXPECT_TRUE(capture.Contains(QString("ID:%1 ****").arg(int(CMD_TOOL_ASK_CHANGEPASSWORD))));
    for (const char* secret : { "se|c#r3t", "old-secret", "new-secret" })
        EXPECT_FALSE(capture.Contains(secret)) << secret;
}

TEST_F(CommandSwitch, RefusedCommands)
{
    EXPECT_FALSE(m_switch->SendCommand(nullptr));
    // Forty zero bytes do not form a readable command. The object can still be constructed; the
    // refusal comes when it is sent.
    QByteArray bad(40, '\0');
    C_KVReportCapture capture;
    C_KVCommand unreadable(reinterpret_cast<const unsigned char*>(bad.constData()), uint32_t(bad.size()));
    EXPECT_FALSE(m_switch->SendCommand(&unreadable));
    // A command built without an identifier is refused too.
    C_KVCommand empty;
    EXPECT_FALSE(m_switch->SendCommand(&empty));
}

TEST_F(CommandSwitch, ReceiversMaySendButNotChangeTheirRegistrations)
{
    auto relay = Receiver("relay", KVSWITCH_PRIORITY_NORMAL, { kAsk });
    auto target = Receiver("target", KVSWITCH_PRIORITY_NORMAL, { kOther });
    std::vector<bool> results;
    // Runs on the delivery thread in the middle of a delivery. Sending just queues, so it works
    // there; changing the registrations must be refused, as the switch is still working through
    // them.
    relay->m_onReceive = [&](I_KVCommand*) {
        results.push_back(m_switch->SendCommand(Make(kOther).get()));
        results.push_back(m_switch->RemoveReceive(target.get()));
        results.push_back(m_switch->AddReceive(relay.get(), KVSWITCH_PRIORITY_NORMAL));
        results.push_back(m_switch->RegisterCommandID(kOther, relay.get()));
    };
    C_KVReportCapture capture;
    Send(kAsk);
    Flush();
    // The first Flush may have been queued before the command sent by the relay. It proves that
    // the callback has run; the second one is queued behind that command and proves that it was
    // delivered.
    Flush();
    EXPECT_EQ(results, std::vector<bool>({ true, false, false, false }));
    // The target still gets the command, because its removal was refused.
    EXPECT_EQ(m_journal.Who(kOther), QStringList({ "target" }));
    EXPECT_TRUE(
        capture.Contains("   -Error-C_KVCommandSwitch::RemoveReceive() > refused while a command is being delivered"));
}

TEST_F(CommandSwitch, StoppingRefusesEverythingAndDropsTheQueue)
{
    // The receiver holds the delivery thread until the switch has started to stop.
    std::atomic<bool> entered { false };
    std::atomic<bool> release { false };
    auto blocker = Receiver("blocker", KVSWITCH_PRIORITY_NORMAL, { kAsk });
    auto late = Receiver("late", KVSWITCH_PRIORITY_NORMAL, { kOther });
    blocker->m_onReceive = [&](I_KVCommand*) {
        entered = true;
        while (!release)
            std::this_thread::yield();
    };
    Send(kAsk);
    // These pile up behind the blocked delivery and are the queue that stopping has to drop.
    for (int i = 0; i < 100; ++i)
        Send(kOther);
    // Waits until the blocker holds the delivery thread, so that none of the queued commands can
    // slip through before the stop.
    while (!entered)
        std::this_thread::yield();

    // Kept because reset() empties m_switch before destroying the switch. The test counts on the
    // destructor waiting for the blocked delivery, so the pointer may be used until release is
    // set.
    C_KVCommandSwitch* commandSwitch = m_switch.get();
    // Needs a thread of its own: the destructor blocks until the release further down.
    std::thread stopper([&] { m_switch.reset(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    auto probe = Make(kOther);
    // Sends until the switch refuses, which shows that stopping has begun. Probes accepted before
    // that join the queue and must be dropped like the rest.
    while (commandSwitch->SendCommand(probe.get()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_FALSE(commandSwitch->SendCommand(probe.get()));
    C_TestReceiver newcomer("newcomer", m_journal);
    EXPECT_FALSE(commandSwitch->AddReceive(&newcomer, KVSWITCH_PRIORITY_NORMAL));
    EXPECT_FALSE(commandSwitch->RegisterCommandID(kOther, late.get()));
    C_TestConnect link("link", m_journal);
    EXPECT_FALSE(commandSwitch->AddConnect(&link));
    // From here on the switch may vanish at any moment, so all checks on it come before.
    release = true;
    stopper.join();
    // Neither the 100 queued commands nor the accepted probes were delivered.
    EXPECT_TRUE(m_journal.Who(kOther).isEmpty());
}

TEST(CommandSwitchThreads, ConcurrentSendersLoseNothingAndKeepTheirOrder)
{
    SetDravonixID(15, 0);
    constexpr int kSenders = 8;
    constexpr int kPerSender = 5000;
    // Each sender alternates between the two, so the order must hold across identifiers and not
    // just within one.
    constexpr uint32_t kIDs[] = { CMD_TOOL_BACKUP_STEP, CMD_TOOL_UPLOAD_PROGRESS };

    // Called on the delivery thread only: no lock needed for the counters.
    class C_OrderChecker : public I_KVCommandReceive
    {
    public:
        bool ReceiveCommand(I_KVCommand* command) override
        {
            uint32_t sender = 0;
            uint32_t sequence = 0;
            // The sender number is checked before it is used as an index. If 3 is due and 4
            // arrives, the counter stays at 3, so that sender's later commands count as out of
            // order too and a single loss cannot go unnoticed.
            if (command->GetParam(0, &sender) && command->GetParam(1, &sequence) && sender < kSenders
                && sequence == m_next[sender])
                ++m_next[sender];
            else
                ++m_outOfOrder;
            // Comes last, so the counters are already up to date when the waiting test thread sees
            // the total.
            m_latch.ReceiveCommand(command);
            return true;
        }
        uint32_t m_next[kSenders] = {};
        int m_outOfOrder = 0;
        C_Latch m_latch;
    };

    // Both receivers are declared outside the block, so the switch and its delivery thread end
    // before them.
    C_OrderChecker checker;
    C_Latch second;
    {
        C_KVCommandSwitch commandSwitch;
        ASSERT_TRUE(commandSwitch.AddReceive(&checker, KVSWITCH_PRIORITY_SYNCHRONE));
        // Served after the checker and after passing receivers of higher priority, so its full
        // count shows that none of them swallowed a command.
        ASSERT_TRUE(commandSwitch.AddReceive(&second, KVSWITCH_PRIORITY_NORMAL));
        for (uint32_t id : kIDs) {
            ASSERT_TRUE(commandSwitch.RegisterCommandID(id, &checker));
            ASSERT_TRUE(commandSwitch.RegisterCommandID(id, &second));
        }

        std::atomic<bool> sending { true };
        std::atomic<int> refused { 0 };
        // Receivers and links come and go while the commands flow.
        std::thread churn([&] {
            int round = 0;
            while (sending) {
                C_Latch passer;
                C_CountingConnect link;
                // Priorities repeat every three rounds and identifiers every two, so six rounds
                // cover each combination; round 5 uses priority 2 and the second identifier.
                commandSwitch.AddReceive(&passer, static_cast<e_KVSwitchPriority>(round % 3));
                commandSwitch.RegisterCommandID(kIDs[round % 2], &passer);
                commandSwitch.AddConnect(&link);
                commandSwitch.RegisterCommandID(kIDs[round % 2], &link);
                std::this_thread::yield();
                // Both objects end with this round, so they must be off the lists before the
                // switch could call them again.
                commandSwitch.RemoveConnect(&link);
                commandSwitch.RemoveReceive(&passer);
                ++round;
            }
        });
        std::vector<std::thread> senders;
        for (uint32_t sender = 0; sender < kSenders; ++sender) {
            // The sender number is captured by value, since the loop changes it while the thread
            // runs.
            senders.emplace_back([&, sender] {
                for (uint32_t sequence = 0; sequence < kPerSender; ++sequence) {
                    C_KVCommand command(kIDs[sequence % 2]);
                    command.AddParam(sender);
                    command.AddParam(sequence);
                    if (!commandSwitch.SendCommand(&command))
                        ++refused;
                }
            });
        }
        for (std::thread& sender : senders)
            sender.join();
        EXPECT_EQ(refused, 0);
        // 8 senders with 5000 commands each make 40000 deliveries.
        EXPECT_TRUE(checker.m_latch.WaitFor(kSenders * kPerSender));
        EXPECT_TRUE(second.WaitFor(kSenders * kPerSender));
        // Cleared only after the last delivery, so receivers and links keep changing for the whole
        // run.
        sending = false;
        churn.join();
    }
    EXPECT_EQ(checker.m_outOfOrder, 0);
    // Each counter holds the next number due, so after the last one, 4999, it must stand at 5000.
    for (int sender = 0; sender < kSenders; ++sender)
        EXPECT_EQ(checker.m_next[sender], uint32_t(kPerSender)) << sender;
}
