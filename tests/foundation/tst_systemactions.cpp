/*
 * Checks how shut-down and restart requests reach the power control, and how its answer comes back
 * as a code, a boolean or a report line. Without a fake in place a request is only logged. While a
 * C_FakePower lives it is the registered control, notes each action and gives one fixed answer.
 */
#include "foundation/KVSystemActions.h"
#include "platform/I_KVSystemPower.h"
#include "tests/support/KVReportCapture.h"

#include <QList>
#include <gtest/gtest.h>

namespace {
// Stands in for the system so that no test can reach the real power control.
class C_FakePower : public I_KVSystemPower
{
public:
    explicit C_FakePower(e_Result result)
        : m_result(result)
    {
        SetSystemPower(this);
    }
    // Clears the registration whoever holds it, so only one fake should live at a time.
    ~C_FakePower() override { SetSystemPower(nullptr); }
    e_Result Request(e_Action action) override
    {
        m_asked.append(action);
        return m_result;
    }
    e_Result m_result;
    QList<e_Action> m_asked;
};
} // namespace

TEST(SystemActions, WithRealActionsOffTheRequestIsOnlyLogged)
{
    C_KVReportCapture capture;
    EXPECT_FALSE(ShutDown(true));
    EXPECT_TRUE(capture.Contains("would shut down the computer"));
    EXPECT_EQ(SendAppleEventToSystemProcess(KV_EVENT_RESTART), KV_EVENT_NOT_ARMED);
    EXPECT_TRUE(capture.Contains("would restart the computer"));
}

TEST(SystemActions, EventsMapToActions)
{
    C_FakePower power(I_KVSystemPower::REQUEST_SENT);
    EXPECT_EQ(SendAppleEventToSystemProcess(KV_EVENT_RESTART), 0);
    EXPECT_EQ(SendAppleEventToSystemProcess(KV_EVENT_SHUT_DOWN), 0);
    EXPECT_EQ(SendAppleEventToSystemProcess(0x736c6570), KV_EVENT_NOT_HANDLED); // 'slep'
    // Two entries for three events: the unknown one was turned down before it reached the power
    // control.
    EXPECT_EQ(power.m_asked,
        QList<I_KVSystemPower::e_Action>({ I_KVSystemPower::ACTION_RESTART, I_KVSystemPower::ACTION_SHUT_DOWN }));
}

TEST(SystemActions, ARefusedRequestIsAnErrorAndShutDownGivesFalse)
{
    C_FakePower power(I_KVSystemPower::REQUEST_FAILED);
    C_KVReportCapture capture;
    EXPECT_FALSE(ShutDown(false));
    ASSERT_EQ(capture.Lines().size(), 1);
    EXPECT_EQ(capture.Lines().first().level, KVREPORT_ERROR);
    EXPECT_TRUE(capture.Lines().first().text.startsWith(KVREPORT_ERROR_PREFIX));
    EXPECT_EQ(SendAppleEventToSystemProcess(KV_EVENT_SHUT_DOWN), KV_EVENT_FAILED);
}

TEST(SystemActionsDeathTest, ASentShutDownEndsTheProcessWithStatusZero)
{
    // The child runs the test program anew instead of continuing from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Status 3 is reached only if ShutDown returns, so status 0 proves that it ended the process
    // itself.
    EXPECT_EXIT(
        {
            C_FakePower power(I_KVSystemPower::REQUEST_SENT);
            ShutDown(false);
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}
