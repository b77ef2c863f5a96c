#include "foundation/KVReport.h"

#include <QReadLocker>
#include <QReadWriteLock>
#include <QWriteLocker>

namespace {
QReadWriteLock& SinkLock()
{
    static QReadWriteLock lock;
    return lock;
}
I_KVReportSink* g_sink = nullptr;
}

void SetReportSink(I_KVReportSink* sink)
{
    QWriteLocker locker(&SinkLock());
    g_sink = sink;
}

I_KVReportSink* GetReportSink()
{
    QReadLocker locker(&SinkLock());
    return g_sink;
}

void KVReport(const QString& text, e_KVReportType level, unsigned long tag, unsigned long flag)
{
    if (level == KVREPORT_NONE)
        return;
    QReadLocker locker(&SinkLock());
    if (g_sink)
        g_sink->Report(text, level, tag, flag);
}
