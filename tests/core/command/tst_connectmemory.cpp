// The memory link's states, checks and shut-down with its inert transport, and the filter that keeps
// addresses and file names off links.
#include "core/command/C_KVCommand.h"
#include "core/command/C_KVConnectConfigMemory.h"
#include "core/command/C_KVConnectMemory.h"
#include "core/command/C_KVLinkFilter.h"
#include "core/command/I_KVConnectReceive.h"
#include "foundation/C_IDDravonix.h"
#include "foundation/KVCommandID.h"
#include "tests/support/KVReportCapture.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Stands at the receiving end of a link and records its state events in order. Events() returns a
// copy taken under the mutex, so a test can compare it while the link may still append.
class C_EventLog : public I_KVConnectReceive
{
public:
    void Receive(unsigned char*, uint32_t) override { ++received; }
    void ConnectionEvent(e_KVConnectEvent event) override
    {
        QMutexLocker locker(&m_mutex);
        events.append(event);
    }
    QList<e_KVConnectEvent> Events()
    {
        QMutexLocker locker(&m_mutex);
        return events;
    }

    int received = 0;
    QList<e_KVConnectEvent> events;

private:
    QMutex m_mutex;
};

// Its type differs from KVCONNECT_TYPE_MEMORY, which makes Init refuse it for the type alone.
class C_OtherConfig : public I_KVConnectConfig
{
public:
    int GetType() const override { return 3; }
    I_KVConnectReceive* GetConnectReceive() const override { return nullptr; }
};

// Builds a command in one expression, so that table rows can hold it by value. The default fill is
// an empty function, which tests false and leaves the command without parameters.
C_KVCommand Command(uint32_t id, const std::function<void(C_KVCommand&)>& fill = {})
{
    C_KVCommand command(id);
    if (fill)
        fill(command);
    return command;
}

// Hands over the serialised buffer, the form in which the link gets its data; the copy leaves the
// caller's command alone.
bool Send(C_KVConnectMemory& link, C_KVCommand command)
{
    return link.Send(command.GetBuffer(), command.GetBufferSize());
}

class ConnectMemoryTest : public ::testing::Test
{
protected:
    void SetUp() override { SetDravonixID(15, 0); }

    C_KVReportCapture m_log;
    C_EventLog m_receiver;
    // Takes the address of m_receiver, which is declared first and so outlives the configuration.
    C_KVConnectConfigMemory m_config { &m_receiver, KVCONNECT_MODE_CLIENT, QStringLiteral("KVOVERLAYKVClientjane") };
};

TEST_F(ConnectMemoryTest, InitTakesTheConfigurationOnceAndTellsNobody)
{
    C_KVConnectMemory link;
    EXPECT_EQ(link.GetConnectionStatus(), KVConnectEvent_NotInitialised);
    EXPECT_EQ(m_config.GetType(), KVCONNECT_TYPE_MEMORY);

    ASSERT_TRUE(link.Init(&m_config));
    EXPECT_EQ(link.GetConnectionStatus(), KVConnectEvent_Initialised);
    // The link puts the pipe prefix in front of the configured name; unescaped, the result starts
    // with \\.\pipe\.
    EXPECT_EQ(link.GetName(), QStringLiteral("\\\\.\\pipe\\KVOVERLAYKVClientjane"));
    EXPECT_EQ(link.GetMode(), KVCONNECT_MODE_CLIENT);
    EXPECT_TRUE(m_receiver.Events().isEmpty());

    // A second Init fails even with the same configuration, and must leave the state at
    // Initialised.
    EXPECT_FALSE(link.Init(&m_config));
    EXPECT_TRUE(m_log.Contains("   -Error-C_KVConnectMemory::Init > m_state != KVConnectEvent_NotInitialised"));
    EXPECT_EQ(link.GetConnectionStatus(), KVConnectEvent_Initialised);
}

TEST_F(ConnectMemoryTest, InitRefusesAMissingOrForeignConfiguration)
{
    C_OtherConfig other;
    const struct {
        I_KVConnectConfig* config;
        const char* error;
    } cases[] = {
        { nullptr, "   -Error-C_KVConnectMemory::Init > par_config == NULL" },
        { &other, "   -Error-C_KVConnectMemory::Init > par_config->GetType() != CONNECT_TYPE_MEMORY" },
    };
    for (const auto& c : cases) {
        C_KVConnectMemory link;
        m_log.Clear();
        EXPECT_FALSE(link.Init(c.config));
        EXPECT_TRUE(m_log.Contains(c.error)) << c.error;
        EXPECT_EQ(link.GetConnectionStatus(), KVConnectEvent_NotInitialised);
        // Goes through all lines of the refusal, so an extra line with another level or tag fails
        // too.
        for (const C_KVReportCapture::Line& line : m_log.Lines()) {
            EXPECT_EQ(line.level, KVREPORT_ERROR);
            EXPECT_EQ(line.tag, 2048u);
        }
    }
}

TEST_F(ConnectMemoryTest, ConnectIsInertAndStatesReachTheReceiverUntilShut)
{
    C_KVConnectMemory link;
    ASSERT_TRUE(link.Init(&m_config));
    // The transport is inert: Connect fails and Disconnect succeeds, and neither changes the state
    // or reports an event.
    EXPECT_FALSE(link.Connect());
    EXPECT_EQ(link.GetConnectionStatus(), KVConnectEvent_Initialised);
    EXPECT_TRUE(link.Disconnect());
    EXPECT_TRUE(m_receiver.Events().isEmpty());

    // As Connect never gets that far, the test sets the state by hand; Registered() then moves it
    // on, and each step reports one event.
    link.SetState(KVConnectEvent_Connected);
    link.Registered();
    EXPECT_EQ(link.GetConnectionStatus(), KVConnectEvent_Registered);
    EXPECT_EQ(m_receiver.Events(), QList<e_KVConnectEvent>({ KVConnectEvent_Connected, KVConnectEvent_Registered }));

    EXPECT_TRUE(link.Shut());
    link.SetState(KVConnectEvent_Disconnected);
    EXPECT_EQ(m_receiver.Events().size(), 2) << "a shut link notifies nobody";
    EXPECT_EQ(m_receiver.received, 0);
}

