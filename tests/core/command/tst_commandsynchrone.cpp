/*
 * Checks how C_KVCommandSynchrone sends a request through the bus's switch, blocks its caller and
 * hands back the matching reply. The fixture's vault receiver echoes a request's text, late or not
 * at all as a test sets it, so the tests reach an answer, a timeout, a failed delivery and a
 * cancel. Replies are matched by the waiter's Identity(), which an answer carries as both receiver
 * and transaction. A reply handed back belongs to the caller, so the tests delete it or wrap it in
 * a unique_ptr. The last test stands apart and looks at the mail canceler's static flag.
 */
#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSynchrone.h"
#include "core/command/C_KVDataMailCanceler.h"
#include "foundation/KVCommandID.h"
#include "tests/support/KVCommandRecorder.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVTestBus.h"
#include "tests/support/KVTestVaultReceiver.h"
#include "tests/support/KVWaitUntil.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

constexpr uint32_t kAsk = CMD_TOOL_ASK_VAULT_INFO;
constexpr uint32_t kRet = CMD_TOOL_RET_VAULT_INFO;

using kvtest::WaitUntil;

class CommandSynchrone : public ::testing::Test
{
protected:
    C_KVReportCapture m_log;
    C_KVTestBus m_bus;
    // Declared after m_bus because its initialiser calls m_bus.Switch(); members are destroyed in
    // reverse, so the receiver goes before the bus.
    C_KVTestVaultReceiver m_vault { m_bus.Switch() };

    // Serves just this one pair, and AnUndeliveredRequestEndsTheWait relies on
    // CMD_TOOL_ASK_VAULT_COPY finding no receiver.
    void SetUp() override { m_vault.Serve(kAsk, kRet); }
};

TEST_F(CommandSynchrone, ReturnsTheReplyAddressedToTheWaiter)
{
    m_vault.SetDelay(35);
    C_KVCommandSynchrone waiter;
    C_KVCommand request(kAsk);
    request.AddParam(QStringLiteral("hello"));
    I_KVCommand* reply = nullptr;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waiter.Send(&request, kRet, reply, 10000));
    // Takes ownership before the checks, since a failing ASSERT returns from the test and would
    // otherwise leak the reply.
    const std::unique_ptr<I_KVCommand> owned(reply);
    // At least 35 ms shows that Send blocked for the vault's delay; staying below 5000 shows that
    // the reply woke it well before the 10000 ms limit.
    EXPECT_GE(clock.elapsed(), 35);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(reply->GetCommandID(), kRet);
    EXPECT_EQ(reply->GetReceiverID(), waiter.Identity());
    EXPECT_EQ(reply->GetTransactionID(), waiter.Identity());
    QString echoed;
    ASSERT_TRUE(reply->GetParam(1, &echoed));
    EXPECT_EQ(echoed, QStringLiteral("hello"));
    // The caller's request now names the waiter.
    EXPECT_EQ(request.GetReceiverID(), waiter.Identity());
}

TEST_F(CommandSynchrone, APostedRequestTakesOnlyTheReplyItAccepts)
{
    // Holds the real reply back so that the stale one, sent right after Post, reaches the waiter
    // first.
    m_vault.SetDelay(50);
    C_KVCommandSynchrone waiter;
    // Refuses a reply whose parameter 1 reads "stale" and accepts one without such a text. It is
    // set before Post so that no reply can arrive unfiltered.
    waiter.SetAccept([](const I_KVCommand& reply) {
        QString text;
        return !reply.GetParam(1, &text) || text != QStringLiteral("stale");
    });
    C_KVCommand request(kAsk);
    request.AddParam(QStringLiteral("fresh"));
    ASSERT_TRUE(waiter.Post(&request, kRet));
    // The late reply to an earlier waiter that lived at the same address.
    C_KVCommand stale(kRet);
    // With the same identifier and the same receiver as the real reply, this one can be told apart
    // by the accept function alone.
    stale.SetReceiverID(waiter.Identity());
    stale.AddParam(static_cast<uint16_t>(0));
    stale.AddParam(QStringLiteral("stale"));
    m_bus.Switch()->SendCommand(&stale);
    I_KVCommand* reply = nullptr;
    ASSERT_TRUE(waiter.Await(reply, 10000));
    const std::unique_ptr<I_KVCommand> owned(reply);
    QString echoed;
    ASSERT_TRUE(reply->GetParam(1, &echoed));
    EXPECT_EQ(echoed, QStringLiteral("fresh"));
}

