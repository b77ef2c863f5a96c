// What a link hands its incoming bytes and its state changes to.
#pragma once

#include "core/command/I_KVConnect.h"

#include <cstdint>

class I_KVConnectReceive
{
public:
    // One command buffer that arrived over the link; only borrowed.
    virtual void Receive(unsigned char* bytes, uint32_t length) = 0;
    virtual void ConnectionEvent(e_KVConnectEvent event) = 0;
    virtual ~I_KVConnectReceive() = default;
};
