// The selection model of the engine, one per process (GetBackupSelection()): per select mode and
// category the root vaults, the manual and automatic selections and the category filters; the
// strategy of the next backup run, the restore-side multi-selections, the vault correspondence table
// and the backup-now list; the manual selections kept in files.
//
// A strategy or multi-selection handed out stays whole for as long as its holder keeps it: it holds
// the selections it asks, and a rebuild only drops the model's own reference.
#pragma once

#include "selection/KVExtensionLists.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class C_KVBackupStrategy;
class C_KVDataInfoSelection;
class C_KVMultiSelection;
class C_KVVaultToRestore;
class I_KVCommand;
class I_KVDataFilter;
class I_KVDataInfo;
class I_KVDataInfoSelection;

enum e_KVBackupCategory : int {
    KVCATEGORY_DOCUMENTS = 0,
    KVCATEGORY_PICTURES = 1,
    KVCATEGORY_MUSIC = 2,
    KVCATEGORY_MAIL = 3,
    KVCATEGORY_FILES = 4,
    KVCATEGORY_VIDEOS = 5,
    KVCATEGORY_BOOKMARKS = 6,
    KVCATEGORY_COUNT = 7,
};

enum e_KVBackupSelectMode : int {
    // The backup sources (local vault IDs).
    KVSELECTMODE_BACKUP = 0,
    // The restore side (remote vault IDs).
    KVSELECTMODE_RESTORE = 1,
    KVSELECTMODE_BACKUP_COPY = 2,
    KVSELECTMODE_RESTORE_COPY = 3,
    KVSELECTMODE_COUNT = 4,
};

// The value of a category's setting "SR<mode>C<category>".
enum e_KVBackupAutoManualMode : int {
    KVSELECT_AUTOMATIC = 1,
    KVSELECT_MANUAL = 2,
};

using KVSelectionPtr = std::shared_ptr<C_KVDataInfoSelection>;

class C_KVBackupSelection
{
public:
    C_KVBackupSelection();
    virtual ~C_KVBackupSelection();
    C_KVBackupSelection(const C_KVBackupSelection&) = delete;
    C_KVBackupSelection& operator=(const C_KVBackupSelection&) = delete;

    // Filters, roots, correspondence table and selections, in that order. Once, before other threads.
    virtual void Create();
    // Load, InitStrategy, then InitSelection of modes 1 to 3; every step runs; true when all are.
    bool Init();
    // Rebuilds the strategy from the settings "SR0C<category>"; sets "selection_changed" and
    // "EmptySelection"; with the icon overlay on and a session, hands the new strategy to the
    // overlay. Always true.
    bool InitStrategy();
    // The icon overlay's view of a strategy as command parameters: the strategy written under
    // userpath() + "IconOverlay/", then the "hidden" and "system" settings.
    static void AddOverlayInfo(I_KVCommand& command, const C_KVBackupStrategy& strategy);
    // Rebuilds a restore-side or working-copy multi-selection; false for mode 0.
    bool InitSelection(int mode);

    static QString GetConfKeyForMode(int mode, int category);
    QList<int32_t> GetVaults(int mode, int category) const;
    // Owned by the model and alive as long as it is; selections take clones.
    I_KVDataFilter* GetFilterAuto(int category) const;
    I_KVDataFilter* GetFilterManual(int category) const;
    KVSelectionPtr GetSelectionManual(int mode, int category) const;
    KVSelectionPtr GetSelectionAuto1(int mode, int category) const;
    KVSelectionPtr GetSelectionAuto2(int mode, int category) const;
    // Takes ownership; the new selection gets the category's ID. The replaced one waits in the
    // mode's garbage list until the next rebuild of that mode. Ignored for a pair without a manual
    // selection (videos while they go with pictures or music).
    void SetManualSelection(int mode, int category, C_KVDataInfoSelection* selection);
    // Null before InitSelection of that mode, and always for mode 0.
    std::shared_ptr<C_KVMultiSelection> GetMultiSelection(int mode) const;
    // Null before InitStrategy.
    std::shared_ptr<C_KVBackupStrategy> GetStrategyToBackup() const;
    // Every first automatic selection of mode 1 that includes or can-includes something.
    std::shared_ptr<C_KVMultiSelection> GetAllRemote() const;
    const C_KVVaultToRestore* GetVaultToRestore() const;
    // A remote ID (below 100000) gives its local ID, a local one its remote ID; -1 without a pair.
    long GetVaultCorrespondence(long vaultID) const;

