// A test hook of the stand-in: how often each item was stored, per account, since the service
// started, so that a test can tell that nothing was uploaded twice.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

class C_KVStandinUploadCount
{
public:
    void Stored(int64_t account, long init, const std::string& fullName);
    // "total N" then one "count<TAB>init<TAB>path+name" line per item, in name order.
    std::string Report(int64_t account) const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::map<int64_t, std::map<std::pair<long, std::string>, int>> m_counts;
};
