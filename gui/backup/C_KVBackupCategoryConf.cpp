/*
 * Carries one category's selection between the interface and the Selection behaviour by request
 * and answer. Load and SetToDefault only send requests; the values come back through the Ret_
 * slots, which store them and emit ConfUpdate. Save sends the members the other way. Each of these
 * calls looks the behaviour up afresh and returns false when there is none, so true means that the
 * requests were sent, not that new values are in place.
 */
#include "gui/backup/C_KVBackupCategoryConf.h"

#include "behavior/C_KVBehaviorManager.h"
#include "behavior/C_KVBehaviorSelection.h"

#include <utility>

namespace {

C_KVBehaviorSelection* Selection()
{
    C_KVBehaviorManager* manager = GetKVBehaviorManager();
    return manager ? manager->GetBehaviorSelection() : nullptr;
}

} // namespace

C_KVBackupCategoryConf::C_KVBackupCategoryConf(e_KVBackupSelectMode mode, e_KVBackupCategory category)
    : m_mode(mode)
    , m_category(category)
{
    // A virtual call made in a constructor runs this class's own Connect, not an override in a
    // derived class.
    Connect();
}

bool C_KVBackupCategoryConf::Connect()
{
    C_KVBehaviorSelection* selection = Selection();
    if (!selection)
        return false;
    bool ok = bool(connect(selection, &C_KVBehaviorSelection::Ret_AskManualSelection, this,
        &C_KVBackupCategoryConf::Ret_AskManualSelection));
    // The connect stands left of the && so that it is still made when an earlier one failed.
    ok = bool(connect(selection, &C_KVBehaviorSelection::Ret_AskSelectionMode, this,
             &C_KVBackupCategoryConf::Ret_AskSelectionMode))
        && ok;
    ok = bool(connect(selection, &C_KVBehaviorSelection::Ret_AskManualDefaultSelection, this,
             &C_KVBackupCategoryConf::Ret_AskManualDefaultSelection))
        && ok;
    return ok;
}

bool C_KVBackupCategoryConf::Load()
{
    C_KVBehaviorSelection* selection = Selection();
    if (!selection)
        return false;
    selection->AskManualSelection(m_mode, m_category);
    selection->AskSelectionMode(m_mode, m_category);
    return true;
}

bool C_KVBackupCategoryConf::SetToDefault()
{
    C_KVBehaviorSelection* selection = Selection();
    if (!selection)
        return false;
    selection->AskManualDefaultSelection(m_mode, m_category);
    selection->AskSelectionMode(m_mode, m_category);
    return true;
}

bool C_KVBackupCategoryConf::Save()
{
    C_KVBehaviorSelection* selection = Selection();
    if (!selection)
        return false;
    // Copies: the answers replace the members while the requests run.
    const e_KVBackupAutoManualMode mode = m_autoManual;
    const s_KVDataSelection custom = m_selection;
    selection->SetSelectionMode(m_mode, m_category, mode);
    if (m_mode == KVSELECTMODE_RESTORE || m_category == KVCATEGORY_MAIL || m_category == KVCATEGORY_FILES)
        selection->SetManualSelection(m_mode, m_category, custom);
    return true;
}

void C_KVBackupCategoryConf::Ret_AskManualSelection(
    e_KVBackupSelectMode mode, e_KVBackupCategory category, s_KVDataSelection selection)
{
    // The signals carry answers for any side and category: without this test the pictures' answer
    // would overwrite the documents' selection.
    if (!Mine(mode, category))
        return;
    m_selection = std::move(selection);
    emit ConfUpdate();
}

void C_KVBackupCategoryConf::Ret_AskSelectionMode(
    e_KVBackupSelectMode mode, e_KVBackupCategory category, e_KVBackupAutoManualMode value)
{
    if (!Mine(mode, category))
        return;
    m_autoManual = value;
    emit ConfUpdate();
}

void C_KVBackupCategoryConf::Ret_AskManualDefaultSelection(
    e_KVBackupSelectMode mode, e_KVBackupCategory category, s_KVDataSelection selection)
{
    // Defaults take the same path as a stored selection: they replace m_selection in memory, and
    // Save is what writes them back.
    Ret_AskManualSelection(mode, category, std::move(selection));
}
