// Anything that receives commands: from the command switch, or directly from a file tool.
#pragma once

class I_KVCommand;

class I_KVCommandReceive
{
public:
    // The command is only borrowed. True passes it on to later receivers, false stops its delivery.
    virtual bool ReceiveCommand(I_KVCommand* command) = 0;
    virtual ~I_KVCommandReceive() = default;
};
