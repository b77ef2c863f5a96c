// The bridge between a link and the command switch: what arrives over the link becomes a command on
// the switch (a list of wanted identifiers becomes the link's registration), and the link's events
// reach the switch and reconnect a link that was lost.
#pragma once

#include "core/command/I_KVConnectReceive.h"

class C_KVConnectToSwitch : public I_KVConnectReceive
{
public:
    static constexpr unsigned long kReconnectAfterLossMs = 500;
    static constexpr unsigned long kReconnectAfterFailureMs = 5000;

    // The link is not owned.
    explicit C_KVConnectToSwitch(I_KVConnect* link);

    // Commands that name an in-process object or carry a file name are dropped.
    void Receive(unsigned char* bytes, uint32_t length) override;
    void ConnectionEvent(e_KVConnectEvent event) override;

private:
    I_KVConnect* m_link;
};
