#include "foundation/KVReport.h"

#include <QReadLocker>
#include <QReadWriteLock>
#include <QVector>
#include <QWriteLocker>

namespace {
// Recursive: a sink that logs while it writes a line must not deadlock against a waiting writer.
QReadWriteLock& SinkLock()
{
    static QReadWriteLock lock(QReadWriteLock::Recursive);
    return lock;
}
// Every installed sink, the newest last: lines go to the newest. A sink removed while a newer one
// covers it leaves the stack at once, so that no sink that is gone can ever come back into use when
// the newer one goes.
QVector<I_KVReportSink*>& Sinks()
{
    static QVector<I_KVReportSink*> sinks;
    return sinks;
}
I_KVReportSink* Top()
{
    return Sinks().isEmpty() ? nullptr : Sinks().constLast();
}
} // namespace

void SetReportSink(I_KVReportSink* sink)
{
    QWriteLocker locker(&SinkLock());
    if (!sink) {
        Sinks().clear();
        return;
    }
    Sinks().removeAll(sink);
    Sinks().append(sink);
}

void RemoveReportSink(I_KVReportSink* sink)
{
    QWriteLocker locker(&SinkLock());
    Sinks().removeAll(sink);
}

I_KVReportSink* GetReportSink()
{
    QReadLocker locker(&SinkLock());
    return Top();
}

e_KVReportType KVReportLevel()
{
    QReadLocker locker(&SinkLock());
    I_KVReportSink* sink = Top();
    return sink ? sink->ReportLevel() : KVREPORT_NONE;
}

void KVReport(const QString& text, e_KVReportType level, unsigned long tag, unsigned long flag)
{
    if (level == KVREPORT_NONE)
        return;
    QReadLocker locker(&SinkLock());
    I_KVReportSink* sink = Top();
    if (sink && level <= sink->ReportLevel())
        sink->Report(text, level, tag, flag);
}
