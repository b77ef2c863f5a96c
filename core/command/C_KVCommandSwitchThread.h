// The delivery thread of the command switch: the only thread that calls the receivers and the
// links' Send for queued commands.
#pragma once

#include <QThread>

class C_KVCommandSwitch;
class I_KVCommand;

class C_KVCommandSwitchThread : public QThread
{
public:
    explicit C_KVCommandSwitchThread(C_KVCommandSwitch* commandSwitch);

    // True when some receiver was registered for the identifier, or when nobody was and the
    // command is addressed to nobody in particular.
    bool SendToReceive(I_KVCommand* command);
    // False when a link's Send failed; without registered links, as SendToReceive.
    bool SendToConnect(I_KVCommand* command);

protected:
    void run() override;

private:
    void Deliver(I_KVCommand* command);
    // Tells the addressed receiver, when it asked for the notice, that nobody took its command.
    void SendUndelivered(const I_KVCommand* command);

    C_KVCommandSwitch* m_switch;
};
