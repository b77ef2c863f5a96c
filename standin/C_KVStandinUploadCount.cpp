/*
 * Tallies stored items in a map per account, each keyed by init and name together, so the same
 * name under two init values counts as two items. One mutex guards the tallies, and is mutable so
 * that the const Report can lock it.
 */
#include "standin/C_KVStandinUploadCount.h"

void C_KVStandinUploadCount::Stored(int64_t account, long init, const std::string& fullName)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_counts[account][{ init, fullName }];
}

std::string C_KVStandinUploadCount::Report(int64_t account) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_counts.find(account);
    std::string lines;
    long total = 0;
    if (found != m_counts.end()) {
        for (const auto& [item, count] : found->second) {
            total += count;
            lines += std::to_string(count) + "\t" + std::to_string(item.first) + "\t" + item.second + "\n";
        }
    }
    // The total must head the text but is known only after the loop. An account with nothing
    // stored gives just "total 0".
    return "total " + std::to_string(total) + "\n" + lines;
}

void C_KVStandinUploadCount::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_counts.clear();
}
