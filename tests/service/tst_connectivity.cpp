// The connectivity checker: status and type announced on the bus only on change, probes by ping
// against the stand-in or by sign-in after an HTTP error, the probe thread's waits, libcurl reports.
#include "core/I_KVDetectConnexionType.h"
#include "service/C_KVInternetCheckConnexion.h"
#include "service/C_KVInternetConnexionTypeThread.h"
#include "service/I_KVSignInProbe.h"
#include "service/KVServiceAccess.h"

#include "core/I_KVDetectConnexionType.h"
#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSwitch.h"
#include "foundation/C_IDDravonix.h"
#include "foundation/KVCommandID.h"
#include "tests/support/KVCannedHttpServer.h"
#include "tests/support/KVCommandRecorder.h"
#include "tests/support/KVStandinLauncher.h"
#include "tests/support/KVTestCentre.h"
#include "tests/support/KVTestLayers.h"
#include "tests/support/KVWaitUntil.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>

namespace {
class C_CountingSignIn : public I_KVSignInProbe
{
public:
    e_KVNetResult SignInAgain() override
    {
        ++calls;
        return result;
    }
    std::atomic<int> calls { 0 };
    e_KVNetResult result = KVNET_OK;
};

class C_FixedType : public I_KVDetectConnexionType
{
public:
    e_KVConnexionType GetConnexionType() override { return KVCONNEXION_WLAN; }
};

QVector<uint64_t> Values(const C_KVCommandRecorder& recorder, uint32_t id)
{
    QVector<uint64_t> values;
    for (const auto& command : recorder.Received(id))
        values << command.numbers.value(0);
    return values;
}

// A sign-in held inside the probe until released, then answering as told.
class C_HeldSignIn : public I_KVSignInProbe
{
public:
    e_KVNetResult SignInAgain() override
    {
        entered = true;
        QDeadlineTimer deadline(30000);
        while (!released && !deadline.hasExpired())
            QThread::msleep(2);
        return result;
    }
    std::atomic<bool> entered { false };
    std::atomic<bool> released { false };
    e_KVNetResult result = KVNET_OK;
};

// Holds the type thread inside its check until the checker's destructor tells that thread to stop,
// then lets the held sign-in end: its result then arrives while the checker is being destroyed.
class C_ReleaseAtStop : public I_KVDetectConnexionType
{
public:
    C_ReleaseAtStop(C_HeldSignIn& held, std::atomic<bool>& entered)
        : m_held(held)
        , m_entered(entered)
    {
    }
    e_KVConnexionType GetConnexionType() override
    {
        if (auto* thread = dynamic_cast<C_KVInternetConnexionTypeThread*>(QThread::currentThread())) {
            m_entered = true;
            QDeadlineTimer deadline(30000);
            while (!thread->m_stop && !deadline.hasExpired())
                QThread::msleep(2);
            m_held.released = true;
        }
        return KVCONNEXION_WIRED;
    }

private:
    C_HeldSignIn& m_held;
    std::atomic<bool>& m_entered;
};

int ThreadsOfThisProcess()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

bool WaitStatus(const C_KVInternetCheckConnexion& checker, e_KVInternetConnexionCheckStatus status, int ms)
{
    QDeadlineTimer deadline(ms);
    while (checker.GetCurrentStatus() != status && !deadline.hasExpired())
        QThread::msleep(5);
    return checker.GetCurrentStatus() == status;
}
} // namespace

class ConnectivityTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(kvtest::InstallCoreLayer());
        SetDravonixID(15, 0);
        s_standin = new C_KVStandinLauncher;
        ASSERT_TRUE(s_standin->Start()) << s_standin->Output().toStdString();
    }
    static void TearDownTestSuite() { delete s_standin; }
    void SetUp() override
    {
        ASSERT_TRUE(s_standin->ClearFaults());
        C_KVInternetCheckConnexion::m_probeSecondMs = 2;
        m_switch.AddReceive(&m_recorder, KVSWITCH_PRIORITY_NORMAL);
        m_switch.RegisterCommandID(CMD_TOOL_NETWORK_STATUS, &m_recorder);
        m_switch.RegisterCommandID(CMD_TOOL_NETWORK_TYPE, &m_recorder);
        SetServiceCommandSwitch(&m_switch);
        SetServiceUrls(&m_urls);
        m_checker = std::make_unique<C_KVInternetCheckConnexion>();
        m_checker->SetSignInProbe(&m_signIn);
        SetInternetCheckConnexion(m_checker.get());
    }
    void TearDown() override
    {
        SetInternetCheckConnexion(nullptr);
        m_checker.reset();
        SetServiceUrls(nullptr);
        SetServiceCommandSwitch(nullptr);
        C_KVInternetCheckConnexion::m_probeSecondMs = 1000;
    }
    // Delivery is asynchronous: a marker status command proves everything before it has arrived.
    void Settle()
    {
        C_KVCommand marker(CMD_TOOL_NETWORK_TYPE);
        marker.AddParam(static_cast<uint16_t>(99));
        m_switch.SendCommand(&marker);
        QDeadlineTimer deadline(5000);
        while (!Values(m_recorder, CMD_TOOL_NETWORK_TYPE).contains(99) && !deadline.hasExpired())
            QThread::msleep(2);
    }

    static C_KVStandinLauncher* s_standin;
    C_KVTestCentre m_centre;
    // Before the bus: its delivery thread has ended by the time a recorder goes.
    C_KVCommandRecorder m_recorder;
    C_KVCommandSwitch m_switch;
    C_KVServerUrls m_urls { s_standin->BaseUrl() };
    C_CountingSignIn m_signIn;
    std::unique_ptr<C_KVInternetCheckConnexion> m_checker;
};
C_KVStandinLauncher* ConnectivityTest::s_standin = nullptr;

TEST_F(ConnectivityTest, UnchangedStatusIsNotAnnounced)
{
    m_checker->SetStatus(KVCHECK_CONNECTED);
    Settle();
    EXPECT_TRUE(Values(m_recorder, CMD_TOOL_NETWORK_STATUS).isEmpty());
    EXPECT_EQ(m_checker->GetCurrentStatus(), KVCHECK_CONNECTED);
}

TEST_F(ConnectivityTest, HttpErrorProbesBySignInThenByPingUntilConnected)
{
    // The probe thread, started at status 3, waits 600 of its seconds between probes.
    QElapsedTimer timer;
    timer.start();
    m_checker->SetStatus(KVCHECK_HTTP_ERROR);
    ASSERT_TRUE(WaitStatus(*m_checker, KVCHECK_CONNECTED, 10000));
    EXPECT_GE(timer.elapsed(), 600 * 2 - 50);
    EXPECT_EQ(m_signIn.calls.load(), 1);
    Settle();
    // A successful sign-in gives no reply text, so it counts as no answer; the next ping connects.
    EXPECT_EQ(Values(m_recorder, CMD_TOOL_NETWORK_STATUS), (QVector<uint64_t> { 3, 0, 1 }));
    EXPECT_FALSE(s_standin->LastRequest(QStringLiteral("ping")).isEmpty());
}

TEST_F(ConnectivityTest, PingRepliesDecideTheStatus)
{
    const struct {
        QMap<QString, QString> fault;
        e_KVInternetConnexionCheckStatus status;
    } cases[] = {
        { { { "status", "200" }, { "body", "1\r\n" } }, KVCHECK_CONNECTED },
        { { { "status", "200" }, { "body", "0" } }, KVCHECK_NO_ANSWER },
        { { { "status", "503" } }, KVCHECK_HTTP_ERROR },
        { { { "status", "200" }, { "body", " 1" } }, KVCHECK_NO_ANSWER },
    };
    for (const auto& c : cases) {
        C_KVInternetCheckConnexion checker;
        SetInternetCheckConnexion(&checker);
        QMap<QString, QString> fault = c.fault;
        fault.insert(QStringLiteral("count"), QStringLiteral("1"));
        ASSERT_TRUE(s_standin->SetFault(QStringLiteral("ping"), fault));
        EXPECT_EQ(checker.CheckInternetConnexion(), c.status) << c.fault.value("body").toStdString();
        SetInternetCheckConnexion(m_checker.get());
    }
}

