// The interface's side of restoring: start, pause, resume and cancel a restore, follow its progress
// and items, and answer the questions the restore asks the user on its way.
#pragma once

#include "behavior/KVBridgeRecords.h"
#include "behavior/KVSelectionMetaTypes.h"

#include <QObject>
#include <QStringList>

class C_KVBehaviorRestore : public QObject
{
    Q_OBJECT
public:
    C_KVBehaviorRestore() = default;

public slots:
    virtual void Start() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void Cancel() = 0;
    // "" when the user declined.
    virtual void SetAlternativePath(QString path) = 0;
    virtual void ContinueMailRestoration(bool continueRestoration) = 0;
    // cancel: the user chose not to go on.
    virtual void SetMessageReturn(e_KVRestoreMessage message, bool cancel) = 0;

signals:
    void RestorationStarted();
    void RestorationPaused();
    void RestorationResumed();
    void RestorationEnded(bool isCanceled);
    // The place that is not available.
    void AskForAlternativePath(QString driveError);
    void MessageResumeOrCancel(e_KVRestoreMessage message);
    void RestoreProgress(
        e_KVBackupCategory category, ulong64 currentSize, ulong64 totalSize, ulong32 currentNb, ulong32 totalNb);
    void StartDataDownload(QString name, e_KVRoot vault, ulong64 size);
    void ProgressDataDownload(ulong64 current, ulong64 total);
    void EndDataDownload(QString name, e_KVRestoreDataResult result);
    void AskForMailRestorationToContinue(QStringList mailerName);
};