TEST_F(ConnectMemoryTest, SendKeepsEveryByteAndFailsOnceShut)
{
    C_KVConnectMemory link;
    ASSERT_TRUE(link.Init(&m_config));
    // Succeeds although the link never connected: a flag passes the filter, and Send does not ask
    // for a connection.
    EXPECT_TRUE(Send(link, Command(CMD_TOOL_OVERLAY_DISPLAY, [](C_KVCommand& c) { c.AddParam(true); })));
    EXPECT_FALSE(
        Send(link, Command(CMD_TOOL_RET_OVERLAY_INFO, [](C_KVCommand& c) { c.AddParam("/home/u/IconOverlay/"); })));
    EXPECT_TRUE(m_log.Contains("C_KVConnectMemory::Send > command 10068 refused"));
    EXPECT_FALSE(link.Send(nullptr, 0));

    EXPECT_TRUE(link.Shut());
    // The same command went through before Shut, so the refusal comes from the shut link and not
    // from the filter.
    EXPECT_FALSE(Send(link, Command(CMD_TOOL_OVERLAY_DISPLAY, [](C_KVCommand& c) { c.AddParam(true); })));
}

TEST_F(ConnectMemoryTest, DestroyingAnInitialisedLinkTellsNobody)
{
    {
        C_KVConnectMemory link;
        ASSERT_TRUE(link.Init(&m_config));
        ASSERT_TRUE(link.Shut());
    }
    {
        // Without Shut as well: the destructor stops notifying first.
        C_KVConnectMemory link;
        ASSERT_TRUE(link.Init(&m_config));
    }
    // The receiver outlives both links, so an event sent from either destructor would show up
    // here.
    EXPECT_TRUE(m_receiver.Events().isEmpty());
}

TEST(LinkFilterTest, OnlySmallNumbersAndFlagsWithoutAddressesCross)
{
    SetDravonixID(15, 0);
    // The filter goes by type, not by value: int64_t(5) is refused although it is small, while
    // 16-bit and 32-bit numbers pass, negative ones too. CMD_TOOL_ASK_OVERLAY_DISPLAY crosses when
    // bare but not once a receiver, transaction or link is set on it.
    const struct {
        const char* what;
        C_KVCommand command;
        bool crosses;
    } cases[] = {
        { "no parameter", Command(CMD_TOOL_ASK_OVERLAY_DISPLAY), true },
        { "a flag", Command(CMD_TOOL_OVERLAY_DISPLAY, [](C_KVCommand& c) { c.AddParam(false); }), true },
        { "identifiers",
            Command(CMD_TOOL_REGISTER_IDS,
                [](C_KVCommand& c) {
                    // Four numbers in one command, covering both widths with and without sign,
                    // show that several allowed parameters may cross together.
                    c.AddParam(uint32_t(10147));
                    c.AddParam(int32_t(-1));
                    c.AddParam(uint16_t(3));
                    c.AddParam(int16_t(-3));
                }),
            true },
        { "a file name",
            Command(CMD_TOOL_RET_OVERLAY_INFO, [](C_KVCommand& c) { c.AddParam(QStringLiteral("/tmp/x")); }), false },
        { "an address", Command(10116, [](C_KVCommand& c) { c.AddParam(uint64_t(0x7ffd12345678)); }), false },
        { "a signed 64-bit number", Command(10116, [](C_KVCommand& c) { c.AddParam(int64_t(5)); }), false },
        { "bytes",
            Command(10116,
                [](C_KVCommand& c) {
                    // Even two bytes are refused, so a short length does not help a raw block
                    // across.
                    const unsigned char bytes[] = { 1, 2 };
                    c.AddParam(bytes, 2);
                }),
            false },
        { "a double", Command(10116, [](C_KVCommand& c) { c.AddParam(1.5); }), false },
        { "a receiver", Command(CMD_TOOL_ASK_OVERLAY_DISPLAY, [](C_KVCommand& c) { c.SetReceiverID(0x1000); }), false },
        { "a transaction", Command(CMD_TOOL_ASK_OVERLAY_DISPLAY, [](C_KVCommand& c) { c.SetTransactionID(7); }),
            false },
        { "a link", Command(CMD_TOOL_ASK_OVERLAY_DISPLAY, [](C_KVCommand& c) { c.SetConnectID(0x2000); }), false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(C_KVLinkFilter::MayCross(c.command), c.crosses) << c.what;
        // Both overloads must agree on a command and on its serialised form. The table is const,
        // so the buffer is taken from a copy.
        C_KVCommand copy = c.command;
        EXPECT_EQ(C_KVLinkFilter::MayCross(copy.GetBuffer(), copy.GetBufferSize()), c.crosses) << c.what;
    }
    // Bytes that do not form a command are refused rather than let through unread.
    const unsigned char garbage[] = { 'x', 'y', 'z' };
    EXPECT_FALSE(C_KVLinkFilter::MayCross(garbage, sizeof(garbage)));
}

} // namespace
