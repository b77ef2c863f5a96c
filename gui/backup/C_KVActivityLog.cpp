/*
 * Names the activity logs, formats their lines and appends text to them, keeping no state between
 * calls. Backups share one file per day, while a restore gets one named after its start minute,
 * both in a folder per month. The line builders return text that already ends in a newline, and
 * Append writes it unchanged as UTF-8. AppendToBackupLog joins the steps by deriving the path from
 * the date and asking for the folder to be made.
 */
#include "gui/backup/C_KVActivityLog.h"

#include "foundation/KVFileUtils.h"
#include "foundation/KVStringUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("C_KVActivityLog", text);
}

} // namespace

QString C_KVActivityLog::Folder(const QString& userPath, const QDateTime& when)
{
    QString base = userPath;
    if (!base.isEmpty() && !base.endsWith('/'))
        base += '/';
    return base + QStringLiteral("Activity Logs/") + when.toString(QStringLiteral("yyyy/yyyy-MM/"));
}

QString C_KVActivityLog::BackupFile(const QString& userPath, const QDateTime& when)
{
    return Folder(userPath, when) + QStringLiteral("Backup Activity ") + when.toString(QStringLiteral("yyyy-MM-dd"))
        + QStringLiteral(".log");
}

QString C_KVActivityLog::RestoreFile(const QString& userPath, const QDateTime& start)
{
    // The "h" between hour and minute is added separately, because inside the date pattern it
    // would be replaced by the hour.
    return Folder(userPath, start) + QStringLiteral("Restore ") + start.toString(QStringLiteral("yyyy-MM-dd hh"))
        + QStringLiteral("h") + start.toString(QStringLiteral("mm")) + QStringLiteral(".log");
}

QString C_KVActivityLog::LineDate(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyy-MM-d hh:mm"));
}

// Leaves out leading units that are zero: 3725 gives 1h2m5s, 125 gives 2m5s and 59 gives 59s.
// Negative input counts as 0.
QString C_KVActivityLog::Duration(qint64 seconds)
{
    seconds = qMax<qint64>(seconds, 0);
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 - 60 * h;
    const qint64 s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1h%2m%3s").arg(h).arg(m).arg(s);
    if (m <= 0)
        return QStringLiteral("%1s").arg(s);
    return QStringLiteral("%1m%2s").arg(m).arg(s);
}

// Always shows all three units, so 59 gives 0h0m59s.
QString C_KVActivityLog::FullDuration(qint64 seconds)
{
    seconds = qMax<qint64>(seconds, 0);
    const qint64 h = seconds / 3600;
    return QStringLiteral("%1h%2m%3s").arg(h).arg(seconds / 60 - 60 * h).arg(seconds % 60);
}

QString C_KVActivityLog::ItemLine(
    const QDateTime& when, const QString& state, qint64 seconds, quint64 size, const QString& name)
{
    return LineDate(when) + QStringLiteral("  =>  ") + state + QStringLiteral("    ") + Tr("Duration")
        + QStringLiteral(" : ") + Duration(seconds) + QStringLiteral("    ") + Tr("File size") + QStringLiteral(" = ")
        + SizeToString(size, KVSIZE_DIGIT_3) + QStringLiteral("    ") + Tr("File name") + QStringLiteral(" = ") + name
        + QStringLiteral("\n");
}

QString C_KVActivityLog::BackupStartLine(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd hh:mm")) + QStringLiteral(" : ") + Tr("Backup started")
        + QStringLiteral("\n");
}

QString C_KVActivityLog::BackupEndLine(const QDateTime& when, bool cancelled)
{
    return when.toString(QStringLiteral("yyyy-MM-dd hh:mm")) + QStringLiteral(" : ")
        + (cancelled ? Tr("Backup canceled") : Tr("Backup ended")) + QStringLiteral("\n");
}

bool C_KVActivityLog::AppendToBackupLog(const QString& userPath, const QDateTime& when, const QString& text)
{
    return Append(BackupFile(userPath, when), text, true);
}

bool C_KVActivityLog::Append(const QString& path, const QString& text, bool createFolder)
{
    if (path.isEmpty())
        return false;
    // With createFolder false, the folder must already exist or the open below fails.
    if (createFolder && !ForcePrivateDirectory(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    if (!OpenPrivate(file, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    const QByteArray bytes = text.toUtf8();
    // A short write counts as failure, and the flush brings out errors that buffering would hide
    // until close, which returns nothing.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    return written;
}
