/*
 * Collects the Cleanup behaviour's figures per category and drives the dialog with them.
 * Computation reports fill one pair of arrays and deletion reports another, without touching each
 * other. The computed sums are read by the dialog when WaitForValidation moves it to its
 * confirmation phase; deletion totals are pushed to it at each report, and CleanupEnded closes it.
 * Without a Cleanup behaviour nothing is connected and the sums stay 0.
 */
#include "gui/backup/C_KVBackupCleanupBehavior.h"

#include "behavior/C_KVBehaviorCleanup.h"
#include "behavior/C_KVBehaviorManager.h"
#include "gui/backup/C_KVBackupCleanupDlg.h"

C_KVBackupCleanupBehavior::C_KVBackupCleanupBehavior(C_KVBackupCleanupDlg* dialog)
    : m_dialog(dialog)
{
    C_KVBehaviorManager* manager = GetKVBehaviorManager();
    C_KVBehaviorCleanup* cleanup = manager ? manager->GetBehaviorCleanup() : nullptr;
    if (!cleanup)
        return;
    // The engine emits from its delivery thread: these arrive queued on the main thread.
    connect(cleanup, &C_KVBehaviorCleanup::CleanupEnded, this, &C_KVBackupCleanupBehavior::CleanupEnded);
    connect(cleanup, &C_KVBehaviorCleanup::CalculateCleanupProgress, this,
        &C_KVBackupCleanupBehavior::CalculateCleanupProgress);
    connect(cleanup, &C_KVBehaviorCleanup::CleanupProgress, this, &C_KVBackupCleanupBehavior::CleanupProgress);
    connect(cleanup, &C_KVBehaviorCleanup::WaitForValidation, this, &C_KVBackupCleanupBehavior::WaitForValidation);
}

ulong32 C_KVBackupCleanupBehavior::ComputedCount() const
{
    ulong32 count = 0;
    for (ulong32 one : m_computedCount)
        count += one;
    return count;
}

ulong64 C_KVBackupCleanupBehavior::ComputedSize() const
{
    ulong64 size = 0;
    for (ulong64 one : m_computedSize)
        size += one;
    return size;
}

void C_KVBackupCleanupBehavior::CleanupEnded()
{
    if (m_dialog)
        m_dialog->done(0);
}

void C_KVBackupCleanupBehavior::CalculateCleanupProgress(e_KVBackupCategory category, ulong32 count, ulong64 size)
{
    if (!IsCategory(category))
        return;
    // A report replaces the category's earlier one instead of adding to it: 10 and then 25 count
    // as 25. The range test above keeps the index inside the arrays.
    m_computedCount[category] = count;
    m_computedSize[category] = size;
}

void C_KVBackupCleanupBehavior::CleanupProgress(e_KVBackupCategory category, ulong32 count, ulong64 size)
{
    if (!IsCategory(category))
        return;
    m_deletedCount[category] = count;
    m_deletedSize[category] = size;
    unsigned long deleted = 0;
    unsigned long long freed = 0;
    // The dialog takes one total, so the categories are summed again at each report: 30 deleted in
    // one and 12 in another give 42.
    for (int one = 0; one < kCategories; ++one) {
        deleted += m_deletedCount[one];
        freed += m_deletedSize[one];
    }
    if (m_dialog)
        m_dialog->Purging(deleted, freed);
}

void C_KVBackupCleanupBehavior::WaitForValidation()
{
    m_totalCount += ComputedCount();
    if (m_dialog)
        m_dialog->Waiting();
}
