/*
 * Keeps a byte count per address for an hour that opens with the address's first accepted upload,
 * not on the clock hour. Take does all its work under one mutex: it drops ended windows, finds or
 * opens the address's own, then charges the whole amount or none of it.
 */
#include "standin/C_KVStandinUploadBudget.h"

#include <chrono>

namespace {
constexpr int64_t kHour = 3600;

int64_t NowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

C_KVStandinUploadBudget::C_KVStandinUploadBudget(uint64_t perHour)
    : m_perHour(perHour)
{
}

bool C_KVStandinUploadBudget::Take(const std::string& address, uint64_t bytes, int& retryAfter)
{
    const int64_t now = NowSeconds();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Hours that ended are forgotten, so that many addresses cannot grow the map for good.
    for (auto it = m_windows.begin(); it != m_windows.end();)
        it = now - it->second.start >= kHour ? m_windows.erase(it) : std::next(it);
    s_Window& window = m_windows[address];
    if (window.used == 0)
        window.start = now;
    // The difference cannot wrap, because used never passes m_perHour; adding bytes to used first
    // could overflow.
    if (bytes > m_perHour - window.used) {
        // A window opened 600 seconds ago gives 3600 - 600 = 3000.
        retryAfter = static_cast<int>(kHour - (now - window.start));
        return false;
    }
    window.used += bytes;
    return true;
}
