// The Account information behaviour's engine side: sends the backup-set requests and the choice of
// the current set, and keeps each category's remote size and file count in step with the remote
// calculation, the uploads and the purges, stored in the settings so that they show at once after a
// restart.
#pragma once

#include "behavior/C_KVBehaviorAccountInfo.h"
#include "foundation/I_KVCommandReceive.h"
#include "foundation/KVNetResult.h"

#include <QMutex>

#include <atomic>
#include <limits>

class C_KVPrivateBehaviorAccountInfo : public C_KVBehaviorAccountInfo, public I_KVCommandReceive
{
    Q_OBJECT
public:
    static constexpr int kCategories = 7;

    C_KVPrivateBehaviorAccountInfo();
    ~C_KVPrivateBehaviorAccountInfo() override;

    void AskThisComputerInfo() override;
    void AskAccountInfo() override;
    void SetCurrentAccount(s_KVBackupInfo set, bool par_readOnly = false) override;
    void AddAccount(s_KVBackupInfo set) override;
    void UpdateAccount(s_KVBackupInfo par_old, s_KVBackupInfo par_new) override;
    void RemoveAccount(s_KVBackupInfo set) override;
    virtual void SetRestore(bool restore);

    e_KVAccountError GetAccountError(e_KVNetResult result);
    void SaveSizes();
    void LoadSizes();
    bool ReceiveCommand(I_KVCommand* command) override;
    void UIConnected();

private:
    // Filled on first use, on the main thread.
    const s_computerInfo& ThisComputer();
    s_KVBackupInfo OnThisComputer(const s_KVBackupInfo& set);
    void ClearFigures();
    void OnCalculation(I_KVCommand* command);
    void OnBackupCounters(I_KVCommand* command);
    void OnPurgeCounters(I_KVCommand* command);
    void OnBackupInfo(I_KVCommand* command);
    void OnSetAnswer(I_KVCommand* command);
    // Under m_mutex.
    void EmitCategory(int category);
    // Under m_mutex. The counters follow every stored or purged item: the window is told a few times a
    // second, always of the latest figures, so its queue holds at most one showing however fast
    // items are stored.
    void ShowCategoryPaced(int category);
    void ShowPendingCategories();
    // paced: at most once a second, for the figures that follow every stored item.
    void SaveSizesLocked(bool paced = false);

    // The service's figures follow every stored item: the window is told of the latest once it has
    // taken the one before, so its queue holds at most one of them however fast items are stored.
    void ShowBackupInfo(const s_KVBackupInfo& info);

    QMutex m_mutex;
    QMutex m_infoLock;
    s_KVBackupInfo m_latestInfo;
    bool m_infoQueued = false;
    quint64 m_size[kCategories] = {};
    quint64 m_count[kCategories] = {};
    static constexpr qint64 kCategoriesEveryMs = 250;
    // Categories changed and not yet shown, one bit each; all under m_mutex.
    quint32 m_pendingCategories = 0;
    bool m_categoriesQueued = false;
    qint64 m_categoriesShownMs = std::numeric_limits<qint64>::min() / 2;
    s_computerInfo m_thisComputer;
    std::atomic<bool> m_restore { false };
};
