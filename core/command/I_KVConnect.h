// A link to another process: what the command switch and the link layer need of it; the transport
// is the link's own.
#pragma once

#include <cstdint>

class I_KVConnectConfig;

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
    // Takes the receiver and the name from the configuration; a link without a transport of its own
    // cannot be initialised.
    virtual bool Init(I_KVConnectConfig* config)
    {
        (void)config;
        return false;
    }
    // Stops the link's threads; afterwards Send fails.
    virtual bool Shut() { return true; }
    // Starts connecting to the other process; false when the link cannot. A link without a
    // transport of its own stays where it is.
    virtual bool Connect() { return false; }
    virtual bool Disconnect() { return true; }
    // The other process told which identifiers it wants.
    virtual void Registered() { }
    // Writes one command buffer to the other process; false when that failed.
    virtual bool Send(unsigned char* bytes, uint32_t length) = 0;
    virtual e_KVConnectEvent GetConnectionStatus() = 0;
    virtual ~I_KVConnect() = default;
};
