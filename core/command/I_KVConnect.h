// What the command switch needs of a link to another process; the transport is the link layer's.
#pragma once

#include <cstdint>

// State of a link and the events it reports. The switch only uses a link that is registered.
enum e_KVConnectEvent : int {
    KVConnectEvent_Registered = 0,
    KVConnectEvent_Disconnected = 1,
    KVConnectEvent_Connected = 2,
    KVConnectEvent_ConnectionFailed = 3,
    KVConnectEvent_WaitingForConnection = 4,
    KVConnectEvent_Initialised = 5,
    KVConnectEvent_NotInitialised = 6,
};

class I_KVConnect
{
public:
    // Writes one command buffer to the other process; false when that failed.
    virtual bool Send(unsigned char* bytes, uint32_t length) = 0;
    virtual e_KVConnectEvent GetConnectionStatus() = 0;
    // Starts connecting to the other process; false when the link cannot. A link without a
    // transport of its own stays where it is.
    virtual bool Connect() { return false; }
    virtual ~I_KVConnect() = default;
};
