// A cancellable long-running file tool (checksum, encryption, decryption, compression) that hands
// its progress commands straight to one receiver.
#pragma once

class I_KVCommandReceive;

class I_KVTool
{
public:
    // Not owned; null delivers no progress.
    virtual void SetReceive(I_KVCommandReceive* receiver) = 0;
    // Stops the running run and every later one until UnCancel; the code is not used by the file tools.
    virtual void Cancel_old(unsigned char code) = 0;
    virtual void UnCancel() = 0;
    virtual ~I_KVTool() = default;
};
