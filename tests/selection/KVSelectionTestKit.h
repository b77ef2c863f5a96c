// Records and selections for the selection tests: a name ending in "/" is a folder, any other a
// file, both of the local root vault unless told otherwise.
#pragma once

#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "selection/C_KVDataInfoSelection.h"

#include <QString>

#include <initializer_list>
#include <memory>
#include <utility>

inline std::unique_ptr<I_KVDataInfo> KVTestRecord(const QString& name, int32_t vault = 100000)
{
    if (name.endsWith('/'))
        return std::make_unique<C_KVDataFolderInfo>(name, vault, "-");
    return std::make_unique<C_KVDataFileInfo>(name, vault, "-");
}

// Entries as (mode, name) pairs, added in order through AddDataInfo.
inline void KVTestFill(
    I_KVDataInfoSelection& selection, std::initializer_list<std::pair<e_KVSelectionMode, const char*>> entries)
{
    for (const auto& entry : entries)
        selection.AddDataInfo(KVTestRecord(entry.second).get(), entry.first);
}

// The absolute names of file and folder records, a folder's with its final "/".
inline QStringList KVTestNames(const QList<I_KVDataInfo*>& records)
{
    QStringList names;
    for (const I_KVDataInfo* record : records)
        names << dynamic_cast<const C_KVDataWithName&>(*record).GetAbsoluteName();
    return names;
}
