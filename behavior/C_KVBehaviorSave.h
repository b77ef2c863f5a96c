// The interface's side of backing up: back up now, pause, resume and cancel; the run's start and end,
// the pauses, the items queued for upload and each upload's progress and end.
#pragma once

#include "behavior/KVBridgeRecords.h"

#include <QObject>

class C_KVBehaviorSave : public QObject
{
    Q_OBJECT
public:
    C_KVBehaviorSave() = default;

public slots:
    virtual void Start() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void Cancel() = 0;

signals:
    void BackupStarted();
    void BackupPaused();
    void BackupResumed();
    void BackupEnded();
    // The size the item will have on the service.
    void AddDataToUpload(ulong64 ID, e_KVRoot vault, QString name, ulong64 size);
    // Before StartUpload of an item the service holds in another state: the upload updates it.
    void StartUpdateUpload(ulong64 ID);
    void StartUpload(ulong64 ID);
    void ProgressUpload(ulong64 ID, ulong64 current, ulong64 total);
    void EndUpload(ulong64 ID, bool sendOK, ulong64 size);
};
