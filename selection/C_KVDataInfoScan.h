// The selection scanner: walks the roots of a multi-selection or of one step of the backup strategy over
// the vaults, combines the verdicts of the bound selections and hands every selected record on (or
// counts it), keeping a resume point so that a backup run continues an interrupted scan after a restart.
#pragma once

#include "core/ValueList.h"
#include "foundation/I_KVCommandReceive.h"
#include "selection/C_KVDataInfoSelection.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class C_KVBackupStrategy;
class C_KVCommandBuildLIST;
class C_KVDataContainer;
class C_KVDataFolderInfo;
class C_KVDataQueue;
class C_KVMultiSelection;
class C_KVSlowDown;
class C_KVVaultToRestore;
class I_KVDataContainer;
class I_KVDataInfo;
class I_KVDataInfoSelection;
class I_KVPriority;
class I_KVSerialize;

class C_KVDataInfoScan : public I_KVCommandReceive
{
public:
    // Sees every record the walk hands on, with the index of the bound selection it was attributed to.
    using ResultHook = std::function<void(const I_KVDataInfo* record, int selection)>;

    C_KVDataInfoScan();
    // Never writes the resume file.
    ~C_KVDataInfoScan() override;
    C_KVDataInfoScan(const C_KVDataInfoScan&) = delete;
    C_KVDataInfoScan& operator=(const C_KVDataInfoScan&) = delete;

    // False, previous binding kept, for a null multi-selection.
    bool Init(C_KVMultiSelection* multi, bool withFolders, bool recoverMode);
    // In resume mode the step saved in the resume file is bound; a saved step the strategy no longer
    // has starts the strategy again at step 0. Otherwise all steps are folded into one binding.
    bool Init(C_KVBackupStrategy* strategy, bool withFolders, bool recoverMode, bool smartScan);
    // Every later result goes into the queue (not owned), and no per-selection containers are made.
    void SetUniqueContainer(C_KVDataQueue* queue) { m_uniqueContainer.store(queue); }
    // Rewrites the resume file with the two strategy positions alone and binds the current step.
    bool ResetRecoverFlags();
    // Takes CMD_TOOL_SCAN_SET: a vault to leave out of the current walk.
    bool ReceiveCommand(I_KVCommand* command) override;
    bool AllIsProceed() const { return m_proceed; }
    bool ThereWasBannishVault() const { return m_bannishVault; }
    // -1 for an index out of range.
    int64_t GetSize(int index) const;
    int32_t GetNb(int index) const;
    void Shut() { }

    // A scan: every selected record is handed on; the texts of the per-selection containers.
    QStringList Scan(bool throttle);
    // The same for one record (a changed item).
    QStringList Scan(const I_KVDataInfo* record, bool throttle);
    // A count; with purge the remote items whose local counterpart is gone are collected.
    QStringList Calculate(bool throttle, bool noRecursion, bool purge);
    bool TestForPurge(const I_KVDataInfo* remoteRecord, int selection);

    // One walk over the bound selections.
    void Start();
    void StartScanRoot(const C_KVDataFolderInfo* root);
    bool ScanRecursiveFolder(const C_KVDataFolderInfo* folder);
    bool IsTerminated(long vault);
    // including, when given, gets the index of the selection that selects the record (or -1).
    int GetSelectedStatus(const I_KVDataInfo* record, int* including = nullptr);
    int GetSelectectionThatInclude(const I_KVDataInfo* record);
    int GetSelectectionThatExclude(const I_KVDataInfo* record);
    QList<I_KVDataInfo*> GetIncludeList() const;
    QList<I_KVDataInfo*> GetCanIncludeList() const;
    QList<I_KVDataInfo*> GetExcludeList() const;
    // A new container (the caller deletes it) or null when the listing failed.
    I_KVDataContainer* REQ_LIST(const I_KVDataInfo* folder);
    // The vault's present record of the item (the caller deletes it); null when the vault answers
    // that it does not exist; a copy of the record when the vault could not be asked.
    I_KVDataInfo* REQ_EXIST(const I_KVDataInfo* record);

    // including: the selection known to select the record, or -1 to ask them again.
    void FindAResult(const I_KVDataInfo* record, int including = -1);
    bool GetChildInfo(const I_KVDataInfo* root);
    bool GetExcludeChildInfo(const I_KVDataInfo* item);

    void SetResultHook(ResultHook hook) { m_resultHook = std::move(hook); }
    int GetStep() const { return m_step; }
    int GetGlobalStep() const { return m_globalStep; }
    int SelectionCount() const { return m_nbSelection; }
    I_KVDataInfoSelection* GetSelection(int index) const;

