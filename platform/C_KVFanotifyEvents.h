// File events of whole file systems through fanotify, for a daemon with the rights to watch them:
// each event names its folder by a file handle and the item by its name, and the handle is turned
// back into the folder's path. The daemon's own events are left out.
#pragma once

#include "platform/C_KVFileEventQueue.h"

#include <QHash>

struct fanotify_event_metadata;

class C_KVFanotifyEvents : public C_KVFileEventQueue
{
public:
    // The file systems that hold the roots are watched, each once.
    explicit C_KVFanotifyEvents(const QStringList& roots);
    ~C_KVFanotifyEvents() override;
    C_KVFanotifyEvents(const C_KVFanotifyEvents&) = delete;
    C_KVFanotifyEvents& operator=(const C_KVFanotifyEvents&) = delete;

    bool Open() override;
    bool Clone(const s_KVFileEventClone& request) override;
    int64_t Read(char* buffer, int64_t size, int timeoutMs) override;

private:
    // One record of a read: its header, copied out, and its bytes with the information records.
    void Handle(const fanotify_event_metadata& event, const char* record);
    // The path an information record names; empty when its folder is gone.
    QByteArray PathOf(const char* info, int size) const;

    QStringList m_roots;
    int m_fd = -1;
    // A descriptor on each watched file system, by its identity, to open handles with.
    QHash<QByteArray, int> m_mounts;
};
