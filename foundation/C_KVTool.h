// State every file tool shares: the progress receiver and the cancel flag under its own mutex.
#pragma once

#include "foundation/I_KVTool.h"

#include <QMutex>
#include <cstdint>

class C_KVTool : public I_KVTool
{
public:
    C_KVTool() = default;
    C_KVTool(const C_KVTool&) = delete;
    C_KVTool& operator=(const C_KVTool&) = delete;

    void SetReceive(I_KVCommandReceive* receiver) override;
    void Cancel_old(unsigned char code) override;
    void UnCancel() override;
    bool IsCancel() const;

protected:
    // Builds the command (two unsigned 64-bit parameters, done and total), hands it to the
    // receiver on this thread and deletes it, whatever the receiver answers. Nothing happens
    // without a receiver or without a command implementation.
    void SendProgress(uint32_t commandID, uint64_t done, uint64_t total) const;

private:
    I_KVCommandReceive* m_receiver = nullptr;
    unsigned char m_cancel = 0;
    mutable QMutex m_mutex;
};
