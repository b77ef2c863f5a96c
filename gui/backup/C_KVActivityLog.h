// The user's plain-text activity logs under "Activity Logs/" of the user data folder: the folder and
// file names, the line forms and the one append that every line goes through. The backup tab writes
// one file a day, the restore tab one file a run.
#pragma once

#include <QDateTime>
#include <QString>

class C_KVActivityLog
{
public:
    // "<user path>Activity Logs/yyyy/yyyy-MM/" for the moment given.
    static QString Folder(const QString& userPath, const QDateTime& when);
    // The folder followed by "Backup Activity yyyy-MM-dd.log".
    static QString BackupFile(const QString& userPath, const QDateTime& when);
    // The folder followed by "Restore yyyy-MM-dd hhhmm.log", named after the start of the run.
    static QString RestoreFile(const QString& userPath, const QDateTime& start);

    // "yyyy-MM-d hh:mm": the day of month without a leading zero.
    static QString LineDate(const QDateTime& when);
    // "1h2m5s", "1m0s" or "59s": the hours and minutes only when there are some.
    static QString Duration(qint64 seconds);
    // Always "HhMmSs", as the run summary writes it.
    static QString FullDuration(qint64 seconds);
    // One finished item: date, state, duration, size and name, ending with a line feed.
    static QString ItemLine(
        const QDateTime& when, const QString& state, qint64 seconds, quint64 size, const QString& name);

    // The backup log's start and end lines, dated "yyyy-MM-dd hh:mm".
    static QString BackupStartLine(const QDateTime& when);
    static QString BackupEndLine(const QDateTime& when, bool cancelled);
    // Appends the text to the backup file of that moment, making its month folder when missing.
    static bool AppendToBackupLog(const QString& userPath, const QDateTime& when, const QString& text);

    // Appends the text in UTF-8 as it stands, opening and closing the file for this one write; with
    // createFolder the missing folders are made first. A line that cannot be written is lost: false.
    static bool Append(const QString& path, const QString& text, bool createFolder);
};
