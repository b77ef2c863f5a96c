// The report manager as every component sees it: one formatted line per call, handed to the log
// files that take its level and topic.
#pragma once

#include "foundation/KVReport.h"

#include <QMap>
#include <QString>

class I_KVReporter;

// Why the logs are sent; each reason has its text in the upload identifier.
enum e_KVSendReportMode : int {
    // The problem-report dialog.
    KVSENDREPORT_MANUAL = 0,
    // Asked by the service's update reply.
    KVSENDREPORT_CRM = 1,
    // After a crash.
    KVSENDREPORT_CRASH = 2,
    KVSENDREPORT_APP = 3,
    KVSENDREPORT_HTTP_TIMEOUT = 4,
};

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
    // Builds the log bundle, compresses it and posts it to url (the debug gate), with folder's
    // "dump.dmp" when there is one. Blocks until the post ends. 1 to 3 when nothing was sent because
    // the connection is a mobile one; 0 otherwise, whatever the post gave.
    virtual int SendLog(const QString& folder, const QString& url, e_KVSendReportMode mode) = 0;
    // Posts the user data folder's file of that name with the fields, then deletes the file.
    virtual void SendDebugLog(const QString& url, const QString& fileName, const QMap<QString, QString>* fields) = 0;
    // The least time between two crash uploads, in minutes; 0 means no limit.
    virtual void SetSendLogInterval(int minutes) = 0;
};
