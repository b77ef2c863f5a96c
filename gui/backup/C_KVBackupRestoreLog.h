// The Restore tab's list of recently restored items, at most 50 lines with the newest on top, and
// the run's record beside it: the failed and already-present items for the stop and end dialogs and
// the run's activity log file, to which each finished item adds its line.
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QProgressBar;
class QTableWidget;
class QTableWidgetItem;
class QWidget;

enum e_KVBackupRestoreState : int {
    KVRESTORESTATE_DOWNLOADING = 0,
    KVRESTORESTATE_RESTORED = 1,
    KVRESTORESTATE_PRESENT = 2,
    KVRESTORESTATE_ERROR = 3,
    KVRESTORESTATE_CANCELED = 4,
    KVRESTORESTATE_INFO = 5,
};

struct s_KVRestoreLogEntry {
    QString name;
    // When the line came; the end of the transfer once the line left state 0.
    QDateTime time;
    quint64 size = 0;
    e_KVBackupRestoreState state = KVRESTORESTATE_DOWNLOADING;
    long root = 0;
};

struct s_KVRestoreFailedItem {
    QString name;
    QString endTime;
    quint64 size = 0;
    long root = 0;
};

struct s_KVRestorePresentItem {
    QString name;
    quint64 size = 0;
};

class C_KVBackupRestoreLog : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxLines = 50;

    // The table is made empty inside the parent; its status texts are translated here, once.
    explicit C_KVBackupRestoreLog(QWidget* parent);
    ~C_KVBackupRestoreLog() override;

    QTableWidget* Table() const { return m_table; }
    // The current date and time; tests give their own.
    void SetClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    QString StatusText(e_KVBackupRestoreState state) const;

    void AddLogLine(const QString& name, quint64 size, e_KVBackupRestoreState state, long root);
    void AddLogLineInfo(const QString& text);
    // Position 0 is the oldest line, the bottom row; a position outside the lines does nothing.
    void EraseLogLine(int index);
    void SetCurrentProgressBar(quint64 downloaded);
    QProgressBar* CurrentProgressBar() const;
    const QList<s_KVRestoreLogEntry>& Entries() const { return m_entries; }

    int GetFilesInErrorLog() const { return m_failed.size(); }
    quint64 GetFileSizeInErrorLog() const;
    int GetFilesSkippedInLog() const { return m_present.size(); }
    quint64 GetFileSizeSkippedInLog() const;
    const QList<s_KVRestoreFailedItem>& FailedItems() const { return m_failed; }
    const QList<s_KVRestorePresentItem>& PresentItems() const { return m_present; }
    // The newest failed item leaves the list: the one a user stop interrupted.
    bool TakeLastFailed(s_KVRestoreFailedItem& item);

    void SetUserStopped(bool stopped) { m_userStopped = stopped; }
    bool IsUserStopped() const { return m_userStopped; }

    // A new run: its start, its file in the month folder of the start (made here), the stop flag,
    // the current bar and the failed and present items all start afresh.
    void InitRestoreLogFile(const QString& userPath);
    QString LogFilePath() const { return m_logPath; }
    QDateTime RunStart() const { return m_runStart; }
    // Appends the text to the run's file as it stands; clearFirst clears the start-line mark.
    void AddLogLineToFile(const QString& text, bool clearFirst);
    void AddFirstLogLine();
    void AddLastLogLine(bool cancelled);
    void EndRestoreLogFile();
    // Ends the newest line of that name still downloading; see the .cpp.
    void ChgLogLineState(QString name, e_KVBackupRestoreState state, bool updateRow, bool writeLine);
    // The item line of the entry at the position, with that duration; nothing past the end.
    void AddLogLineToFile(int index, qint64 seconds);

private:
    QDateTime Now() const;
    QFont LineFont(bool bold) const;
    void FitColumns();
    QTableWidgetItem* MakeItem(const QString& text, bool bold, bool centred) const;
    // Drops the bottom row and the oldest entry once the table holds its 50 lines.
    void MakeRoom();
    void InsertTopRow(const QList<QTableWidgetItem*>& items, const s_KVRestoreLogEntry& entry);
    void DeleteProgressBar();

    QTableWidget* m_table = nullptr;
    QStringList m_statusTexts;
    QList<s_KVRestoreLogEntry> m_entries;
    QList<s_KVRestoreFailedItem> m_failed;
    QList<s_KVRestorePresentItem> m_present;
    QPointer<QProgressBar> m_progress;
    bool m_userStopped = false;
    bool m_firstLineWritten = false;
    QDateTime m_runStart;
    QString m_logPath;
    std::function<QDateTime()> m_clock;
};
