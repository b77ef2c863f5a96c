// The interface's side of the selection: each category's mode and manual selection, the default and
// all-files selections, and the size calculation of what is selected.
#pragma once

#include "behavior/KVBridgeRecords.h"
#include "behavior/KVSelectionMetaTypes.h"

#include <QObject>

// A selection is addressed by mode and category together. The Ret_ signals repeat both, so a
// receiver can match an answer to its question when several are open.
class C_KVBehaviorSelection : public QObject
{
    Q_OBJECT
public:
    C_KVBehaviorSelection() = default;

public slots:
    virtual void SetManualSelection(e_KVBackupSelectMode mode, e_KVBackupCategory category, s_KVDataSelection selection)
        = 0;
    virtual void SetSelectionMode(
        e_KVBackupSelectMode mode, e_KVBackupCategory category, e_KVBackupAutoManualMode value)
        = 0;
    // Default arguments follow the static type: a call through this class without a category means
    // KVCATEGORY_FILES, but an override has to repeat the default to offer it through its own
    // type.
    virtual void SetSelectionAllFiles(e_KVBackupSelectMode mode, e_KVBackupCategory category = KVCATEGORY_FILES) = 0;
    virtual void SetAllToDefault() = 0;
    virtual void ClearManualSelection(e_KVBackupSelectMode mode, e_KVBackupCategory category) = 0;
    virtual void AskManualDefaultSelection(e_KVBackupSelectMode mode, e_KVBackupCategory category) = 0;
    virtual void AskManualSelection(e_KVBackupSelectMode mode, e_KVBackupCategory category) = 0;
    virtual void AskSelectionMode(e_KVBackupSelectMode mode, e_KVBackupCategory category) = 0;
    // Neither the calculation signals nor CancelCalculateSelection name a mode, so the caller has
    // to remember which one it started.
    virtual void StartCalculateSelection(e_KVBackupSelectMode mode) = 0;
    virtual void CancelCalculateSelection() = 0;

signals:
    void Ret_AskManualDefaultSelection(
        e_KVBackupSelectMode mode, e_KVBackupCategory category, s_KVDataSelection selection);
    void Ret_AskManualSelection(e_KVBackupSelectMode mode, e_KVBackupCategory category, s_KVDataSelection selection);
    void Ret_AskSelectionMode(e_KVBackupSelectMode mode, e_KVBackupCategory category, e_KVBackupAutoManualMode value);
    void CalculateSelectionStarted();
    // After isCancel the last CalculateProgress figures are those of an unfinished count.
    void CalculateSelectionEnded(bool isCancel);
    // Items and bytes counted so far for one category.
    void CalculateProgress(e_KVBackupCategory category, ulong32 nb, ulong64 size);
};