TEST_F(ConnectivityTest, NoAnswerKeepsProbingUntilThePingAnswers)
{
    ASSERT_TRUE(s_standin->SetFault(QStringLiteral("ping"), { { "status", "200" }, { "body", "0" } }));
    EXPECT_EQ(m_checker->CheckInternetConnexion(), KVCHECK_NO_ANSWER);
    QThread::msleep(100);
    EXPECT_EQ(m_checker->GetCurrentStatus(), KVCHECK_NO_ANSWER);
    ASSERT_TRUE(s_standin->ClearFaults());
    EXPECT_TRUE(WaitStatus(*m_checker, KVCHECK_CONNECTED, 5000));
    EXPECT_EQ(m_signIn.calls.load(), 0);
}

TEST_F(ConnectivityTest, ObsoleteVersionStopsProbing)
{
    C_KVCannedHttpServer refusing("HTTP/1.1 503 Obsolete Version\r\nContent-Length: 0\r\n\r\n");
    C_KVServerUrls urls(QStringLiteral("http://127.0.0.1:%1/").arg(refusing.Port()));
    SetServiceUrls(&urls);
    EXPECT_EQ(m_checker->CheckInternetConnexion(), KVCHECK_OBSOLETE_VERSION);
    const int connections = refusing.Connections();
    QThread::msleep(100);
    EXPECT_EQ(refusing.Connections(), connections);
    SetServiceUrls(&m_urls);
}

TEST_F(ConnectivityTest, CurlErrorsProbeOnlyForNamedCodesAndNeverWithinAProbe)
{
    for (int code : { 4, 70, 0 }) {
        m_checker->CurlErrorCallback(code);
        EXPECT_TRUE(s_standin->LastRequest(QStringLiteral("ping")).isEmpty()) << code;
    }
    m_checker->CurlErrorCallback(7);
    EXPECT_FALSE(s_standin->LastRequest(QStringLiteral("ping")).isEmpty());
    EXPECT_EQ(m_checker->GetCurrentStatus(), KVCHECK_CONNECTED);

    // A probe whose own ping fails reports no answer without probing again inside itself.
    C_KVServerUrls closed(QStringLiteral("http://127.0.0.1:%1/").arg([] {
        C_KVCannedHttpServer gone("");
        return gone.Port();
    }()));
    SetServiceUrls(&closed);
    EXPECT_EQ(m_checker->CheckInternetConnexion(), KVCHECK_NO_ANSWER);
    SetServiceUrls(&m_urls);
}

TEST_F(ConnectivityTest, ConnectionTypeFromTheOptionOrTheDetectorAnnouncedOnChange)
{
    m_centre.SetDebugOption(QStringLiteral("ConnexionType"), QStringLiteral("3"));
    EXPECT_EQ(m_checker->CheckConnexionType(), KVCONNEXION_MOBILE_3G);
    EXPECT_EQ(m_checker->CheckConnexionType(), KVCONNEXION_MOBILE_3G);
    m_centre.SetDebugOption(QStringLiteral("ConnexionType"), QStringLiteral("7"));
    EXPECT_EQ(m_checker->CheckConnexionType(), KVCONNEXION_MOBILE_3G);
    m_centre.SetDebugOption(QStringLiteral("ConnexionType"), QString());
    EXPECT_EQ(m_checker->CheckConnexionType(), KVCONNEXION_WIRED);
    m_checker->SetDTC(new C_FixedType);
    EXPECT_EQ(m_checker->CheckConnexionType(), KVCONNEXION_WLAN);
    Settle();
    EXPECT_EQ(Values(m_recorder, CMD_TOOL_NETWORK_TYPE), (QVector<uint64_t> { 3, 0, 1, 99 }));
}

