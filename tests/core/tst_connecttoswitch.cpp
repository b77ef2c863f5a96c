// The bridge between a link and the command switch of a real centre: registrations, commands in
// both directions, what is refused, and the link's events.
#include "core/C_KVAppCenter.h"
#include "core/C_KVConnectToSwitch.h"
#include "core/command/C_KVCommand.h"
#include "core/command/C_KVConnectConfigMemory.h"
#include "core/command/C_KVConnectMemory.h"
#include "core/command/I_KVCommandSwitch.h"
#include "foundation/I_KVCommandReceive.h"
#include "foundation/KVCommandID.h"
#include "tests/core/KVCentreTestKit.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestLayers.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace kvcentre;

namespace {

constexpr uint32_t kFlush = 10999;

struct s_Arrival {
    uint32_t id;
    uint64_t connectID;
};

// Keeps the identifier and the link mark of every command it is given.
class C_Recorder : public I_KVCommandReceive
{
public:
    bool ReceiveCommand(I_KVCommand* command) override
    {
        QMutexLocker locker(&m_mutex);
        m_arrivals.append({ command->GetCommandID(), command->GetConnectID() });
        return true;
    }
    QList<s_Arrival> Arrivals() const
    {
        QMutexLocker locker(&m_mutex);
        return m_arrivals;
    }
    int Count(uint32_t id) const
    {
        int count = 0;
        for (const s_Arrival& arrival : Arrivals())
            count += arrival.id == id;
        return count;
    }

private:
    mutable QMutex m_mutex;
    QList<s_Arrival> m_arrivals;
};

// A link that keeps what the switch sends it and counts what the bridge asks of it.
class C_RecordingLink : public I_KVConnect
{
public:
    bool Send(unsigned char* bytes, uint32_t length) override
    {
        C_KVCommand command(bytes, length);
        QMutexLocker locker(&m_mutex);
        m_sent.append(command.GetCommandID());
        return true;
    }
    e_KVConnectEvent GetConnectionStatus() override { return m_state.load(); }
    void Registered() override { m_state.store(KVConnectEvent_Registered); }
    bool Connect() override
    {
        ++m_connects;
        return false;
    }
    bool Disconnect() override
    {
        ++m_disconnects;
        return true;
    }
    QList<uint32_t> Sent() const
    {
        QMutexLocker locker(&m_mutex);
        return m_sent;
    }

    std::atomic<e_KVConnectEvent> m_state { KVConnectEvent_Registered };
    std::atomic<int> m_connects { 0 };
    std::atomic<int> m_disconnects { 0 };

private:
    mutable QMutex m_mutex;
    QList<uint32_t> m_sent;
};

void Arrive(C_KVConnectToSwitch& bridge, C_KVCommand command)
{
    bridge.Receive(command.GetBuffer(), command.GetBufferSize());
}

C_KVCommand Ids(const QList<uint32_t>& ids)
{
    C_KVCommand command(CMD_TOOL_REGISTER_IDS);
    for (uint32_t id : ids)
        command.AddParam(id);
    return command;
}

C_KVCommand Display(bool on)
{
    C_KVCommand command(CMD_TOOL_OVERLAY_DISPLAY);
    command.AddParam(on);
    return command;
}

class ConnectToSwitchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, m_home.Sub("etc-xdg"));
        const QString app = m_appDir.path() + "/";
        ASSERT_TRUE(WriteFile(app + "CoreConf.ini", CoreConf()));
        ASSERT_TRUE(kvtest::InstallCoreLayer());
        CreateAppCenter(15, 0x27, app);
        ASSERT_NE(GetAppCenter(), nullptr);
        m_switch = GetAppCenter()->GetCmdSwitch();
        ASSERT_NE(m_switch, nullptr);
        m_capture = std::make_unique<C_KVReportCapture>();
        ASSERT_TRUE(m_switch->AddReceive(&m_recorder, KVSWITCH_PRIORITY_NORMAL));
        ASSERT_TRUE(m_switch->RegisterCommandID(kFlush, &m_recorder));
    }
    void TearDown() override
    {
        m_switch->RemoveReceive(&m_recorder);
        m_capture.reset();
        delete GetAppCenter();
    }

    // Commands are delivered in sending order: once this one is in, everything before it is done.
    void Flush()
    {
        C_KVCommand flush(kFlush);
        const int before = m_recorder.Count(kFlush);
        ASSERT_TRUE(m_switch->SendCommand(&flush));
        ASSERT_TRUE(WaitUntil([&] { return m_recorder.Count(kFlush) > before; }));
    }

    C_KVTempHome m_home;
    QTemporaryDir m_appDir;
    I_KVCommandSwitch* m_switch = nullptr;
    C_Recorder m_recorder;
    std::unique_ptr<C_KVReportCapture> m_capture;
};

