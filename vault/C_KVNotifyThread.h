// Turns the change notices of the file-system watcher into engine commands: a change of an item the
// backup strategy selects, and every change of the tree except a content modification.
#pragma once

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

class C_KVBackupStrategy;
class C_KVNotifier;
class I_KVCommand;
class I_KVDataInfo;
class I_KVWatchFileSystem;
struct s_KVNotification;

class C_KVNotifyThread : public QThread
{
public:
    C_KVNotifyThread();
    // Stops the notifier and waits for the loop to end before the notifier and the strategy go.
    // The watcher, which feeds the notifier, must be deleted first.
    ~C_KVNotifyThread() override;
    C_KVNotifyThread(const C_KVNotifyThread&) = delete;
    C_KVNotifyThread& operator=(const C_KVNotifyThread&) = delete;

    // Keeps the watcher (not owned), makes and starts the notifier on the first call and connects it
    // to the watcher; false without a watcher.
    bool Init(I_KVWatchFileSystem* watcher);
    // Takes ownership of the strategy and deletes the previous one; notices wait until the first one.
    // The notifier's exclusion settings are read again in any case.
    void SetSelection(C_KVBackupStrategy* strategy);
    // Sends the commands of one notice; the notice stays the caller's.
    void ProcessNotification(const s_KVNotification* notice);

protected:
    void run() override;

private:
    void ApplySettings();
    bool IsSelected(const I_KVDataInfo* record);
    static void Send(uint32_t id, int32_t kind, const I_KVDataInfo* first, const I_KVDataInfo* second);

    I_KVWatchFileSystem* m_watcher = nullptr;
    C_KVBackupStrategy* m_strategy = nullptr;
    C_KVNotifier* m_notifier = nullptr;
    std::atomic<bool> m_stop { false };
    bool m_paused = true;
    // Guards the paused flag and the strategy: a notice is tested under it, so SetSelection never
    // deletes a strategy that is being asked.
    QMutex m_mutex;
    QWaitCondition m_resumed;
};
