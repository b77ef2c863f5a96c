/*
 * Checks Query against real sockets on the loopback interface, so no outside network is needed. A
 * listener takes a port that the kernel picks, and a test either writes that port into the queried
 * text or passes it as the default. The return value tells whether a query was made at all and the
 * flags tell what it found, so a closed port still gives QUERY_DONE, with flags of 0.
 */
#include "platform/C_KVSocketReachability.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A listening TCP socket on a free loopback port.
class C_Listener
{
public:
    explicit C_Listener(bool v6 = false)
    {
        m_fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return;
        // The zeroed storage leaves the port at 0, which makes bind choose a free one, so tests
        // running side by side do not fight over a fixed number.
        sockaddr_storage storage {};
        socklen_t length;
        if (v6) {
            auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
            address->sin6_family = AF_INET6;
            address->sin6_addr = in6addr_loopback;
            length = sizeof(sockaddr_in6);
        } else {
            auto* address = reinterpret_cast<sockaddr_in*>(&storage);
            address->sin_family = AF_INET;
            address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof(sockaddr_in);
        }
        // The order matters: getsockname can report the chosen port only after bind. If a step
        // fails, m_port stays 0, which is how the tests notice an unusable listener.
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(m_fd, 4) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0)
            return;
        m_port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                          : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    }
    ~C_Listener() { Close(); }
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        // Resetting to -1 lets a test call Close early: the destructor's second call then does
        // nothing instead of closing a descriptor number that may have been reused.
        m_fd = -1;
    }
    quint16 Port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};
} // namespace

TEST(SocketReachability, AListeningLoopbackPortIsReachableAndLocal)
{
    C_Listener server;
    ASSERT_NE(server.Port(), 0);
    const QByteArray port = QByteArray::number(server.Port());
    const quint32 expected
        = I_KVReachability::FLAG_REACHABLE | I_KVReachability::FLAG_LOCAL_ADDRESS | I_KVReachability::FLAG_DIRECT;

    C_KVSocketReachability reachability(2000);
    quint32 flags = 0;
    // The default port of 1 differs from the listener's, so this passes only if the port in the
    // text wins.
    EXPECT_EQ(reachability.Query("127.0.0.1:" + port, 1, flags), I_KVReachability::QUERY_DONE);
    EXPECT_EQ(flags, expected);
    // Without a port in the text the default one is used.
    EXPECT_EQ(reachability.Query("127.0.0.1", server.Port(), flags), I_KVReachability::QUERY_DONE);
    EXPECT_EQ(flags, expected);
}

TEST(SocketReachability, AClosedPortIsNotReachable)
{
    C_Listener server;
    // The port comes from a listener that is then closed, so it was free a moment ago and nothing
    // of this test listens on it.
    const quint16 closed = server.Port();
    ASSERT_NE(closed, 0);
    server.Close();
    // Starting at 99 shows that Query writes the flags even when the result is 0.
    quint32 flags = 99;
    EXPECT_EQ(C_KVSocketReachability(2000).Query("127.0.0.1:" + QByteArray::number(closed), 80, flags),
        I_KVReachability::QUERY_DONE);
    EXPECT_EQ(flags, 0u);
}

TEST(SocketReachability, TextsThatNameNoHostAreNotQueried)
{
    // The port must be a number from 1 to 65535, so 70000 is refused as well as 0, "abc" and
    // nothing after the colon. A bracket must be closed and must not be empty.
    const char* texts[] = { "", "[::1", "host:", "host:abc", "host:0", "host:70000", "[]:80" };
    quint32 flags = 99;
    for (const char* text : texts) {
        EXPECT_EQ(C_KVSocketReachability(100).Query(text, 80, flags), I_KVReachability::QUERY_NOT_MADE) << text;
        EXPECT_EQ(flags, 0u);
    }
}

TEST(SocketReachability, BracketedIpv6AddressWithPort)
{
    C_Listener server(true);
    if (server.Port() == 0)
        GTEST_SKIP() << "no IPv6 loopback here";
    quint32 flags = 0;
    EXPECT_EQ(C_KVSocketReachability(2000).Query("[::1]:" + QByteArray::number(server.Port()), 80, flags),
        I_KVReachability::QUERY_DONE);
    EXPECT_TRUE(flags & I_KVReachability::FLAG_REACHABLE);
    EXPECT_TRUE(flags & I_KVReachability::FLAG_LOCAL_ADDRESS);
}
