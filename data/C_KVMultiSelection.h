// Several selections of a backup run treated as one: a record is selected when any member selects it.
// It travels between threads as a short text plus one selection file per member.
#pragma once

#include "foundation/I_KVSerialize.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

class I_KVDataInfo;
class I_KVDataInfoSelection;

class C_KVMultiSelection : public I_KVSerialize
{
public:
    C_KVMultiSelection();
    // Frees only the selections DeSerialize made; members added by AddSelection stay the caller's.
    ~C_KVMultiSelection() override;
    C_KVMultiSelection(const C_KVMultiSelection&) = delete;
    C_KVMultiSelection& operator=(const C_KVMultiSelection&) = delete;

    e_KVType GetType() const override { return KVTYPE_MULTI_SELECTION; }
    // Serialize(base) under the temporary folder.
    QString Serialize() const override;
    // Writes each member to base + "select" + its ID and returns
    // type=200|base|n|suffix 1|ID 1|...; empty when a member file could not be written, so that a
    // reader never rebuilds a member from a file of another run.
    QString Serialize(const QString& base) const;
    // Adds the members a text names, each read from its file. False for another type, fewer than 3
    // fields, fewer fields than the count announces, or a member file that does not read (the
    // members read before stay); a count of 0 or less reads nothing and is true.
    bool DeSerialize(QString& text) override;

    int Count() const { return static_cast<int>(m_members.size()); }
    // Null for an index out of range.
    I_KVDataInfoSelection* GetSelection(int index) const;
    // False for null. The selection itself becomes a member only when it includes or can-include
    // something; true in both cases.
    bool AddSelection(I_KVDataInfoSelection* selection);
    // Any member gives the record the verdict "selected".
    bool IsSelected(const I_KVDataInfo* record) const;
    // The ID of the first member that selects the record; -1 when none does.
    long GetSelID(const I_KVDataInfo* record) const;
    // The record is selected, or a member includes something below it.
    bool ContainsSelectedData(const I_KVDataInfo* record) const;
    // True while no member includes or can-includes anything (also without members).
    bool IsSelectionEmpty() const;

private:
    std::vector<I_KVDataInfoSelection*> m_members;
    std::vector<std::unique_ptr<I_KVDataInfoSelection>> m_owned;
};