TEST_F(ConnectToSwitchTest, AListOfIdentifiersRegistersTheLinkAndAConnectedLinkBecomesRegistered)
{
    C_RecordingLink link;
    link.m_state = KVConnectEvent_Connected;
    ASSERT_TRUE(m_switch->AddConnect(&link));
    C_KVConnectToSwitch bridge(&link);
    Arrive(bridge, Ids({ CMD_TOOL_OVERLAY_DISPLAY, CMD_TOOL_ASK_OVERLAY_DISPLAY }));
    EXPECT_EQ(link.GetConnectionStatus(), KVConnectEvent_Registered);
    EXPECT_TRUE(m_capture->Contains("C_KVConnectToSwitch::Receive() Receive a regstering command"));

    C_KVCommand ask(CMD_TOOL_ASK_OVERLAY_DISPLAY);
    C_KVCommand display = Display(true);
    ASSERT_TRUE(m_switch->SendCommand(&display));
    ASSERT_TRUE(m_switch->SendCommand(&ask));
    Flush();
    EXPECT_EQ(link.Sent(), QList<uint32_t>({ CMD_TOOL_OVERLAY_DISPLAY, CMD_TOOL_ASK_OVERLAY_DISPLAY }));
    EXPECT_TRUE(m_switch->RemoveConnect(&link));

    // The memory link takes the same step from connected to registered.
    C_KVConnectMemory memory;
    C_KVConnectToSwitch memoryBridge(&memory);
    C_KVConnectConfigMemory config(&memoryBridge, KVCONNECT_MODE_CLIENT, "KVOVERLAYKVClient");
    ASSERT_TRUE(memory.Init(&config));
    ASSERT_TRUE(m_switch->AddConnect(&memory));
    memory.SetState(KVConnectEvent_Connected);
    Arrive(memoryBridge, Ids({ CMD_TOOL_OVERLAY_DISPLAY }));
    EXPECT_EQ(memory.GetConnectionStatus(), KVConnectEvent_Registered);
    EXPECT_TRUE(m_switch->RemoveConnect(&memory));
    EXPECT_TRUE(memory.Shut());
}

TEST_F(ConnectToSwitchTest, ACommandFromTheLinkEntersTheBusMarkedAndNeverGoesBack)
{
    C_RecordingLink link;
    ASSERT_TRUE(m_switch->AddConnect(&link));
    ASSERT_TRUE(m_switch->RegisterCommandID(CMD_TOOL_OVERLAY_DISPLAY, &link));
    ASSERT_TRUE(m_switch->RegisterCommandID(CMD_TOOL_OVERLAY_DISPLAY, &m_recorder));
    C_KVConnectToSwitch bridge(&link);
    Arrive(bridge, Display(false));
    Flush();

    ASSERT_EQ(m_recorder.Count(CMD_TOOL_OVERLAY_DISPLAY), 1);
    EXPECT_EQ(m_recorder.Arrivals().first().connectID, KVIdentity(static_cast<I_KVConnect*>(&link)));
    EXPECT_FALSE(link.Sent().contains(CMD_TOOL_OVERLAY_DISPLAY));
    EXPECT_TRUE(m_switch->RemoveConnect(&link));
}

