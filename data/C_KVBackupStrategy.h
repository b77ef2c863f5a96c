// The plan of one backup run: global filter steps and steps (multi-selections), travelling as a
// short text naming a base path under which two key=value files hold the steps' own texts.
#pragma once

#include "foundation/I_KVSerialize.h"

#include <QList>
#include <QString>

class C_KVMultiSelection;
class I_KVDataFilter;
class I_KVDataInfo;

class C_KVBackupStrategy : public I_KVSerialize
{
public:
    C_KVBackupStrategy();
    // Frees only what DeSerialize made; what AddGlobalStep and AddStep received stays the caller's.
    ~C_KVBackupStrategy() override;
    C_KVBackupStrategy(const C_KVBackupStrategy&) = delete;
    C_KVBackupStrategy& operator=(const C_KVBackupStrategy&) = delete;

    e_KVType GetType() const override { return KVTYPE_BACKUP_STRATEGY; }
    // Serialize(base) under the temporary folder.
    QString Serialize() const override;
    // Writes base + "GlobalFilter" and base + "SelectionList" (encrypted) and the steps' member files
    // under base + "#" + step + "/", and returns type=201|base|global step count|step count. Empty
    // when a file could not be written: a reader must never rebuild a plan from files of another
    // export. Exports and rebuilds run one at a time.
    QString Serialize(const QString& base) const;
    // Rebuilds the steps from such a text and its files. False for another type, fewer than 4 fields,
    // a file that does not load (the global steps read before the selection file stay), or a step
    // that does not rebuild: a plan missing a step would be taken for a choice of the user. Global
    // filter entries that do not rebuild into a filter are skipped.
    bool DeSerialize(QString& text) override;

    // The non-null filters of the list become one global step.
    void AddGlobalStep(const QList<I_KVDataFilter*>& filters);
    // A null step is ignored.
    void AddStep(C_KVMultiSelection* step);
    int globalStepCount() const { return m_globalSteps.size(); }
    int stepCount() const { return m_steps.size(); }
    // The member selections of every step.
    int selectionsCount() const;
    // Empty for an index out of range.
    QList<I_KVDataFilter*> GetGlobalFilter(int index) const;
    // Null for an index out of range.
    C_KVMultiSelection* GetMultiSelection(int index) const;

    // Whether a backup run takes the record: any step selects it (the global steps are not asked).
    // Virtual so that the change watching can be driven by a strategy of its own in tests.
    virtual bool IsSelected(const I_KVDataInfo* record) const;
    // The record is selected or a step includes something below it.
    bool ContainsSelectedData(const I_KVDataInfo* record) const;

private:
    QList<QList<I_KVDataFilter*>> m_globalSteps;
    QList<C_KVMultiSelection*> m_steps;
    QList<I_KVDataFilter*> m_ownedFilters;
    QList<C_KVMultiSelection*> m_ownedSteps;
};
