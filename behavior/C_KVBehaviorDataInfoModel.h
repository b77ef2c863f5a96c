// The interface's side of the data models: the trees of vault roots to back up from and to restore
// from, and the selection made in each.
#pragma once

#include "behavior/KVBridgeRecords.h"
#include "behavior/KVSelectionMetaTypes.h"

#include <QObject>

class C_KVBehaviorDataInfoModel : public QObject
{
    Q_OBJECT
public:
    C_KVBehaviorDataInfoModel() = default;

public slots:
    virtual void AskModel(e_KVModelType type) = 0;
    virtual void ResetModel(e_KVModelType type) = 0;
    virtual void AskCurrentSelection(e_KVModelType type) = 0;
    virtual void SetCurrentSelection(e_KVModelType type, s_KVDataSelection selection) = 0;
    virtual void IsSelectionEmpty(e_KVModelType type) = 0;
    virtual void ResetBackupCategorySelection() = 0;
    virtual void AddBackupCategory(e_KVBackupCategory category) = 0;

signals:
    // The model object itself; null when there is none.
    void Ret_AskModel(e_KVModelType type, void* model);
    void Ret_ResetModel(e_KVModelType type, bool done);
    void Ret_AskCurrentSelection(e_KVModelType type, s_KVDataSelection selection);
    void Ret_IsSelectionEmpty(e_KVModelType type, bool empty);
};
