// The Restore tab's controller: owns the restore destination mirror and makes the restore-side
// category mirrors, starts a restore (after the mobile-network notice), turns the Restore
// behaviour's signals into rows, figures, footer and report, and answers the engine's questions.
#pragma once

#include "behavior/KVBridgeRecords.h"
#include "gui/backup/C_KVBackupSaveRestoPanelBehavior.h"

#include <QHash>
#include <QObject>
#include <QStringList>

class C_KVBackupRestoreConf;
class C_KVBackupRestorePanel;

class C_KVBackupRestorePanelBehavior : public QObject, public C_KVBackupSaveRestoPanelBehavior
{
    Q_OBJECT
public:
    C_KVBackupRestorePanelBehavior();
    ~C_KVBackupRestorePanelBehavior() override;

    virtual void Cancel_old(unsigned char) { }
    virtual void UnCancel() { }
    void SetState(E_KVBackupGUIState state) override;
    bool Init() override;
    bool Connect();

    C_KVBackupRestoreConf* GetRestoreConf() const { return m_restoreConf; }
    bool LaunchRestoreCommand();
    void RestorePopupNetworkType();
    void EmptyAllSelections();
    bool CheckSelectionHasSubversion() const { return false; }
    quint64 GetRestoreTotalSize() const;
    quint64 GetRestoreCurrentSize() const;
    quint64 GetRestoreTotalNb() const;
    quint64 GetRestoreCurrentNb() const;
    void WaitForTotalPurge() { m_waitForTotalPurge = true; }
    quint64 GetAllMailersSize() const { return 0; }
    quint64 GetAllMailersNb() const { return 0; }
    void SetGUIModalMode(bool on);
    void SetFooterSpeedText(const QString& text);
    void RestoreStarted();
    void RestoreEnded();
    void SetForceRestore(bool force);
    void EnterModalBuildCache();
    void LeaveModalBuildCache();

    bool IsRestoreRunning() const { return m_restoreRunning; }
    bool IsItemDownloading() const { return m_downloading; }
    e_KVNetworkType NetworkType() const { return m_networkType; }

public slots:
    void RestorationStarted();
    void RestorationEnded(bool isCanceled);
    void RestoreProgress(
        e_KVBackupCategory category, ulong64 currentSize, ulong64 totalSize, ulong32 currentNb, ulong32 totalNb);
    void StartDataDownload(const QString& name, e_KVRoot root, ulong64 size);
    void ProgressDataDownload(ulong64 current, ulong64 total);
    void EndDataDownload(const QString& name, e_KVRestoreDataResult result);
    void AskForAlternativePath(const QString& driveError);
    void MessageResumeOrCancel(e_KVRestoreMessage message);
    void AskForMailRestorationToContinue(const QStringList& names);
    void ConfUpdate();
    void NetworkTypeChangedSlot(e_KVNetworkType type);

private:
    C_KVBackupRestorePanel* View() const;
    // Footer text and animation of the main panel, only while online.
    void Footer(const QString& text, int animation);

    QHash<int, quint64> m_totalSize;
    QHash<int, quint64> m_currentSize;
    QHash<int, quint32> m_totalNb;
    QHash<int, quint32> m_currentNb;
    bool m_waitForTotalPurge = false;
    bool m_downloading = false;
    bool m_restoreRunning = false;
    C_KVBackupRestoreConf* m_restoreConf = nullptr;
    e_KVNetworkType m_networkType = KVNETTYPE_WIRED;
};
