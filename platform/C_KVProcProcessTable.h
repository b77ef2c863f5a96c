// The process table read from /proc: one entry per running process, read from its "stat" file.
#pragma once

#include "platform/I_KVProcessTable.h"

class C_KVProcProcessTable : public I_KVProcessTable
{
public:
    bool Read(QVector<s_Entry>& entries, int& error) const override;
    // Reads that process's stat file alone.
    bool Running(qint32 pid) const override;
    // Linux keeps 15 characters of a command name (16 bytes with the final NUL).
    int NameLength() const override { return 15; }
};
