// The processors of the computer and their tick counters (user, system, idle, nice), from which the
// processor load is measured. A test may install its own source in place of the system's.
#pragma once

#include <QVector>

class I_KVProcessorTicks
{
public:
    struct s_Ticks {
        quint64 user = 0;
        quint64 system = 0;
        quint64 idle = 0;
        quint64 nice = 0;
    };

    virtual ~I_KVProcessorTicks() = default;
    // The number of processors online; 0 when the system does not say.
    virtual int ProcessorCount() const = 0;
    // One set of counters per processor, in processor order; false when they cannot be read.
    virtual bool Read(QVector<s_Ticks>& ticks) const = 0;
};

// The installed source, else the system's.
I_KVProcessorTicks* GetProcessorTicks();
// Installs a source (null puts the system's back).
void SetProcessorTicks(I_KVProcessorTicks* ticks);
