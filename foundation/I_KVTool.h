// A cancellable long-running file tool (checksum, encryption, decryption, compression) that hands
// its progress commands straight to one receiver.
#pragma once

#include <cstdint>

class I_KVCommandReceive;

class I_KVTool
{
public:
    // Progress commands of the tools; each carries two unsigned 64-bit parameters, done and total.
    enum : uint32_t {
        CMD_TOOL_CRC_PROGRESS = 10001,
        CMD_TOOL_CRYPT_PROGRESS = 10002,
        CMD_TOOL_DECRYPT_PROGRESS = 10003,
        CMD_TOOL_GZIP_PROGRESS = 10004,
        CMD_TOOL_UNGZIP_PROGRESS = 10005,
    };

    // Not owned; null delivers no progress.
    virtual void SetReceive(I_KVCommandReceive* receiver) = 0;
    // Stops the running run and every later one until UnCancel; the code is not used by the file tools.
    virtual void Cancel_old(unsigned char code) = 0;
    virtual void UnCancel() = 0;
    virtual ~I_KVTool() = default;
};
