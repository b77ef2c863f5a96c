/*
 * Compares the time of the client's crash log with the time kept in "last_crash"; for a newer file
 * it copies the text into the error log, has the report manager send the logs, then stores the
 * file's time. That stored time is what keeps one crash from being reported again at the next
 * start. A pass that stops early, with the switch off or the file unreadable, leaves it unchanged,
 * so the same file is considered again.
 */
#include "engine/KVCrashReport.h"

#include "core/C_KVAppCenter.h"
#include "core/I_KVReportManager.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr unsigned long kErrorTag = 2048;
const char* const kDateFormat = "yyyy-MM-dd hh:mm:ss";

void Error(const QString& text)
{
    KVReport(QString::fromLatin1(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, kErrorTag);
}

} // namespace

QString KVCrashLogPath()
{
    C_KVAppCenter* centre = GetAppCenter();
    return qEnvironmentVariable("HOME") + QStringLiteral("/Library/Logs/CrashReporter/")
        + (centre ? centre->GetAppName() : QString()) + QStringLiteral(".crash.log");
}

void KVReportCrash()
{
    C_KVAppCenter* centre = GetAppCenter();
    if (!centre)
        return;
    // Only the client's own log: another application's crash reports are none of its business.
    const QFileInfo candidate(KVCrashLogPath());
    if (!candidate.isFile())
        return;
    const QDateTime modified = candidate.lastModified();
    const QString lastCrash = centre->GetConf(QStringLiteral("last_crash"));
    if (!lastCrash.isEmpty()) {
        const QDateTime last = QDateTime::fromString(lastCrash, QLatin1String(kDateFormat));
        // The setting holds whole seconds, so the file's milliseconds are taken off first: a log
        // of 10:15:30.420 is stored as 10:15:30 and would otherwise look newer than itself at
        // every start.
        if (!last.isValid() || last >= modified.addMSecs(-modified.time().msec()))
            return;
    }
    // The user's choice holds: nothing leaves the computer while crash reports are off.
    if (!StrToBool(centre->GetConf(QStringLiteral("send_crash_dump"))))
        return;

    QFile file(candidate.filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        Error(QStringLiteral("C_KVCore::ModuleRun() > Application Crash but cannot read crash report !"));
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    Error(QStringLiteral("*****------ CRASH LOG -----*****"));
    Error(QString::fromLatin1(bytes.constData()));
    if (I_KVReportManager* reports = centre->GetReportManager())
        reports->SendLog(centre->GetLogPath(), centre->GetUrl(KVGATE_DEBUG), KVSENDREPORT_CRASH);
    centre->SetConf(QStringLiteral("last_crash"), modified.toString(QLatin1String(kDateFormat)), KVCONF_LOCAL);
    centre->SaveConf(false);
}
