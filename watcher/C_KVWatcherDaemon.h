// The watcher daemon's work: finds the clients that announced themselves with a marker in the shared
// folder, makes and removes their FIFOs, and turns each record of the file-event device into one line
// written into the FIFO of every client.
#pragma once

#include "platform/I_KVFileEventDevice.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <map>
#include <sys/types.h>

class C_KVWatcherDaemon
{
public:
    static constexpr int64_t kReadSize = 131072;

    explicit C_KVWatcherDaemon(const QString& folder = QStringLiteral("/tmp/KVFSWatcher"),
        const QString& home = QString::fromLocal8Bit(qgetenv("HOME")));
    // Closes the FIFOs; they stay in the folder for the clients, and the next start replaces them.
    ~C_KVWatcherDaemon();
    C_KVWatcherDaemon(const C_KVWatcherDaemon&) = delete;
    C_KVWatcherDaemon& operator=(const C_KVWatcherDaemon&) = delete;

    // Another process of the name runs that started before the process self (0: this one). Of two
    // daemons started together only the later leaves, so one always stays.
    static bool isServiceAlreadyRunning(const char* name = "KVMacFSWatcher", qint32 self = 0);

    // Removes the FIFOs of an earlier run, checks the clients, opens and clones the device. False,
    // with the reason printed, when the device cannot be had: the daemon then has nothing to do.
    bool Start(I_KVFileEventDevice& device);
    // One turn of the loop: a read (at most a second, so that clients are checked while the system
    // is idle) with what follows it closely, a client check when 5 s have passed, the lines of what
    // was read.
    void Turn(I_KVFileEventDevice& device);

    // One client check: FIFOs of ended clients removed, FIFOs made for new ones.
    void managePipes();
    // The PIDs of live clients; markers of processes that are gone are deleted.
    QStringList GetClientsPIDs();
    // The lines of the events of one read.
    void print_event(const char* buffer, int64_t length);
    // Decodes the argument at entry, with remaining bytes left in the read: its type, or -1 when it
    // does not fit (the read is over). consumed receives its size; a path is appended to the line.
    static int dump_entry(const char* entry, int64_t remaining, int64_t& consumed, QByteArray& line);

    // The PIDs that have a FIFO, in table order.
    QStringList PipePIDs() const;
    static QByteArray EventName(int32_t type);

private:
    struct s_Pipe {
        int fd = -1;
        uid_t uid = 0;
        gid_t gid = 0;
        QVector<gid_t> groups;
        // Bytes of a line the FIFO had no room for yet.
        QByteArray tail;
        // Lines were dropped for want of room: the client is owed the lost-events line.
        bool lost = false;
    };
    struct s_Client {
        uid_t uid = 0;
    };

    // The folder, opened without following a link; -1 when missing.
    int OpenFolder() const;
    void RemoveStalePipes();
    void RemovePipe(const QString& pid, int folder);
    void CreatePipe(const QString& pid, uid_t uid, int folder);
    // The line of the trash rule: a rename into a trash folder is the deletion of its source.
    QByteArray ApplyTrashRule(const QByteArray& line) const;
    void Deliver(const QByteArray& line, const QList<QByteArray>& paths);
    void DeliverLost();
    // Writes what fits without waiting; false when the FIFO is full.
    static bool Push(s_Pipe& pipe, const QByteArray& bytes);
    void Send(s_Pipe& pipe, const QByteArray& line);
    // Whether the client's user may list the folders the paths are in.
    bool MaySee(const s_Pipe& pipe, const QList<QByteArray>& paths) const;
    static void Say(const QString& text);

    QString m_folder;
    QByteArray m_home;
    std::map<QString, s_Pipe> m_pipes;
    QHash<QString, s_Client> m_clients;
    QDateTime m_lastClientCheck;
    QByteArray m_buffer;
};
