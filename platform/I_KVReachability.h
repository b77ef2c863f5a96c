// Whether a network host can be reached, as a word of reachability flags. A test may install its own
// answer in place of the system's.
#pragma once

#include <QByteArray>

class I_KVReachability
{
public:
    enum e_Flag : quint32 {
        FLAG_TRANSIENT_CONNECTION = 0x1,
        FLAG_REACHABLE = 0x2,
        FLAG_CONNECTION_REQUIRED = 0x4,
        FLAG_CONNECTION_AUTOMATIC = 0x8,
        FLAG_INTERVENTION_REQUIRED = 0x10,
        FLAG_LOCAL_ADDRESS = 0x10000,
        FLAG_DIRECT = 0x20000,
    };
    enum e_Result { QUERY_DONE, QUERY_NOT_MADE, FLAGS_NOT_READ };

    virtual ~I_KVReachability() = default;
    // host is a name or address, optionally with ":port" ("[v6]:port" for IPv6); defaultPort is used
    // without one. QUERY_NOT_MADE when the host text cannot be queried at all.
    virtual e_Result Query(const QByteArray& host, quint16 defaultPort, quint32& flags) const = 0;
};

// The installed answer, else the system's.
I_KVReachability* GetReachability();
// Installs an answer (null puts the system's back).
void SetReachability(I_KVReachability* reachability);
