// The report manager as every component sees it: one formatted line per call, handed to the log
// files that take its level and topic.
#pragma once

#include "foundation/KVReport.h"

#include <QString>

class I_KVReporter;

class I_KVReportManager
{
public:
    virtual ~I_KVReportManager() = default;
    virtual void Init(long identity) = 0;
    // Any thread. Callers test GetReportTypeLevel() first: the manager writes whatever it is given.
    virtual void Report(const QString& text, e_KVReportType level, unsigned long tag, unsigned long flag) = 0;
    // The manager does not take ownership.
    virtual void PlugReporter(I_KVReporter* reporter) = 0;
    virtual void SetReportTypeLevel(e_KVReportType level) = 0;
    // Above 0, lines are gathered and written in batches by a thread of the manager.
    virtual void SetReportFlushTimer(int milliseconds) = 0;
    virtual e_KVReportType GetReportTypeLevel() const = 0;
    virtual int GetReportFlushTimer() const = 0;
};