    bool IsDataBackupNow(const I_KVDataInfo* record) const;
    // Copies of the records, owned by the caller: the list may lose them on another thread.
    std::vector<std::unique_ptr<I_KVDataInfo>> GetBackupNowDatas() const;
    // Takes ownership; null is ignored.
    void AddBackupNowData(I_KVDataInfo* record);
    // Removes every entry of the same item.
    void RemoveBackupNowData(const I_KVDataInfo* record);

    // 0 pictures, 1 videos, 2 music, 3 documents, 4 other, 5 system, by the extension of a file's name.
    int GetFileExtensionType(const I_KVDataInfo* record) const;
    const QStringList& GetExtensions(e_KVExtensionList list) const { return m_extensions[list]; }

    // Writes every manual selection to its file; false when a write failed (the others still run).
    bool Save();
    // Reads the manual selections from their files, taking over files of the older layout.
    bool Load();
    // True when a manual selection file could not be read at the last Load: the selections then
    // are no choice of the user, and nothing may be purged on their strength.
    bool LoadFailed() const;
    // The pair's default: false only for a null selection.
    bool SetSelectionToDefault(I_KVDataInfoSelection* selection, int mode, int category) const;
    // All the pair's data; false for a null selection and for categories other than 3 and 4.
    virtual bool SetSelectionToAllFiles(I_KVDataInfoSelection* selection, int mode, int category);
    static long GetMigrateSelectionID(short category, long vaultID);
    // userpath() + "Selection/Manual/select<mode>-<category>".
    static QString ManualFile(int mode, int category);

protected:
    // The default web browser's e_KVBrowser, for the bookmark root of the default selection.
    virtual int DefaultBrowser() const;
    virtual void CreateFilters();
    virtual void CreateVaults();
    virtual void CreateSelections();
    void CreateVaultCorrespondence();

private:
    using Pair = std::pair<int, int>;

    static bool ValidPair(int mode, int category);
    void AddRoots(I_KVDataInfoSelection* selection, const QList<int32_t>& vaults) const;
    // Writes every manual selection, noting the pairs whose file was written.
    bool SaveManual(std::set<Pair>* written);
    // Reads the older files of a pair without a current file into a new selection; null when none
    // was taken over. The files taken over and those that did not read are noted.
    KVSelectionPtr TakeOver(int mode, int category, bool& read, std::vector<std::pair<QString, Pair>>& takenOver,
        std::set<QString>& unreadable) const;
    void DeleteOlderFiles(const std::vector<std::pair<QString, Pair>>& takenOver, const std::set<Pair>& written,
        const std::set<QString>& unreadable) const;

    std::vector<std::unique_ptr<I_KVDataFilter>> m_ownedFilters;
    I_KVDataFilter* m_filterManual[KVCATEGORY_COUNT] = {};
    I_KVDataFilter* m_filterAuto[KVCATEGORY_COUNT] = {};
    QStringList m_extensions[KVEXT_LIST_COUNT];
    QList<int32_t> m_vaults[KVSELECTMODE_COUNT][KVCATEGORY_COUNT];
    std::unique_ptr<C_KVVaultToRestore> m_vaultToRestore;

    // Guards the selections, the strategy, the multi-selections and the garbage lists.
    mutable QMutex m_mutex;
    KVSelectionPtr m_manual[KVSELECTMODE_COUNT][KVCATEGORY_COUNT];
    KVSelectionPtr m_auto1[KVSELECTMODE_COUNT][KVCATEGORY_COUNT];
    KVSelectionPtr m_auto2[KVSELECTMODE_COUNT][KVCATEGORY_COUNT];
    std::vector<KVSelectionPtr> m_garbage[KVSELECTMODE_COUNT];
    std::shared_ptr<C_KVBackupStrategy> m_strategy;
    std::shared_ptr<C_KVMultiSelection> m_multi[KVSELECTMODE_COUNT];
    std::shared_ptr<C_KVMultiSelection> m_allRemote;
    bool m_loadFailed = false;

    // Saves (and the take-over's deletions after them) run one at a time.
    QMutex m_saveMutex;

    mutable QMutex m_nowMutex;
    std::vector<std::unique_ptr<I_KVDataInfo>> m_backupNow;
};

// The process's model: CreateBackupSelection releases any previous one, makes a new one and runs its
// Create; InitBackupSelection runs its Init (false without one).
C_KVBackupSelection* CreateBackupSelection();
bool InitBackupSelection();
C_KVBackupSelection* GetBackupSelection();
void DeleteBackupSelection();