TEST_F(CommandSynchrone, TimesOutAndLogs)
{
    m_vault.SetSilent(true);
    struct s_Case {
        unsigned long long timeout;
        qint64 atLeast;
    };
    // A timeout of 0 gives up and logs like any other; waiting without limit takes kNoTimeout. The
    // 60 ms case must not return early.
    for (const s_Case& test : { s_Case { 0, 0 }, s_Case { 60, 60 } }) {
        // Without this, the line logged by the first case would satisfy the check in the second.
        m_log.Clear();
        C_KVCommandSynchrone waiter;
        C_KVCommand request(kAsk);
        I_KVCommand* reply = nullptr;
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(waiter.Send(&request, kRet, reply, test.timeout));
        EXPECT_GE(clock.elapsed(), test.atLeast);
        EXPECT_EQ(reply, nullptr);
        EXPECT_TRUE(m_log.Contains(
            QStringLiteral("   -Error-C_KVCommandSynchrone::Send() timeout for cmdID ") + QString::number(kAsk)));
    }
}

TEST_F(CommandSynchrone, AnUndeliveredRequestEndsTheWait)
{
    C_KVCommandSynchrone waiter;
    C_KVCommand request(CMD_TOOL_ASK_VAULT_COPY);
    I_KVCommand* reply = nullptr;
    QElapsedTimer clock;
    clock.start();
    // With no time limit, nothing but the failed delivery can end this wait, and the log must
    // blame the delivery rather than a timeout.
    EXPECT_FALSE(waiter.Send(&request, CMD_TOOL_RET_VAULT_COPY, reply, C_KVCommandSynchrone::kNoTimeout));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(reply, nullptr);
    EXPECT_TRUE(m_log.Contains(QString::number(CMD_TOOL_ASK_VAULT_COPY)));
    EXPECT_TRUE(m_log.Contains(QStringLiteral("could not deliver")));
    EXPECT_FALSE(m_log.Contains(QStringLiteral("timeout")));
}

TEST_F(CommandSynchrone, ACancelOfItsTransactionEndsTheWait)
{
    m_vault.SetSilent(true);
    C_KVCommandSynchrone waiter;
    const uint64_t transaction = waiter.Identity();
    std::atomic<qint64> cancelledAt { -1 };
    QElapsedTimer clock;
    clock.start();
    std::thread canceller([&] {
        // Waits until the vault has counted the request, so the cancel cannot overtake it and meet
        // a waiter that has sent nothing yet.
        ASSERT_TRUE(WaitUntil([&] { return m_vault.Received() == 1; }));
        C_KVCommand cancel(CMD_TOOL_CANCEL_TRANSACTION);
        cancel.SetTransactionID(transaction);
        cancelledAt = clock.elapsed();
        m_bus.Switch()->SendCommand(&cancel);
    });
    C_KVCommand request(kAsk);
    I_KVCommand* reply = nullptr;
    const bool answered = waiter.Send(&request, kRet, reply, C_KVCommandSynchrone::kNoTimeout);
    canceller.join();
    const std::unique_ptr<I_KVCommand> owned(reply);
    // A cancel is not an answer, so Send returns false, yet it hands the cancel command back in
    // reply. That tells a caller a cancel from a timeout, which leaves reply null.
    EXPECT_FALSE(answered);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->GetCommandID(), static_cast<uint32_t>(CMD_TOOL_CANCEL_TRANSACTION));
    EXPECT_EQ(reply->GetNbParam(), 0u);
    EXPECT_LT(clock.elapsed() - cancelledAt, 1000);
    // Cancels are the callers' to log.
    EXPECT_FALSE(m_log.Contains(QStringLiteral("C_KVCommandSynchrone")));
}