    // Written by the owner while a run goes on (from other threads).
    std::atomic<bool> m_cancel { false };
    std::atomic<bool> m_pause { false };
    // Written by the owner before a run.
    bool m_hidden = false;
    int32_t m_scanID = 0;
    const C_KVVaultToRestore* m_vaultToRestore = nullptr;
    I_KVPriority* m_priority = nullptr;

private:
    // Hands a leaf or a one-record run's record on: remote records directly, others as the vault sees them.
    void HandOnRecord(const I_KVDataInfo* record);
    static std::vector<std::unique_ptr<I_KVDataInfo>> TakeChildren(I_KVDataContainer* listing);
    // The walk's listing request for a folder, sent and not yet waited for.
    std::unique_ptr<C_KVCommandBuildLIST> StartList(const I_KVDataInfo* folder);
    // started: the folder's listing request sent ahead, or null to ask for the listing now.
    bool ScanFolder(const C_KVDataFolderInfo* folder, std::unique_ptr<C_KVCommandBuildLIST> started);
    // Keeps the resume point on entering a folder of that absolute name: false when the folder lies
    // before the saved point, finished before an interruption.
    bool PassResumePoint(long vault, const QString& name);
    // The listing's children in walk order: in resume mode the subfolders first, in name order.
    static std::vector<std::unique_ptr<I_KVDataInfo>> WorkList(I_KVDataContainer* listing, bool resumable);
    // The positions in work of the subfolders the walk will enter, as far as the verdicts tell now.
    std::vector<size_t> FoldersToEnter(const std::vector<std::unique_ptr<I_KVDataInfo>>& work);
    // The verdict of bound selection i.
    int Verdict(int i, const I_KVDataInfo* record);
    void WaitWhilePaused(long vault);
    bool IsSkipped(long vault) const;
    bool HasSkipVaults() const;
    void ClearContainers();
    void ReleaseCombined();
    // The multi-selection of all steps folded into one, made and owned by the scanner.
    C_KVMultiSelection* Combine(const C_KVBackupStrategy* strategy);
    bool SaveRecoverFile();
    void SendCounters(uint32_t id, int selection);
    void SendEndCommands();
    void StepTransition();
    // Puts the local-disk vault's root before a vault path; false (path emptied) for another vault.
    bool LocalRoot(long vault, QString& path);
    // A local-disk folder that is a symbolic link.
    bool IsLinkedFolder(const C_KVDataFolderInfo* folder);
    // A local-disk item below a mount folder of removable volumes where no volume is mounted.
    bool IsOnMissingVolume(const I_KVDataInfo* local);
    // The child information of a folder (null when none came), with the error lines of who.
    std::unique_ptr<I_KVSerialize> AskChildInfo(
        const I_KVDataInfo* folder, unsigned long long timeout, const QString& who, bool& sent);
    bool IsPlainFileVault(long vault);
    bool SystemItems() const;

    bool m_calculate = false;
    bool m_slowMode = false;
    bool m_recoverMode = false;
    bool m_noRecursion = false;
    bool m_withFolders = false;
    bool m_proceed = false;
    bool m_bannishVault = false;
    bool m_purge = false;
    bool m_smartScan = false;
    int32_t m_nbSelection = 0;
    QList<uint32_t> m_nbFound;
    QList<uint64_t> m_sizeFound;
    QList<uint32_t> m_vaults;
    QList<uint32_t> m_skipVaults;
    mutable QMutex m_skipMutex;
    QList<I_KVDataInfo*> m_includeRoots;
    QList<I_KVDataInfo*> m_doneLeafs;
    QList<I_KVDataInfo*> m_doneRoots;
    QList<I_KVDataInfoSelection*> m_selections;
    // Per bound selection, the verdict of the folder whose records are judged now.
    std::vector<C_KVDataInfoSelection::s_FolderVerdict> m_folderVerdicts;
    std::unique_ptr<C_KVMultiSelection> m_combined;
    std::vector<std::unique_ptr<I_KVDataInfoSelection>> m_combinedMembers;
    std::vector<std::unique_ptr<C_KVDataContainer>> m_containers;
    std::atomic<C_KVDataQueue*> m_uniqueContainer { nullptr };
    std::unique_ptr<C_KVSlowDown> m_slowDown;
    ValueList m_recoverFile;
    C_KVBackupStrategy* m_strategy = nullptr;
    int32_t m_step = 0;
    int32_t m_globalStep = 0;
    QDateTime m_lastProgress;
    const I_KVDataInfo* m_dataInfo = nullptr;
    ResultHook m_resultHook;
    // Disk roots of local-disk vaults, and the plain-file answer of the registry, asked once a vault.
    QHash<long, QString> m_localRoots;
    QHash<long, bool> m_plainFiles;

    static std::atomic<int32_t> m_staticUniqueID;
};
