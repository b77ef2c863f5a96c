// Reachability by trying: the host is reachable when its name resolves and a TCP connection to one
// of its addresses opens within the time allowed.
#pragma once

#include "platform/I_KVReachability.h"

class C_KVSocketReachability : public I_KVReachability
{
public:
    explicit C_KVSocketReachability(int timeoutMs = 5000);

    e_Result Query(const QByteArray& host, quint16 defaultPort, quint32& flags) const override;

private:
    int m_timeoutMs;
};
