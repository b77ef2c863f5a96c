// Reader thread of the watcher daemon's pipe: announces this client with a marker file, waits for the
// FIFO the daemon makes beside it and turns each event line into one signal.
#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>

class C_KVDirectoryWatcher : public QThread
{
    Q_OBJECT

public:
    explicit C_KVDirectoryWatcher(QObject* parent = nullptr);
    // Ends the thread; a reader still holding the marker removes it.
    ~C_KVDirectoryWatcher() override;
    C_KVDirectoryWatcher(const C_KVDirectoryWatcher&) = delete;
    C_KVDirectoryWatcher& operator=(const C_KVDirectoryWatcher&) = delete;

    // Starts reading. Every reader of the process shares one marker and one FIFO, so only one of them
    // reads at a time: false while another reader holds the pipe. The drive only names the reader.
    bool Init(const QString& drive);
    // Stops the thread (it never stays in a read longer than a short poll), waits for it at most 3 s
    // and deletes the marker.
    void Shut();

    const QString& GetDrive() const { return m_drive; }
    // How many reads of the FIFO gave bytes since the start.
    int Reads() const { return m_reads.load(); }

    // The folder shared with the daemon. Tests point it elsewhere before any reader starts.
    static void SetPipeFolder(const QString& folder);
    static QString GetPipeFolder();
    // The marker of this process: the folder + "/[" + process ID + "]"; the FIFO adds ".dat".
    static QString GetPipeFile();

    // A path from the pipe goes on only when it is absolute, holds no NUL and no "." or ".." part
    // (backslashes count as separators, as the watcher set turns them into "/").
    static bool IsAcceptablePath(const QString& path);

    // One event line of the pipe (without its line feed) as the signal it stands for.
    struct s_Event {
        // LOST: the daemon lost events; the reader makes the next backup scan in full.
        enum e_Kind { RENAMED, ADDED, REMOVED, MODIFIED, LOST } kind = MODIFIED;
        QString path;
        // The new path of a rename.
        QString newPath;
    };
    // False for a line of no known event or with a path that is not acceptable.
    static bool DecodeLine(const QByteArray& line, s_Event& event);

signals:
    void Renamed(QString path, QString newPath);
    void Added(QString path);
    void Removed(QString path);
    void Modified(QString path);

protected:
    void run() override;

private:
    enum e_ReadEnd { READ_STOPPED, READ_ENDED, READ_FAILED };

    bool KeepReading() const { return m_active && !m_stop; }
    // Waits until a FIFO lies at the path; false when the reader stops first.
    bool WaitForPipe(const QString& fifo);
    e_ReadEnd ReadPipe(int fd, const QString& fifo);
    void TakeLines(QByteArray& pending);
    void Interpret(const QByteArray& line);
    void Release();

    QString m_drive;
    // The marker this reader made; the class-wide one may be moved by a test after the start.
    QString m_marker;
    bool m_discarding = false;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_active { false };
    std::atomic<int> m_reads { 0 };

    // The reader that holds the marker and reads the FIFO.
    static std::atomic<C_KVDirectoryWatcher*> s_reader;
};
