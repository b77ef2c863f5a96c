// Processor tick counters read from the "cpuN" lines of /proc/stat; the processor count from the
// system configuration.
#pragma once

#include "platform/I_KVProcessorTicks.h"

#include <QString>

class C_KVProcStatTicks : public I_KVProcessorTicks
{
public:
    explicit C_KVProcStatTicks(const QString& statFile = "/proc/stat");

    int ProcessorCount() const override;
    bool Read(QVector<s_Ticks>& ticks) const override;

private:
    QString m_statFile;
};