TEST_F(CommandSynchrone, TwoWaitersEachGetTheirOwnReply)
{
    m_vault.SetDelay(20);
    std::atomic<int> matched { 0 };
    // Both threads use the same request and reply identifiers, so only the waiter's identity and
    // the echoed tag show whether the replies were swapped.
    auto ask = [&](const QString& tag) {
        C_KVCommandSynchrone waiter;
        C_KVCommand request(kAsk);
        request.AddParam(tag);
        I_KVCommand* reply = nullptr;
        if (!waiter.Send(&request, kRet, reply, 10000))
            return;
        const std::unique_ptr<I_KVCommand> owned(reply);
        QString echoed;
        if (reply->GetReceiverID() == waiter.Identity() && reply->GetParam(1, &echoed) && echoed == tag)
            ++matched;
    };
    std::thread first(ask, QStringLiteral("first"));
    std::thread second(ask, QStringLiteral("second"));
    first.join();
    second.join();
    EXPECT_EQ(matched, 2);
}

TEST_F(CommandSynchrone, OnlySendForAllLetsOthersSeeTheReply)
{
    C_KVCommandRecorder bystander(m_bus.Switch(), { kRet });
    {
        C_KVCommandSynchrone waiter;
        C_KVCommand request(kAsk);
        I_KVCommand* reply = nullptr;
        ASSERT_TRUE(waiter.Send(&request, kRet, reply, 10000));
        delete reply;
    }
    {
        C_KVCommandSynchrone waiter;
        C_KVCommand request(kAsk);
        I_KVCommand* reply = nullptr;
        ASSERT_TRUE(waiter.SendForAll(&request, kRet, reply, 10000));
        delete reply;
    }
    // The single reply seen comes from SendForAll; the one fetched by plain Send was kept from the
    // bystander.
    EXPECT_TRUE(WaitUntil([&] { return bystander.Count() == 1; }));
    // A marker behind the replies shows nothing else is still on its way.
    C_KVCommand marker(kRet);
    m_bus.Switch()->SendCommand(&marker);
    EXPECT_TRUE(WaitUntil([&] { return bystander.Count() == 2; }));
}

TEST_F(CommandSynchrone, RefusesWithoutARequestOrASwitch)
{
    C_KVCommandSynchrone waiter;
    I_KVCommand* reply = nullptr;
    EXPECT_FALSE(waiter.Send(nullptr, kRet, reply, 10));
    // The centre is shared state, so it is saved here and put back once the refusal without a
    // switch has been tried.
    I_KVCentreAccess* centre = GetCentreAccess();
    SetCentreAccess(nullptr);
    C_KVCommand request(kAsk);
    EXPECT_FALSE(waiter.Send(&request, kRet, reply, 10));
    SetCentreAccess(centre);
    EXPECT_EQ(reply, nullptr);
    EXPECT_EQ(m_vault.Received(), 0);
}

TEST_F(CommandSynchrone, IgnoresCommandsForOthers)
{
    C_KVCommandSynchrone waiter;
    C_KVCommand other(kRet);
    other.SetReceiverID(waiter.Identity() + 8);
    // True leaves a command to others; false ends its way here, as for null and for the waiter's
    // own reply.
    EXPECT_TRUE(waiter.ReceiveCommand(&other));
    EXPECT_FALSE(waiter.ReceiveCommand(nullptr));
    C_KVCommand mine(kRet);
    mine.SetReceiverID(waiter.Identity());
    EXPECT_FALSE(waiter.ReceiveCommand(&mine));
}

TEST(MailCanceler, ACancelStaysVisibleForItsWindow)
{
    C_KVDataMailCanceler::SetCancel(false);
    C_KVDataMailCanceler::SetCancel(true);
    EXPECT_TRUE(C_KVDataMailCanceler::IsCancel());
    C_KVDataMailCanceler::SetCancel(false);
    // Clearing the flag does not close the open window.
    EXPECT_TRUE(C_KVDataMailCanceler::IsCancel());
    // Asking a second time shows that reading the flag does not use up the window.
    EXPECT_TRUE(C_KVDataMailCanceler::IsCancel());
}

} // namespace
