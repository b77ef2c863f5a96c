/*
 * Keeps a locked table of open requests by token, in which the asker and the worker each leave a
 * mark for the other. Whichever comes second sees the mark of the first, and if the asker gave up,
 * that second one removes the entry and frees the result.
 */
#include "data/KVResultHandover.h"

#include <QHash>
#include <QMutex>

#include <atomic>

namespace {

// At most one flag is set: Deliver and Abandon each check the other's before setting their own.
struct s_Handover {
    bool abandoned = false;
    bool delivered = false;
    std::function<void()> dispose;
};

QMutex g_lock;
QHash<uint64_t, s_Handover> g_handovers;
// Fresh tokens count down from the top, where no address lies.
std::atomic<uint64_t> g_nextToken { ~uint64_t(0) };

} // namespace

uint64_t KVResultHandover::Open(uint64_t key)
{
    const uint64_t token = key != 0 ? key : g_nextToken.fetch_sub(1);
    QMutexLocker locker(&g_lock);
    g_handovers.insert(token, s_Handover());
    return token;
}

bool KVResultHandover::Deliver(uint64_t token, std::function<void()> dispose)
{
    QMutexLocker locker(&g_lock);
    const auto entry = g_handovers.find(token);
    if (entry == g_handovers.end())
        return true;
    if (!entry->abandoned) {
        entry->delivered = true;
        entry->dispose = std::move(dispose);
        return true;
    }
    g_handovers.erase(entry);
    // The entry is already gone, so dispose runs once, and outside the lock it may use this table
    // without a deadlock.
    locker.unlock();
    if (dispose)
        dispose();
    return false;
}

void KVResultHandover::Close(uint64_t token)
{
    QMutexLocker locker(&g_lock);
    g_handovers.remove(token);
}

void KVResultHandover::Abandon(uint64_t token)
{
    QMutexLocker locker(&g_lock);
    const auto entry = g_handovers.find(token);
    if (entry == g_handovers.end())
        return;
    if (!entry->delivered) {
        entry->abandoned = true;
        return;
    }
    std::function<void()> dispose = std::move(entry->dispose);
    g_handovers.erase(entry);
    locker.unlock();
    if (dispose)
        dispose();
}
