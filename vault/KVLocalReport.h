// The log lines of the local disk vault: errors with the error prefix, traces on the network topic.
#pragma once

#include "foundation/KVReport.h"

#include <QString>

inline void KVLocalError(const QString& text)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, 2048, 0);
}

inline void KVLocalTrace(const QString& text, e_KVReportType level = KVREPORT_FULL)
{
    if (KVReportLevel() >= level)
        KVReport(text, level, 128, 1);
}
