// The command bus of the process: receivers register for identifiers, any thread sends, one
// delivery thread hands each command to the receivers of its identifier and to the links.
#pragma once

#include "core/command/I_KVConnect.h"

#include <QList>
#include <cstdint>

class I_KVCommand;
class I_KVCommandReceive;

// Lower values are served first: the synchronous waiters before everybody else.
enum e_KVSwitchPriority : int {
    KVSWITCH_PRIORITY_SYNCHRONE = 0,
    KVSWITCH_PRIORITY_NORMAL = 2,
};

// Identities compared with the header identifiers are the addresses of the interfaces given to the
// switch: KVIdentity(static_cast<I_KVCommandReceive*>(this)) for a receiver, and likewise for a link.
class I_KVCommandSwitch
{
public:
    // Queues a copy; the caller keeps its command. False for a null or unreadable command, or once
    // the switch has stopped.
    virtual bool SendCommand(I_KVCommand* command) = 0;
    virtual bool AddReceive(I_KVCommandReceive* receiver, e_KVSwitchPriority priority) = 0;
    // Once it has returned, the receiver is not called any more.
    virtual bool RemoveReceive(I_KVCommandReceive* receiver) = 0;
    virtual bool AddConnect(I_KVConnect* connection) = 0;
    virtual bool RemoveConnect(I_KVConnect* connection) = 0;
    virtual bool RegisterCommandID(uint32_t id, I_KVCommandReceive* receiver) = 0;
    virtual bool RegisterCommandID(uint32_t id, I_KVConnect* connection) = 0;
    virtual bool RegisterCommandID(const QList<uint32_t>& ids, I_KVConnect* connection) = 0;
    // Called by the link layer when a link's state changes.
    virtual void ConnectionEvent(I_KVConnect* connection, e_KVConnectEvent event) = 0;
    virtual ~I_KVCommandSwitch() = default;
};
