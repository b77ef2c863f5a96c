// The change-notification filter between the watcher and its consumer: drops notices about places
// that are never backed up, makes one move of a removal and an addition of the same file name that
// come close together, and queues the rest, which the consumer takes one at a time.
#pragma once

#include "data/I_KVNotifier.h"

#include <QMutex>
#include <QQueue>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

class C_KVNotifier : public QThread, public I_KVNotifier
{
public:
    C_KVNotifier();
    // Stops, waits for the filter's thread and deletes the notices still queued.
    ~C_KVNotifier() override;
    C_KVNotifier(const C_KVNotifier&) = delete;
    C_KVNotifier& operator=(const C_KVNotifier&) = delete;

    // hidden and system: whether hidden and system items are wanted.
    void SetParam(bool hidden, bool system);
    // Called on the watcher's thread.
    void AddNotification(s_KVNotification* notice) override;
    // Blocks until a notice is ready and hands it over; null once the filter is stopping.
    s_KVNotification* GetNotification();
    // Wakes every waiter for good: the filter's thread ends and GetNotification returns null. Notices
    // arriving afterwards are deleted.
    void Stop();

    // Whether notices about the path are dropped.
    bool CheckExclusion(const QString& path) const;

protected:
    void run() override;

private:
    // A hidden component anywhere in the path, unless hidden items are wanted.
    bool CheckParentExclusion(const QString& path) const;

    // How long a removal or an addition waits for its partner.
    static constexpr int kPairingMs = 250;

    // Sleeps the pairing pause, cut short when the filter stops.
    void PairingPause();
    // Takes out of the queue the first notice whose file name is the given one; null when none.
    static s_KVNotification* TakeSameName(QQueue<s_KVNotification*>& queue, const QString& fileName);
    void Output(s_KVNotification* notice);

    QQueue<s_KVNotification*> m_output;
    QQueue<s_KVNotification*> m_additions;
    QQueue<s_KVNotification*> m_removals;
    QMutex m_inputMutex;
    QWaitCondition m_inputReady;
    QMutex m_outputMutex;
    QWaitCondition m_outputReady;
    std::atomic<bool> m_stopping { false };
    std::atomic<bool> m_hidden { false };
    std::atomic<bool> m_system { false };
};
