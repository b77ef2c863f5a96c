// How many bytes each address may still send to the log gate this hour, so that uploads of logs,
// signed in or not, can never fill the stand-in's disk.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

class C_KVStandinUploadBudget
{
public:
    explicit C_KVStandinUploadBudget(uint64_t perHour);

    // Takes bytes from the address's budget of its current hour; false, with the seconds until that
    // hour ends, when they do not fit.
    bool Take(const std::string& address, uint64_t bytes, int& retryAfter);

private:
    struct s_Window {
        int64_t start = 0;
        uint64_t used = 0;
    };

    const uint64_t m_perHour;
    std::mutex m_mutex;
    std::map<std::string, s_Window> m_windows;
};
