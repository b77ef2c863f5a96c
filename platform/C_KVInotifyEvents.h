// File events of one folder tree through inotify, for a daemon without the rights to watch whole file
// systems: a watch per folder, added as folders appear; the two halves of a move paired by their
// cookie into one rename, an unpaired half read as a deletion or a creation; the files of a folder
// that arrives already filled reported as created; a write ended by its close reported as a change.
#pragma once

#include "platform/C_KVFileEventQueue.h"

#include <QHash>

struct inotify_event;

class C_KVInotifyEvents : public C_KVFileEventQueue
{
public:
    explicit C_KVInotifyEvents(const QString& root);
    ~C_KVInotifyEvents() override;
    C_KVInotifyEvents(const C_KVInotifyEvents&) = delete;
    C_KVInotifyEvents& operator=(const C_KVInotifyEvents&) = delete;

    bool Open() override;
    // Watches the whole tree; a watch limit reached on the way is reported as lost events.
    bool Clone(const s_KVFileEventClone& request) override;
    int64_t Read(char* buffer, int64_t size, int timeoutMs) override;

private:
    struct s_MoveFrom {
        bool pending = false;
        uint32_t cookie = 0;
        QByteArray path;
        bool folder = false;
    };

    // Watches the folder and every folder below; with report, what it holds is reported as created.
    void AddTree(const QByteArray& folder, bool report);
    bool AddWatch(const QByteArray& folder);
    void ForgetTree(const QByteArray& folder, bool removeWatches);
    void RenameTree(const QByteArray& from, const QByteArray& to);
    void Handle(const inotify_event& event);
    // The half of a move whose other half never came: the item left the tree.
    void FlushMoveFrom();

    QByteArray m_root;
    int m_fd = -1;
    QHash<int, QByteArray> m_folders;
    s_MoveFrom m_moveFrom;
    bool m_limitReported = false;
};
