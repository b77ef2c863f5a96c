// The open connections of the stand-in, counted by peer address, so that a slow or idle client
// never delays the others: one address holds at most a set number of connections (fewer than the
// workers), a newcomer past that number closes the connection of its address silent longest, and
// only when all of them are busy being answered is the newcomer turned away. A few workers stay
// for other addresses: near the end of them, the address holding the most gives up a silent one.
#pragma once

#include "standin/C_KVStandinStream.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class C_KVStandinConnections
{
public:
    using Process = std::function<bool(httplib::Stream& stream, bool closeConnection, bool& connectionClosed)>;
    using Logger = std::function<void(const std::string& line)>;

    C_KVStandinConnections(int perAddress, const C_KVStandinStream::s_Timeouts& timeouts, Logger log);

    // Workers a server needs so that one address can never occupy them all.
    static int WorkersFor(int perAddress);

    // Serves one accepted socket (TLS when tls is given) for up to keepAliveMax requests, each
    // handed to process, and closes it.
    void Serve(int fd, SSL_CTX* tls, const Process& process, const std::function<bool()>& running, size_t keepAliveMax,
        int keepAliveSeconds);
    // Wakes every connection so that the server stops without waiting on them.
    void CloseAll();
    // From a request handler: the connection ends once this answer is written, and what the client
    // still sends is read and dropped for a moment so that the answer reaches it.
    static void CloseAfterThisRequest();

private:
    struct s_Entry {
        int fd = -1;
        std::string address;
        std::atomic<int64_t> silentSince { 0 };
        std::atomic<bool> evicted { false };
        bool closeAfter = false;
    };

    struct s_Count {
        int all = 0;
        int own = 0;
        int mostOther = 0;
        std::string mostOtherAddress;
    };

    // False when the address has its number of connections (or, near the end of the workers, as
    // many as any other address) and none of them is waiting on its client.
    bool Admit(s_Entry& entry, std::string& note);
    // The open connections, those of the address, and the most any other address holds.
    s_Count Count(const std::string& address) const;
    s_Entry* SilentLongest(const std::string& address) const;
    void Evict(s_Entry& silent, std::string& note, const char* why);
    void Release(s_Entry& entry);

    const int m_perAddress;
    const int m_workers;
    const C_KVStandinStream::s_Timeouts m_timeouts;
    Logger m_log;
    std::mutex m_mutex;
    std::condition_variable m_released;
    std::vector<s_Entry*> m_entries;
    bool m_stopping = false;

    static thread_local s_Entry* s_current;
};
