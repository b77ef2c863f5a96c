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
    // The fullest level the sink wants; KVReport drops lines above it.
    virtual e_KVReportType ReportLevel() const { return KVREPORT_FULL; }
};

// Installs the process-wide sink over those already installed (with null, removes them all). Safe
// against concurrent KVReport calls: once it returns, no call is still inside the previous sink.
void SetReportSink(I_KVReportSink* sink);
// Removes the sink wherever it stands: an older sink going away never silences a newer one, and once
// removed it never receives a line again, even after the newer one goes.
void RemoveReportSink(I_KVReportSink* sink);
I_KVReportSink* GetReportSink();

// The installed sink's level, KVREPORT_NONE without a sink: callers test it before building a costly line.
e_KVReportType KVReportLevel();

// Hands the line to the sink when one is installed and its level admits the line.
void KVReport(const QString& text, e_KVReportType level, unsigned long tag, unsigned long flag = 0);

// Error lines carry this prefix before the message.
inline const char* const KVREPORT_ERROR_PREFIX = "   -Error-";
