/*
 * Keeps the faults, upload refusals and last requests in three maps under one mutex, and hands a
 * request at most one fault. The stop flag is atomic and read without the lock, so a stall holds
 * up no other caller.
 */
#include "standin/C_KVStandinFaults.h"

#include <chrono>
#include <thread>

void C_KVStandinFaults::Set(const std::string& gate, const s_Fault& fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults[gate] = fault;
}

void C_KVStandinFaults::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.clear();
    m_last.clear();
    m_refusedUploads.clear();
}

void C_KVStandinFaults::RefuseUpload(const std::string& name, int code)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refusedUploads[name] = code;
}

int C_KVStandinFaults::UploadRefusal(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_refusedUploads.find(name);
    return it == m_refusedUploads.end() ? 0 : it->second;
}

// The caller must already hold m_mutex, which cannot be locked twice by one thread.
bool C_KVStandinFaults::TakeLocked(const std::string& key, s_Fault& fault)
{
    auto it = m_faults.find(key);
    if (it == m_faults.end())
        return false;
    fault = it->second;
    // The fault was copied out first because erase destroys the entry. A count of 2 drops to 1,
    // then to 0 and is erased on its second use; zero or less never counts down.
    if (it->second.count > 0 && --it->second.count == 0)
        m_faults.erase(it);
    return true;
}

bool C_KVStandinFaults::Take(const std::string& gate, const std::string& command, s_Fault& fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (gate == "main" && command == "LOGIN" && TakeLocked("login", fault))
        return true;
    if (gate == "main" && command == "GET" && TakeLocked("get", fault))
        return true;
    // The first match ends the search, so a sign-in that takes "login" leaves the counts of "main"
    // and "any" alone.
    return TakeLocked(gate, fault) || TakeLocked("any", fault);
}

void C_KVStandinFaults::Record(const std::string& gate, const std::string& description)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_last[gate] = description;
}

std::string C_KVStandinFaults::Last(const std::string& gate) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_last.find(gate);
    return it == m_last.end() ? std::string() : it->second;
}

void C_KVStandinFaults::SleepUnlessStopped(int ms) const
{
    // Sleeping in slices of 10 ms lets a stop end even a long stall almost at once.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!m_stopped && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}
