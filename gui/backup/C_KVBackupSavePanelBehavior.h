// The Backup tab's controller: turns the Save behaviour's run and upload signals into the upload log
// the tab shows, keeps the footer and tray in step with the backup, warns of a backup over a mobile
// network, and offers the backup side's operations to the wizards, the settings and the other tab.
#pragma once

#include "behavior/KVBridgeRecords.h"
#include "gui/backup/C_KVBackupSaveQueueElt.h"
#include "gui/backup/C_KVBackupSaveRestoPanelBehavior.h"
#include "gui/shell/I_KVBackupPendingQueue.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

class C_KVBackupMainPanelBehavior;
class C_KVBackupSavePanel;

class C_KVBackupSavePanelBehavior : public QObject,
                                    public C_KVBackupSaveRestoPanelBehavior,
                                    public I_KVBackupPendingQueue
{
    Q_OBJECT
public:
    C_KVBackupSavePanelBehavior();
    ~C_KVBackupSavePanelBehavior() override;

    void SetState(E_KVBackupGUIState state) override;
    // True when all eight connections were made.
    bool Init() override;

    void ResetNumberAndSize();
    void SetCleanupEnabled(bool enabled);
    void SetShowSavedFilesEnabled(bool enabled);
    // The entries still pending: their total size, and their number through count.
    quint64 QueueGetPendingSize(int& count) const override;

    const QList<st_BackupSaveQueueElt*>& Queue() const { return m_queue; }
    bool IsBackupRunning() const { return m_running; }
    e_KVNetworkType NetworkType() const { return m_networkType; }
    C_KVBackupSavePanel* View() const;
    // True while a change of the queue waits for the log's next refresh.
    bool IsRefreshPending() const { return m_refreshPending; }

public slots:
    // Slots, since the account options and the Settings tab reach them by name.
    void SetGlobalAutomaticMode(bool automatic);
    // A backup now; the flag is not used.
    void SetAutomaticSelection(bool automatic);
    void BackupStarted();
    void BackupEnded();
    // The upload about to start is of an item the service holds in another state.
    void StartUpdateUpload(ulong64 id);
    void StartUpload(ulong64 id);
    void EndUpload(ulong64 id, bool ok, ulong64 size);
    void ProgressUpload(ulong64 id, ulong64 done, ulong64 total);
    void AddDataToUpload(ulong64 id, e_KVRoot root, const QString& name, ulong64 size);
    void NetworkTypeChangedSlot(e_KVNetworkType type);
    void BackupPopupNetworkType();

private:
    void BackupQueueEnqueue(quint64 id, const QString& name, long root, quint64 size, e_KVBackupSaveState state);
    int BackupQueueFindById(quint64 id) const;
    int BackupQueueFindByState(e_KVBackupSaveState state) const;
    void BackupQueueSetState(int index, e_KVBackupSaveState state);
    void BackupQueueSetDate(int index, const QDateTime& date);
    void BackupQueueDeleteOlder(int index);
    void BackupQueueDequeue(int count);
    void BackupQueueRemoveQueuedElements();
    void DeleteBackupQueue();
    // The log shows the queue at most every kRefreshMs: a first backup changes it three times a file.
    void Refresh(int first);
    void RefreshNow();

    C_KVBackupMainPanelBehavior* Main() const;
    bool Online() const;
    static bool UnlimitedPause();
    void CheckSpace() const;

    bool m_firstStartPending = true;
    bool m_running = false;
    QList<st_BackupSaveQueueElt*> m_queue;
    bool m_automatic = false;
    e_KVNetworkType m_networkType = KVNETTYPE_WIRED;
    QTimer m_refreshTimer;
    QElapsedTimer m_lastRefresh;
    bool m_refreshPending = false;
    // The entry the log's window moves around at the next refresh, by id: entries go meanwhile.
    quint64 m_refreshAround = 0;
};
