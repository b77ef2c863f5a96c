// What a worker makes for a blocking asker is freed exactly once, whoever comes last: the asker that
// got it, the worker that finds the asker gone, or the asker that gives up after the worker was done.
#include "data/KVResultHandover.h"

#include <gtest/gtest.h>

namespace {

TEST(ResultHandover, WhoeverComesLastFreesTheResultOnce)
{
    enum e_Order { kReplied, kGaveUpBefore, kGaveUpAfter, kNeverAsked };
    const struct {
        const char* name;
        e_Order order;
        bool sent;
        int freed;
    } cases[] = {
        { "the asker takes it", kReplied, true, 0 },
        { "the asker left before the worker was done", kGaveUpBefore, false, 1 },
        { "the asker left after the worker was done", kGaveUpAfter, true, 1 },
        { "a token nobody opened", kNeverAsked, true, 0 },
    };
    for (const auto& c : cases) {
        int freed = 0;
        const auto dispose = [&freed] { ++freed; };
        const uint64_t token = c.order == kNeverAsked ? 12345 : KVResultHandover::Open();
        if (c.order == kGaveUpBefore)
            KVResultHandover::Abandon(token);
        const bool sent = KVResultHandover::Deliver(token, dispose);
        if (c.order == kReplied)
            KVResultHandover::Close(token);
        if (c.order == kGaveUpAfter)
            KVResultHandover::Abandon(token);
        EXPECT_EQ(sent, c.sent) << c.name;
        EXPECT_EQ(freed, c.freed) << c.name;
        // Nothing is left behind: a second word on the same token changes nothing.
        KVResultHandover::Abandon(token);
        EXPECT_EQ(freed, c.freed) << c.name;
    }
}

TEST(ResultHandover, AnAskersOwnKeyIsItsToken)
{
    int freed = 0;
    const uint64_t key = 0x7000;
    EXPECT_EQ(KVResultHandover::Open(key), key);
    KVResultHandover::Abandon(key);
    EXPECT_FALSE(KVResultHandover::Deliver(key, [&freed] { ++freed; }));
    EXPECT_EQ(freed, 1);
}

} // namespace
