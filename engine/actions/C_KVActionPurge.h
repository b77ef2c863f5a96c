// The purge: removes from the service the items whose local source is gone, or no longer selected,
// once they have been so for the set number of days by the service's clock. One class serves the
// automatic purge of every backup run and the clean-up the user starts, which counts first, reports
// per category and deletes only once the user confirms.
#pragma once

#include "core/command/C_KVAction.h"
#include "engine/actions/C_KVActionPurgeSourceCheck.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class C_KVBackupStrategy;
class C_KVCommand;
class C_KVDataContainer;
class C_KVDataInfoFile;
class C_KVMultiSelection;
class C_KVSlowDown;
class I_KVDataInfo;

class C_KVActionPurge : public C_KVAction
{
public:
    C_KVActionPurge();
    ~C_KVActionPurge() override;

    // A purge is never paused.
    void Pause() override { }
    void Resume() override { }
    I_KVAction* Clone() const override;
    QString GetActionName() const override;
    bool ReceiveCommand(I_KVCommand* command) override;

    // userpath() + "cache/purge.cache": every candidate waiting for its days, stamped with the service
    // time at which it was first found.
    static QString CacheFile();

    static constexpr int kBatch = 100;
    // The days when nothing says how many: the core options' usual figure, never 0.
    static constexpr uint16_t kDefaultDays = 30;

    // The start command decoded once.
    struct s_Start {
        QList<long> vaults;
        bool enabled = false;
        uint16_t days = 0;
        bool recover = false;
        bool checkStrategy = false;
        bool confirm = false;
        bool confirmed = false;
    };
    // False when the command lacks its four fixed parameters or they do not read.
    static bool Decode(const I_KVCommand* command, s_Start& start);

protected:
    void Action() override;

private:
    struct s_Counter {
        uint32_t count = 0;
        uint64_t size = 0;
        bool changed = false;
    };
    using RecordList = std::vector<std::unique_ptr<I_KVDataInfo>>;

    void StartPurge();
    // Why no purge may run now; empty when one may.
    QString Refusal() const;
    uint16_t EffectiveDays(const I_KVCommand* command, uint16_t days) const;
    void NormalPurge();
    // Lists the vault and classifies its records; false when it could not be listed.
    bool WalkVault(long vault, const QString& name);
    // The clean-up's end: report, wait for the user's go-ahead, remove.
    void DeleteConfirmed();
    // True when the record is taken for removal.
    bool Classify(const I_KVDataInfo* record, long vault);
    // A record that stays on the service keeps every folder candidate above it.
    void Hold(const I_KVDataInfo* record);
    void DropHeldFolders();
    // Whether a candidate is due now; keeps the purge cache.
    bool Due(I_KVDataInfo* record);
    bool Take(const I_KVDataInfo* record, long category);
    void Report(bool all);
    long CategoryOf(const I_KVDataInfo* record) const;

    bool REQ_EXIST(const I_KVDataInfo* record, long localVault);
    // unlisted: the folders whose content could not be listed.
    uint16_t REQ_LIST(std::unique_ptr<C_KVDataContainer>& out, long vault, RecordList& unlisted);
    void REQ_LISTDIR(const I_KVDataInfo* folder, C_KVDataContainer& out, RecordList& unlisted);
    uint16_t REQ_TRASH(const RecordList& batch, bool retry);
    bool HasNoChildren(const I_KVDataInfo* folder);
    // Removes the candidates batch by batch; of one vault per batch when asked.
    void DeleteAll(RecordList& candidates, bool oneVaultPerBatch);

    void SendOnSwitch(C_KVCommand& command) const;
    bool SleepSteps(int milliseconds);

    s_Start m_start;
    std::atomic<bool> m_confirmed { false };
    bool m_completed = false;
    bool m_somethingDeleted = false;
    std::unique_ptr<C_KVDataInfoFile> m_cache;
    std::shared_ptr<C_KVMultiSelection> m_remote;
    std::shared_ptr<C_KVBackupStrategy> m_strategy;
    // The backup side's roots, read once the strategy is.
    C_KVActionPurgeSourceCheck m_sourceCheck;
    std::unique_ptr<C_KVSlowDown> m_slowDown;
    RecordList m_files;
    // Each new folder goes in front, so that deeper folders come first.
    RecordList m_folders;
    // Keys (vault and ID) of the folder candidates, and of those that hold something that stays: a
    // folder is removed with whatever the service still keeps in it.
    QSet<QString> m_folderKeys;
    QSet<QString> m_heldFolders;
    QMap<long, s_Counter> m_counters;
};
