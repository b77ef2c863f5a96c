// The change-notification filter: what it drops, how it pairs a removal and an addition of one file
// name into a move, and how its consumer waits.
#include "data/C_KVNotifier.h"
#include "data/s_KVNotification.h"

#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include <future>
#include <memory>

namespace {

using Notice = std::unique_ptr<s_KVNotification>;

s_KVNotification* Make(int32_t kind, const QString& path, const QString& second = QString())
{
    auto* notice = new s_KVNotification;
    notice->kind = kind;
    notice->path = path;
    notice->secondPath = second;
    return notice;
}

class NotificationFilter : public ::testing::Test
{
protected:
    // Notices queued before the filter's thread starts are all there when it first looks for a partner.
    void Start() { m_filter.start(); }

    // The next notice, or null when none comes within the time-out.
    Notice Next(int timeoutMs = 20000)
    {
        auto future = std::async(std::launch::async, [this] { return m_filter.GetNotification(); });
        if (future.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready) {
            // Unblocks the waiter so that the future can end.
            m_filter.Stop();
        }
        return Notice(future.get());
    }

    C_KVNotifier m_filter;
};

TEST_F(NotificationFilter, ARemovalAndAnAdditionOfOneFileNameBecomeAMove)
{
    m_filter.AddNotification(Make(s_KVNotification::KIND_REMOVED, "/Users/a/x.doc"));
    m_filter.AddNotification(Make(s_KVNotification::KIND_ADDED, "/Users/a/Sub/x.doc"));
    m_filter.AddNotification(Make(s_KVNotification::KIND_ADDED, "/Users/a/New/y.doc"));
    m_filter.AddNotification(Make(s_KVNotification::KIND_REMOVED, "/Users/a/y.doc"));
    Start();
    Notice moved = Next();
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->kind, s_KVNotification::KIND_MOVED);
    EXPECT_EQ(moved->path, "/Users/a/x.doc");
    EXPECT_EQ(moved->secondPath, "/Users/a/Sub/x.doc");

    // A removal that came after the addition pairs the same way.
    moved = Next();
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->kind, s_KVNotification::KIND_MOVED);
    EXPECT_EQ(moved->path, "/Users/a/y.doc");
    EXPECT_EQ(moved->secondPath, "/Users/a/New/y.doc");
}

TEST_F(NotificationFilter, NoticesWithoutAPartnerComeOutAsTheyAre)
{
    Start();
    // The removal has come out on its own before the addition arrives.
    m_filter.AddNotification(Make(s_KVNotification::KIND_REMOVED, "/Users/a/x.doc"));
    Notice removed = Next();
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->kind, s_KVNotification::KIND_REMOVED);
    m_filter.AddNotification(Make(s_KVNotification::KIND_ADDED, "/Users/a/Sub/x.doc"));
    Notice added = Next();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->kind, s_KVNotification::KIND_ADDED);
    EXPECT_TRUE(added->secondPath.isEmpty());

    // File names compare with case.
    m_filter.AddNotification(Make(s_KVNotification::KIND_REMOVED, "/a/x"));
    m_filter.AddNotification(Make(s_KVNotification::KIND_ADDED, "/b/X"));
    Notice first = Next();
    Notice second = Next();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->kind, s_KVNotification::KIND_REMOVED);
    EXPECT_EQ(second->kind, s_KVNotification::KIND_ADDED);
}

TEST_F(NotificationFilter, OneAdditionPairsWithTheFirstOfTwoRemovals)
{
    m_filter.AddNotification(Make(s_KVNotification::KIND_REMOVED, "/Users/a/one/f.txt"));
    m_filter.AddNotification(Make(s_KVNotification::KIND_REMOVED, "/Users/a/two/f.txt"));
    m_filter.AddNotification(Make(s_KVNotification::KIND_ADDED, "/Users/a/three/f.txt"));
    Start();
    Notice moved = Next();
    Notice alone = Next();
    ASSERT_NE(moved, nullptr);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(moved->kind, s_KVNotification::KIND_MOVED);
    EXPECT_EQ(moved->path, "/Users/a/one/f.txt");
    EXPECT_EQ(moved->secondPath, "/Users/a/three/f.txt");
    EXPECT_EQ(alone->kind, s_KVNotification::KIND_REMOVED);
    EXPECT_EQ(alone->path, "/Users/a/two/f.txt");
}

TEST_F(NotificationFilter, RenamesAndModificationsDoNotWaitForThePairing)
{
    m_filter.AddNotification(Make(s_KVNotification::KIND_REMOVED, "/Users/a/gone.txt"));
    m_filter.AddNotification(Make(s_KVNotification::KIND_MODIFIED, "/Users/a/edited.txt"));
    m_filter.AddNotification(Make(s_KVNotification::KIND_RENAMED, "/Users/a/f.tmp", "/Users/a/f.doc"));
    Start();
    Notice first = Next();
    Notice second = Next();
    Notice third = Next();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(first->kind, s_KVNotification::KIND_MODIFIED);
    // Only the destination of a rename is tested: a temporary file renamed into a document passes.
    EXPECT_EQ(second->kind, s_KVNotification::KIND_RENAMED);
    EXPECT_EQ(second->secondPath, "/Users/a/f.doc");
    EXPECT_EQ(third->kind, s_KVNotification::KIND_REMOVED);
}

TEST_F(NotificationFilter, AWaitingConsumerIsReleasedWhenTheFilterStops)
{
    Start();
    auto waiting = std::async(std::launch::async, [this] { return m_filter.GetNotification(); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    m_filter.AddNotification(Make(s_KVNotification::KIND_REMOVED, "/Users/a/pending.txt"));
    m_filter.Stop();
    EXPECT_EQ(Notice(waiting.get()), nullptr);
    // Once stopping, whatever arrives is deleted (the sanitizer build checks nothing leaks).
    m_filter.AddNotification(Make(s_KVNotification::KIND_MODIFIED, "/Users/a/late.txt"));
    EXPECT_EQ(Notice(m_filter.GetNotification()), nullptr);
}

} // namespace
