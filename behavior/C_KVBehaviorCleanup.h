// The interface's side of the clean-up started by hand: what would be deleted, the wait for the
// user's go-ahead, and what was deleted.
#pragma once

#include "behavior/KVBridgeRecords.h"
#include "behavior/KVSelectionMetaTypes.h"

#include <QObject>

class C_KVBehaviorCleanup : public QObject
{
    Q_OBJECT
public:
    C_KVBehaviorCleanup() = default;

public slots:
    virtual void Start() = 0;
    virtual void Cancel() = 0;
    virtual void OkToDelete() = 0;

signals:
    void CleanupStarted();
    void CleanupEnded();
    void CalculateCleanupProgress(e_KVBackupCategory category, ulong32 nb, ulong64 size);
    void CleanupProgress(e_KVBackupCategory category, ulong32 nb, ulong64 size);
    void WaitForValidation();
};
