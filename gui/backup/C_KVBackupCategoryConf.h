// The interface's mirror of what one category selects on one side (backup or restore): its
// selection mode and custom selection, fetched from and written back through the Selection
// behaviour; nothing reaches the engine before Save.
#pragma once

#include "behavior/KVBridgeRecords.h"
#include "behavior/KVSelectionMetaTypes.h"
#include "selection/C_KVBackupSelection.h"

#include <QObject>

class C_KVBackupCategoryConf : public QObject
{
    Q_OBJECT
public:
    C_KVBackupCategoryConf(e_KVBackupSelectMode mode, e_KVBackupCategory category);

    // Writes the selection mode; the custom selection too on the restore side and for e-mail and
    // contacts and other files, the only backup-side categories with a custom selection.
    virtual bool Save();
    virtual bool Load();
    // The category's default items as the custom selection; the mode is read back as stored.
    virtual bool SetToDefault();
    virtual bool Connect();

    e_KVBackupSelectMode GetSaveRestoMode() const { return m_mode; }
    e_KVBackupCategory GetCategory() const { return m_category; }
    // 0 nothing, KVSELECT_AUTOMATIC or KVSELECT_MANUAL.
    e_KVBackupAutoManualMode GetAutoManualMode() const { return m_autoManual; }
    void SetAutoManualMode(e_KVBackupAutoManualMode mode) { m_autoManual = mode; }
    s_KVDataSelection GetSelection() const { return m_selection; }
    void SetSelection(const s_KVDataSelection& selection) { m_selection = selection; }

signals:
    void ConfUpdate();

private slots:
    void Ret_AskManualSelection(e_KVBackupSelectMode mode, e_KVBackupCategory category, s_KVDataSelection selection);
    void Ret_AskSelectionMode(e_KVBackupSelectMode mode, e_KVBackupCategory category, e_KVBackupAutoManualMode value);
    void Ret_AskManualDefaultSelection(
        e_KVBackupSelectMode mode, e_KVBackupCategory category, s_KVDataSelection selection);

private:
    bool Mine(e_KVBackupSelectMode mode, e_KVBackupCategory category) const
    {
        return mode == m_mode && category == m_category;
    }

    e_KVBackupSelectMode m_mode;
    e_KVBackupCategory m_category;
    e_KVBackupAutoManualMode m_autoManual = KVSELECT_AUTOMATIC;
    s_KVDataSelection m_selection;
};
