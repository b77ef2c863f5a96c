// The cleanup dialog's controller: keeps, per category, what the engine would delete and what it has
// deleted so far, and turns the Cleanup behaviour's answers into the dialog's phases.
#pragma once

#include "behavior/KVBridgeRecords.h"
#include "behavior/KVSelectionMetaTypes.h"

#include <QObject>

class C_KVBackupCleanupDlg;

class C_KVBackupCleanupBehavior : public QObject
{
    Q_OBJECT
public:
    // Every category the engine reports on, so that the totals never leave out what it deletes.
    static constexpr int kCategories = KVCATEGORY_COUNT;

    explicit C_KVBackupCleanupBehavior(C_KVBackupCleanupDlg* dialog);

    void Shut() { }

    // The sums of the computed values over the categories.
    ulong32 ComputedCount() const;
    ulong64 ComputedSize() const;
    ulong32 TotalCount() const { return m_totalCount; }

public slots:
    void CleanupEnded();
    void CalculateCleanupProgress(e_KVBackupCategory category, ulong32 count, ulong64 size);
    void CleanupProgress(e_KVBackupCategory category, ulong32 count, ulong64 size);
    void WaitForValidation();

private:
    static bool IsCategory(int category) { return category >= 0 && category < kCategories; }

    C_KVBackupCleanupDlg* m_dialog;
    ulong32 m_computedCount[kCategories] = {};
    ulong64 m_computedSize[kCategories] = {};
    ulong32 m_deletedCount[kCategories] = {};
    ulong64 m_deletedSize[kCategories] = {};
    ulong32 m_totalCount = 0;
};
