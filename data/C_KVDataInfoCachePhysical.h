// The on-disk cache of one remote vault's folder listings: folders listed once are listed again,
// tested for existence and summed up without asking the service, and follow the vault's changes.
//
// Locks, always taken in this order and never the other way:
//   1. the owner's read-write lock: IsDirInit, List, Exists, GetChildInfo and the three marks
//      (IsInError, IsLoaded, IsEmpty) under its read lock; InitFromDisk, ReLoad, CleanCache and
//      every store and change under its write lock. The cache does not serialise its users itself,
//      and a thread holding the read lock never asks for the write lock.
//   2. the load mutex (a whole InitFromDisk, DeleteDataInfoFiles) or the marks mutex (each of
//      GetANewfolderID, DirHasBeenInit, the saving or taking off of marks at a store's end or start
//      and the test in IsDirInit), never both at once: CleanCache takes them one after the other;
//   3. a record file's own lock, or the completeness file's mutex.
// The stores and changes take no lock of level 2 but those marks operations; ReLoad takes none;
// the stop flag is read without one.
#pragma once

#include "data/s_KVLISTOptions.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>

#include <atomic>

class C_KVDataFolderInfo;
class C_KVDataInfoFile;
class I_KVChildInfo;
class I_KVDataContainer;
class I_KVDataInfo;
class ValueList;

class C_KVDataInfoCachePhysical
{
public:
    explicit C_KVDataInfoCachePhysical(long id);
    // Keeps the files for the next object of the same identifier.
    ~C_KVDataInfoCachePhysical();
    C_KVDataInfoCachePhysical(const C_KVDataInfoCachePhysical&) = delete;
    C_KVDataInfoCachePhysical& operator=(const C_KVDataInfoCachePhysical&) = delete;

    // True on success and when stopped (the cache then stays not loaded).
    bool InitFromDisk();
    void ReLoad();
    // Empties the cache on disk and in memory; the owner loads it again before the next use.
    C_KVDataInfoCachePhysical* CleanCache();
    void DeleteDataInfoFiles(bool deleteFiles);

    // Saved once the folder's records are on disk; during a store, at the end of the store.
    void DirHasBeenInit(unsigned long folderId);
    unsigned long GetANewfolderID();
    unsigned long GetFolderID(const C_KVDataFolderInfo* folder);
    unsigned long GetParentFolderID(const I_KVDataInfo* record);
    bool IsDirInit(const C_KVDataFolderInfo* folder, const C_KVDataFolderInfo* root);
    // A new record owned by the caller, or null.
    I_KVDataInfo* Exists(const I_KVDataInfo* record);
    bool GetChildInfo(const C_KVDataFolderInfo* folder, I_KVChildInfo** out);
    // The caller owns out, also when false is returned.
    bool List(const C_KVDataFolderInfo* folder, const C_KVDataFolderInfo* root, I_KVDataContainer*& out,
        s_KVLISTOptions options);
    bool AddListToContainer(const C_KVDataFolderInfo* folder, const C_KVDataFolderInfo* root,
        I_KVDataContainer* container, s_KVLISTOptions options);

    // Stores and changes; the owner runs them under its write lock.
    // A folder already known keeps its identifier, which is returned.
    unsigned long AddFolder(const C_KVDataFolderInfo* folder);
    // A file record replaces the one of the same identity.
    bool AddData(unsigned long folderId, const I_KVDataInfo* record);
    bool AddData(const I_KVDataInfo* record, bool markComplete, bool force);
    bool AddRecursiveList(I_KVDataContainer* container, const C_KVDataFolderInfo* root);
    bool AddList(
        const C_KVDataFolderInfo* folder, const C_KVDataFolderInfo* root, I_KVDataContainer* container, bool recursive);
    bool Remove(const I_KVDataInfo* record);
    // A renamed folder takes its cached tree along: every record below it gets the new path, and the
    // folders keep their identifiers and marks.
    bool Update(const I_KVDataInfo* oldRecord, const I_KVDataInfo* newRecord);
    // A folder is copied with its cached tree under the destination's path; the destination is
    // not marked complete.
    bool Copy(const I_KVDataInfo* source, const I_KVDataInfo* destination, bool move);

    bool IsInError() const { return m_error; }
    bool IsLoaded() const { return m_loaded; }
    bool IsEmpty() const { return m_empty; }
    QString GetCacheFolder() const { return m_folder; }

    static void StopCache();
    // Undoes StopCache for the caches made from now on: an engine started again in the same process.
    static void RestartCache();
    static void SetChacheInRAM();
    static bool IsStopped();

private:
    C_KVDataInfoFile* NewFolderFile(unsigned long folderId) const;
    C_KVDataInfoFile* FolderFile(unsigned long folderId) const;
    bool IsMarkedComplete(unsigned long folderId) const;
    // Whether the record's parent is the root, known without a complete listing and holding
    // nothing: what a store stopped between making the root known and marking it leaves. Such a
    // root tells no more than an unknown one, and is marked as a store marks an unknown root it
    // makes known on the way, or no record could ever be added below it again.
    bool IsBareRoot(const I_KVDataInfo* record, unsigned long parentId) const;
    // The folder identifier kept with the folder list's entry at the position; 0 for none.
    unsigned long FolderIDAt(int position) const;
    void BindMarks();
    bool AddRecordsTo(const C_KVDataFolderInfo* folder, const C_KVDataFolderInfo* root, I_KVDataContainer* container,
        const s_KVLISTOptions& options, QString& rootName);
    bool MoveChildren(unsigned long folderId, const QString& newParentName, int depth);
    bool ReplaceFolderEntry(const I_KVDataInfo* oldRecord, const I_KVDataInfo* newRecord);

    // A store (AddData, AddList, AddRecursiveList, nested or not) holds back the completeness marks it
    // sets until it ends; then the folders' records are written back and only after them the marks,
    // so that a run killed on the way never leaves a folder marked complete with a record missing.
    void BeginStore();
    bool EndStore(bool ok);
    bool CommitMarks();
    bool StoreRecord(const I_KVDataInfo* record, bool markComplete, bool force);
    bool StoreList(
        const C_KVDataFolderInfo* folder, const C_KVDataFolderInfo* root, I_KVDataContainer* container, bool recursive);
    // Takes the mark off a folder listed again, and with below off every folder under it, before its
    // records change: a run killed half-way leaves it to be listed again, never a mix marked complete.
    bool Unmark(const C_KVDataFolderInfo* folder, unsigned long folderId, bool below);

    QMutex m_loadMutex;
    QMutex m_marksMutex;
    long m_id;
    C_KVDataInfoFile* m_dirList = nullptr;
    QHash<unsigned long, C_KVDataInfoFile*> m_files;
    // The folder whose file took the last record.
    std::atomic<unsigned long> m_lastStored { 0 };
    QString m_folder;
    ValueList* m_marks = nullptr;
    // Marks set by the store under way, not saved yet; they count as marks meanwhile.
    QSet<unsigned long> m_pendingMarks;
    int m_storeDepth = 0;
    std::atomic<bool> m_error { false };
    bool m_loaded = false;
    bool m_empty = true;

    static std::atomic<bool> s_stop;
    static std::atomic<bool> s_inRAM;
};
