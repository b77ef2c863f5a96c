// One selection of a category: what the user (or a default) included, excluded and left to the filters,
// with the filters themselves. The scanner and the change watching ask it for a verdict, the trees
// for a check state; it is kept in a selection file. Made by the selection layer (KVSelectionMaker.h).
#pragma once

#include <QList>
#include <QString>

class C_KVDataFolderInfo;
class I_KVDataFilter;
class I_KVDataInfo;

// How a record enters a selection.
enum e_KVSelectionMode : int {
    KVSELECTION_INCLUDE = 0,
    KVSELECTION_EXCLUDE = 1,
    // Walk below it and let the filters decide.
    KVSELECTION_CAN_INCLUDE = 2,
};

// The check state of an item in the trees.
enum e_KVCheckState : int {
    KVCHECK_NO_RULE = -1,
    KVCHECK_UNCHECKED = 0,
    KVCHECK_CHECKED = 1,
    // Not selected itself, with selected items below it.
    KVCHECK_PARTIAL = 2,
    // Selected, with excluded items below it.
    KVCHECK_CHECKED_WITH_EXCLUSIONS = 3,
};

class I_KVDataInfoSelection
{
public:
    virtual ~I_KVDataInfoSelection() = default;

    // Replaces the content with the file's; true and nothing changed when the file does not exist.
    virtual bool FromFiles(const QString& fileName) = 0;
    // Replaces the file with the selection.
    virtual bool ToFiles(const QString& fileName) = 0;
    // Stores a copy; true for every non-null record, even for a mode that adds nothing.
    virtual bool AddDataInfo(const I_KVDataInfo* record, e_KVSelectionMode mode) = 0;
    // Merges another selection's entries (parents first) and its filters.
    virtual bool AddSelection(const I_KVDataInfoSelection* other) = 0;
    virtual bool RemoveDataInfo(const I_KVDataInfo* record) = 0;
    // Removes the include and exclude entries below the folder.
    virtual bool RemoveChild(const C_KVDataFolderInfo* folder) = 0;
    // Stores a copy of the filter.
    virtual bool AddFilter(const I_KVDataFilter* filter) = 0;
    // Removes a filter the selection holds (one of its own copies), by identity.
    virtual bool RemoveFilter(const I_KVDataFilter* filter) = 0;
    virtual void Clear() = 0;
    // A verdict of e_KVFilterVerdict (I_KVDataFilter.h).
    virtual int GetSelectedStatus(const I_KVDataInfo* record) = 0;
    // A state of e_KVCheckState; the filters are not asked.
    virtual int GetGUISelectedStatus(const I_KVDataInfo* record) = 0;
    virtual long GetID() = 0;
    // The vaults of the include entries, then of the can-include entries, each once.
    virtual QList<long> GetVaultList() = 0;
    virtual void SetID(long id) = 0;
    // True while nothing is included (can-include and exclude entries do not count).
    virtual bool IsSelectionEmpty() = 0;
    // The lists hand out the selection's own records: not to be freed, valid until it changes.
    // The topmost entries of the includes and can-includes.
    virtual QList<I_KVDataInfo*> GetRootSelectedList() const = 0;
    // Sorted by ID.
    virtual QList<I_KVDataInfo*> GetIncludeList() const = 0;
    virtual QList<I_KVDataInfo*> GetExcludeList() const = 0;
    virtual QList<I_KVDataInfo*> GetCanIncludeList() const = 0;
    // True when the last FromFiles found a file it could not read, until the file is read or the
    // selection is edited: the empty content then is no choice of the user, and nothing may be
    // purged or saved on its strength.
    virtual bool LoadFailed() const = 0;
};
