// One destination of log lines (a log file): it says which levels and topics it takes and writes a
// line that the report manager has already formatted.
#pragma once

#include "foundation/KVReport.h"

#include <QString>

class QFile;

class I_KVReporter
{
public:
    virtual ~I_KVReporter() = default;
    // The identity of the process, handed over when the reporter is plugged into the manager.
    virtual void Init(long identity) = 0;
    virtual bool IsReporting(e_KVReportType level) const = 0;
    virtual bool IsTagReporting(unsigned long tag) const = 0;
    // Appends the whole file, under a header naming it, to the open log bundle; secrets are masked.
    virtual void AddSendLog(QFile* bundle) = 0;
    virtual QString GetLogFile() const = 0;
    // Never fails visibly: a line that cannot be written is lost.
    virtual void Report(const QString& line) = 0;
};
