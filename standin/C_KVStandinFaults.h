// Test hooks of the stand-in: faults that make a gate fail or stall for its next requests, uploads
// refused by the name of their item, and a record of the last request each gate received so that
// tests can see what a client sent.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>

class C_KVStandinFaults
{
public:
    struct s_Fault {
        // HTTP status to answer with (0 keeps the gate's own answer).
        int status = 0;
        // Value of a Retry-After header (negative: none).
        int retryAfter = -1;
        // Milliseconds to wait before answering.
        int stallMs = 0;
        // Send the headers, then drop the connection.
        bool drop = false;
        // Body of the faulty answer.
        std::string body;
        // Requests it applies to; -1 for every request until cleared.
        int count = -1;
    };

    // gate is a gate name ("main", "login", "debug", "update", "ping", "version", "download"), "get" for
    // the main gate's file downloads (its GET command: a file below the block size), or "any".
    void Set(const std::string& gate, const s_Fault& fault);
    void Clear();
    // The fault for this request, counted as used; false when none applies. A gate's own fault goes
    // before "any"; "login" applies to sign-in requests of the main gate, and "get" to its file
    // downloads, before "main".
    bool Take(const std::string& gate, const std::string& command, s_Fault& fault);

    // Every upload of an item of this name is answered with this service error code until cleared.
    void RefuseUpload(const std::string& name, int code);
    // The code refusing an upload of this name, 0 when it is not refused.
    int UploadRefusal(const std::string& name) const;

    void Record(const std::string& gate, const std::string& description);
    std::string Last(const std::string& gate) const;

    // Stalls end early once the server stops.
    void SleepUnlessStopped(int ms) const;
    void Stop() { m_stopped = true; }

private:
    bool TakeLocked(const std::string& key, s_Fault& fault);

    mutable std::mutex m_mutex;
    std::map<std::string, s_Fault> m_faults;
    std::map<std::string, std::string> m_last;
    std::map<std::string, int> m_refusedUploads;
    std::atomic<bool> m_stopped { false };
};