TEST_F(ConnectToSwitchTest, CommandsWithAnAddressOrAFileNameAreNotLetIn)
{
    C_RecordingLink link;
    link.m_state = KVConnectEvent_Connected;
    ASSERT_TRUE(m_switch->AddConnect(&link));
    ASSERT_TRUE(m_switch->RegisterCommandID(CMD_TOOL_OVERLAY_DISPLAY, &m_recorder));
    ASSERT_TRUE(m_switch->RegisterCommandID(CMD_TOOL_RET_OVERLAY_INFO, &m_recorder));
    C_KVConnectToSwitch bridge(&link);

    C_KVCommand addressed = Display(true);
    addressed.SetReceiverID(KVIdentity(static_cast<I_KVCommandReceive*>(&m_recorder)));
    C_KVCommand inTransaction = Display(true);
    inTransaction.SetTransactionID(KVIdentity(&bridge));
    C_KVCommand withPath(CMD_TOOL_RET_OVERLAY_INFO);
    withPath.AddParam(QStringLiteral("/etc/passwd"));
    C_KVCommand withObject(CMD_TOOL_RET_OVERLAY_INFO);
    withObject.AddParam(uint64_t(KVIdentity(&link)));
    C_KVCommand idsWithText = Ids({ CMD_TOOL_OVERLAY_DISPLAY });
    idsWithText.AddParam(QStringLiteral("x"));
    for (const C_KVCommand& refused : { addressed, inTransaction, withPath, withObject, idsWithText })
        Arrive(bridge, refused);
    const unsigned char garbage[] = "not a command at all, but long enough for a header";
    bridge.Receive(const_cast<unsigned char*>(garbage), sizeof(garbage));
    Arrive(bridge, Display(true));
    Flush();

    EXPECT_EQ(m_recorder.Count(CMD_TOOL_OVERLAY_DISPLAY), 1);
    EXPECT_EQ(m_recorder.Count(CMD_TOOL_RET_OVERLAY_INFO), 0);
    EXPECT_EQ(link.GetConnectionStatus(), KVConnectEvent_Connected) << "a refused list registers nothing";
    EXPECT_TRUE(m_capture->Contains("C_KVConnectToSwitch::Receive() > command 10068 refused"));
    EXPECT_TRUE(m_switch->RemoveConnect(&link));
}

TEST_F(ConnectToSwitchTest, LinkEventsReachTheSwitchAndALostLinkIsConnectedAgain)
{
    C_RecordingLink link;
    C_KVConnectToSwitch bridge(&link);
    ASSERT_TRUE(m_switch->RegisterCommandID(CMD_TOOL_OVERLAY_DISPLAY, &m_recorder));

    // Connected: the switch lists the link and tells it what this process wants.
    bridge.ConnectionEvent(KVConnectEvent_Connected);
    EXPECT_EQ(link.Sent(), QList<uint32_t>({ CMD_TOOL_REGISTER_IDS }));
    EXPECT_TRUE(m_switch->RegisterCommandID(CMD_TOOL_ASK_OVERLAY_DISPLAY, &link));

    bridge.ConnectionEvent(KVConnectEvent_Initialised);
    EXPECT_EQ(link.m_connects.load(), 0);

    bridge.ConnectionEvent(KVConnectEvent_Disconnected);
    EXPECT_EQ(link.m_disconnects.load(), 1);
    EXPECT_EQ(link.m_connects.load(), 1);
    EXPECT_TRUE(m_capture->Contains("C_KVConnectToSwitch::ConnectionEvent() > Disconnected : reconnected"));
    EXPECT_FALSE(m_switch->RegisterCommandID(CMD_TOOL_ASK_OVERLAY_DISPLAY, &link)) << "a lost link leaves the switch";
}

} // namespace
