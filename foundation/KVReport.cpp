#include "foundation/KVReport.h"

#include <QReadLocker>
#include <QReadWriteLock>
#include <QWriteLocker>

namespace {
// Recursive: a sink that logs while it writes a line must not deadlock against a waiting writer.
QReadWriteLock& SinkLock()
{
    static QReadWriteLock lock(QReadWriteLock::Recursive);
    return lock;
}
I_KVReportSink* g_sink = nullptr;
} // namespace

void SetReportSink(I_KVReportSink* sink)
{
    QWriteLocker locker(&SinkLock());
    g_sink = sink;
}

void RemoveReportSink(I_KVReportSink* sink)
{
    QWriteLocker locker(&SinkLock());
    if (g_sink == sink)
        g_sink = nullptr;
}

I_KVReportSink* GetReportSink()
{
    QReadLocker locker(&SinkLock());
    return g_sink;
}

e_KVReportType KVReportLevel()
{
    QReadLocker locker(&SinkLock());
    return g_sink ? g_sink->ReportLevel() : KVREPORT_NONE;
}

void KVReport(const QString& text, e_KVReportType level, unsigned long tag, unsigned long flag)
{
    if (level == KVREPORT_NONE)
        return;
    QReadLocker locker(&SinkLock());
    if (g_sink && level <= g_sink->ReportLevel())
        g_sink->Report(text, level, tag, flag);
}
