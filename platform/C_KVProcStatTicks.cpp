#include "platform/C_KVProcStatTicks.h"

#include <QFile>

#include <unistd.h>

C_KVProcStatTicks::C_KVProcStatTicks(const QString& statFile)
    : m_statFile(statFile)
{
}

int C_KVProcStatTicks::ProcessorCount() const
{
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : 0;
}

bool C_KVProcStatTicks::Read(QVector<s_Ticks>& ticks) const
{
    ticks.clear();
    QFile file(m_statFile);
    // /proc files report a size of 0: read them as a sequential stream.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // "cpu" alone is the sum over all processors; "cpuN" is one processor.
        if (!line.startsWith("cpu") || line.size() < 4 || line.at(3) < '0' || line.at(3) > '9')
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 5)
            return false;
        // user nice system idle iowait irq softirq steal ...: waiting for I/O is idle time,
        // interrupt service is system time.
        auto field = [&fields](int i) { return i < fields.size() ? fields.at(i).toULongLong() : 0ULL; };
        s_Ticks one;
        one.user = field(1);
        one.nice = field(2);
        one.system = field(3) + field(6) + field(7) + field(8);
        one.idle = field(4) + field(5);
        ticks.append(one);
    }
    return !ticks.isEmpty();
}
