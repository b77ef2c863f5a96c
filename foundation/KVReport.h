// Logging entry point for every layer. The report manager of the application centre installs
// itself as the sink; until then, and during shut-down, lines go nowhere.
#pragma once

#include <QString>

// Level of a line and of the manager.
enum e_KVReportType : int {
    KVREPORT_NONE = 0,
    KVREPORT_ERROR = 1,
    KVREPORT_PRIMARY = 2,
    KVREPORT_FULL_ERROR = 3,
    KVREPORT_SECONDARY = 4,
    KVREPORT_FULL = 5,
};

class I_KVReportSink
{
public:
    virtual ~I_KVReportSink() = default;
    virtual void Report(const QString& text, e_KVReportType level, unsigned long tag, unsigned long flag) = 0;
};

// Installs (or, with null, removes) the process-wide sink. Safe against concurrent KVReport calls.
void SetReportSink(I_KVReportSink* sink);
I_KVReportSink* GetReportSink();

void KVReport(const QString& text, e_KVReportType level, unsigned long tag, unsigned long flag = 0);

// Error lines carry this prefix before the message.
inline const char* const KVREPORT_ERROR_PREFIX = "   -Error-";