TEST_F(ConnectivityTest, TheTypeThreadStartsOnTheFirstAskAndRefreshes)
{
    C_KVInternetCheckConnexion::m_pauseBetweenCheckType = 100;
    m_centre.SetDebugOption(QStringLiteral("ConnexionType"), QStringLiteral("2"));
    m_checker->GetCurrentType();
    QDeadlineTimer deadline(5000);
    while (m_checker->GetCurrentType() != KVCONNEXION_MOBILE_2G && !deadline.hasExpired())
        QThread::msleep(5);
    EXPECT_EQ(m_checker->GetCurrentType(), KVCONNEXION_MOBILE_2G);
    m_centre.SetDebugOption(QStringLiteral("ConnexionType"), QStringLiteral("4"));
    deadline.setRemainingTime(5000);
    while (m_checker->GetCurrentType() != KVCONNEXION_MOBILE_ROAMING && !deadline.hasExpired())
        QThread::msleep(5);
    EXPECT_EQ(m_checker->GetCurrentType(), KVCONNEXION_MOBILE_ROAMING);
    C_KVInternetCheckConnexion::m_pauseBetweenCheckType = 15000;
}

TEST_F(ConnectivityTest, AProbeResultFromBeforeANewerStatusIsDropped)
{
    C_HeldSignIn held;
    held.result = KVNET_HTTP_ERROR;
    m_checker->SetSignInProbe(&held);
    const int threads = ThreadsOfThisProcess();
    m_checker->SetStatus(KVCHECK_HTTP_ERROR);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return held.entered.load(); }));
    // The service is reached meanwhile: the probe's older finding must not bring the error back.
    m_checker->SetStatus(KVCHECK_CONNECTED);
    held.released = true;
    EXPECT_TRUE(kvtest::WaitUntil([&] { return ThreadsOfThisProcess() <= threads; }))
        << "the probe thread ends once connected";
    EXPECT_EQ(m_checker->GetCurrentStatus(), KVCHECK_CONNECTED);
    Settle();
    EXPECT_EQ(Values(m_recorder, CMD_TOOL_NETWORK_STATUS), (QVector<uint64_t> { 3, 1 }));
    m_checker.reset();
}

TEST_F(ConnectivityTest, AProbeEndingWhileTheCheckerIsDestroyedStartsNoThread)
{
    C_HeldSignIn held;
    std::atomic<bool> typeEntered { false };
    // The checker in memory of the test's own, emptied once it is destroyed: a thread still using it
    // finds no object there and fails at once.
    alignas(C_KVInternetCheckConnexion) unsigned char memory[sizeof(C_KVInternetCheckConnexion)];
    auto* checker = new (memory) C_KVInternetCheckConnexion;
    checker->SetSignInProbe(&held);
    checker->SetDTC(new C_ReleaseAtStop(held, typeEntered));
    const int threads = ThreadsOfThisProcess();
    checker->GetCurrentType();
    // A sign-in probe under way when the service is reached again and the checker goes: its answer
    // comes while the destructor waits for the threads.
    checker->SetStatus(KVCHECK_HTTP_ERROR);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return held.entered.load() && typeEntered.load(); }));
    checker->SetStatus(KVCHECK_CONNECTED);
    checker->~C_KVInternetCheckConnexion();
    std::memset(memory, 0, sizeof memory);
    EXPECT_TRUE(held.released.load());
    EXPECT_TRUE(kvtest::WaitUntil([&] { return ThreadsOfThisProcess() <= threads; }))
        << "no probe thread outlives its checker";
}

TEST_F(ConnectivityTest, AProbeThreadRestartedWhileStillFinishingTakesTheWaitOfTheNewStatus)
{
    // One probe-second long enough that the 600 of an HTTP error would far outlast the test's wait.
    C_KVInternetCheckConnexion::m_probeSecondMs = 50;
    C_HeldSignIn held;
    held.result = KVNET_HTTP_ERROR;
    m_checker->SetSignInProbe(&held);
    m_checker->SetStatus(KVCHECK_HTTP_ERROR);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return held.entered.load(); }));
    // Told to stop while its sign-in is under way, then needed again for another status.
    m_checker->SetStatus(KVCHECK_CONNECTED);
    m_checker->SetStatus(KVCHECK_NO_ANSWER);
    held.released = true;
    // The ping of the new status, at once, finds the service.
    EXPECT_TRUE(WaitStatus(*m_checker, KVCHECK_CONNECTED, 15000));
    m_checker.reset();
}
