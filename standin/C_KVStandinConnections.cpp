#include "standin/C_KVStandinConnections.h"

#include "standin/C_KVStandinStatement.h"

#include <algorithm>
#include <chrono>
#include <sys/socket.h>
#include <unistd.h>

thread_local C_KVStandinConnections::s_Entry* C_KVStandinConnections::s_current = nullptr;

namespace {
// Long enough for a client that sends its body regardless to see the answer before the close.
constexpr int kLingerMs = 1000;
// A connection counts as silent, and may be closed for a newcomer, after this long without a byte.
constexpr int64_t kSilentMs = 100;
constexpr int kAdmitWaitMs = 300;
// Workers kept for newcomers of other addresses: once the connections come this close to the number
// of workers, the address that holds the most must give one up before it gets another.
constexpr int kReservedWorkers = 2;
// A turned-away client has sent at most a small request.
constexpr int kRefusedLingerMs = 250;
const char kBusy[] = "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\nContent-Length: 0\r\n"
                     "Connection: close\r\n\r\n";
} // namespace

C_KVStandinConnections::C_KVStandinConnections(
    int perAddress, const C_KVStandinStream::s_Timeouts& timeouts, Logger log)
    : m_perAddress(std::max(1, perAddress))
    , m_workers(WorkersFor(m_perAddress))
    , m_timeouts(timeouts)
    , m_log(std::move(log))
{
}

int C_KVStandinConnections::WorkersFor(int perAddress)
{
    return std::max(16, 2 * perAddress);
}

void C_KVStandinConnections::CloseAfterThisRequest()
{
    if (s_current)
        s_current->closeAfter = true;
}

C_KVStandinConnections::s_Count C_KVStandinConnections::Count(const std::string& address) const
{
    s_Count count;
    std::vector<std::pair<std::string, int>> perAddress;
    for (const s_Entry* other : m_entries) {
        if (other->evicted)
            continue;
        ++count.all;
        auto found = std::find_if(perAddress.begin(), perAddress.end(),
            [other](const std::pair<std::string, int>& one) { return one.first == other->address; });
        if (found == perAddress.end())
            found = perAddress.insert(perAddress.end(), { other->address, 0 });
        ++found->second;
    }
    for (const auto& one : perAddress) {
        if (one.first == address)
            count.own = one.second;
        else if (one.second > count.mostOther) {
            count.mostOther = one.second;
            count.mostOtherAddress = one.first;
        }
    }
    return count;
}

C_KVStandinConnections::s_Entry* C_KVStandinConnections::SilentLongest(const std::string& address) const
{
    s_Entry* silentLongest = nullptr;
    const int64_t silentBefore = C_KVStandinStream::NowMs() - kSilentMs;
    for (s_Entry* other : m_entries) {
        if (other->address != address || other->evicted)
            continue;
        const int64_t since = other->silentSince;
        if (since != 0 && since <= silentBefore && (!silentLongest || since < silentLongest->silentSince))
            silentLongest = other;
    }
    return silentLongest;
}

void C_KVStandinConnections::Evict(s_Entry& silent, std::string& note, const char* why)
{
    // Its owner sees the end of its stream and closes it; the fd stays its own until released.
    silent.evicted = true;
    ::shutdown(silent.fd, SHUT_RDWR);
    note = std::string(why) + ": closed the one silent "
        + std::to_string(C_KVStandinStream::NowMs() - silent.silentSince) + "ms of " + silent.address;
}

bool C_KVStandinConnections::Admit(s_Entry& entry, std::string& note)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A connection between two of its requests is briefly neither busy nor silent, and one just
    // opened may wait a moment for its request: give them time rather than turn the newcomer away.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAdmitWaitMs);
    for (;;) {
        if (m_stopping)
            return false;
        const s_Count count = Count(entry.address);
        const bool overOwn = count.own >= m_perAddress;
        const bool nearlyFull = count.all >= m_workers - kReservedWorkers;
        if (!overOwn && !nearlyFull) {
            m_entries.push_back(&entry);
            return true;
        }
        // The room is made by the address that holds the most: the newcomer's own when it does.
        const bool ownGives = overOwn || count.own >= count.mostOther;
        if (s_Entry* silent = SilentLongest(ownGives ? entry.address : count.mostOtherAddress)) {
            Evict(*silent, note, overOwn ? "connection limit" : "worker reserve");
            m_entries.push_back(&entry);
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            if (!ownGives) {
                // A smaller address may take a reserved worker: that is what they are kept for.
                m_entries.push_back(&entry);
                return true;
            }
            note = "503 connection limit: " + std::to_string(count.own) + " connections of this address busy";
            return false;
        }
        m_released.wait_for(lock, std::chrono::milliseconds(10));
    }
}

void C_KVStandinConnections::Release(s_Entry& entry)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), &entry), m_entries.end());
    m_released.notify_all();
}

void C_KVStandinConnections::CloseAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
    for (s_Entry* entry : m_entries)
        ::shutdown(entry->fd, SHUT_RDWR);
}

void C_KVStandinConnections::Serve(int fd, SSL_CTX* tls, const Process& process, const std::function<bool()>& running,
    size_t keepAliveMax, int keepAliveSeconds)
{
    s_Entry entry;
    entry.fd = fd;
    bool admitted = false;
    {
        C_KVStandinStream::s_Timeouts timeouts = m_timeouts;
        timeouts.keepAliveMs = keepAliveSeconds * 1000;
        C_KVStandinStream stream(fd, timeouts, entry.silentSince);
        int port = 0;
        stream.get_remote_ip_and_port(entry.address, port);
        std::string note;
        admitted = Admit(entry, note);
        if (!note.empty() && m_log)
            m_log(StandinNow() + " " + entry.address + " - - - - " + note);
        if (!admitted) {
            // A TLS client would not understand plain words before its handshake: it is just closed.
            if (!tls && stream.write(kBusy, sizeof(kBusy) - 1) > 0)
                stream.Linger(kRefusedLingerMs);
        } else {
            s_current = &entry;
            if (stream.Handshake(tls)) {
                for (size_t left = keepAliveMax; left > 0 && running() && !entry.evicted; --left) {
                    if (!stream.WaitForRequest())
                        break;
                    bool closed = false;
                    // After a wait that ran out, what follows cannot be trusted to begin a request.
                    if (!process(stream, left == 1, closed) || closed || entry.closeAfter || stream.Failed())
                        break;
                }
                if (entry.closeAfter && !entry.evicted)
                    stream.Linger(kLingerMs);
            }
            s_current = nullptr;
        }
    }
    // Out of the list first, so that nobody shuts down a number the system may hand out again.
    if (admitted)
        Release(entry);
    ::close(fd);
}
