// The data-model behaviour's engine side: decides which vault roots each model shows (applications
// present, restore roots that hold something) and passes selections in and out. The restore roots'
// emptiness is asked on a worker thread, every root at once, so the interface never waits on the
// vaults; the answer comes back on the behaviour's thread once every root has answered or timed out.
#pragma once

#include "behavior/C_KVBehaviorDataInfoModel.h"
#include "behavior/C_KVBehaviorWorkers.h"

#include <QList>
#include <QMutex>

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>

class C_KVCommandSynchrone;
class I_KVDataModel;

class C_KVPrivateBehaviorDataInfoModel : public C_KVBehaviorDataInfoModel
{
    Q_OBJECT
public:
    static constexpr unsigned long long kEmptyTimeoutMs = 5000;

    C_KVPrivateBehaviorDataInfoModel();
    ~C_KVPrivateBehaviorDataInfoModel() override;

    void AskModel(e_KVModelType type) override;
    void ResetModel(e_KVModelType type) override;
    void AskCurrentSelection(e_KVModelType type) override;
    void SetCurrentSelection(e_KVModelType type, s_KVDataSelection selection) override;
    void IsSelectionEmpty(e_KVModelType type) override;
    void ResetBackupCategorySelection() override;
    void AddBackupCategory(e_KVBackupCategory category) override;

    void UIConnected();

    // Which roots each model shows, given the browsers (e_KVBrowser) and mail clients present.
    static bool WantedForBackup(
        int32_t vault, const QList<int>& browsers, const QStringList& mailers, bool maskThunderbird);
    static bool WantedForRestore(int32_t vault, const QList<int>& browsers, bool maskThunderbird);
    static bool IsApplicationData(int32_t vault);

protected:
    // A new model from the client factory, owned by the caller; null when it supplies none.
    virtual I_KVDataModel* CreateModel();

private:
    enum e_Reply { kAskModel, kResetModel };

    I_KVDataModel* BuildBackupModel();
    // Runs the emptiness tests on a worker; Fill then answers on this object's thread.
    void TestRestoreRoots(e_Reply reply);
    void FillRestoreModel(e_Reply reply, const QList<int32_t>& shown);
    // Not empty when no reply came; a status other than 0 is not empty either.
    bool IsVaultEmpty(int32_t vault);
    I_KVDataModel* Model(int type) const;

    std::unique_ptr<I_KVDataModel> m_backup;
    std::unique_ptr<I_KVDataModel> m_restore;

    // The synchronous senders waiting on the workers, cancelled when the behaviour goes.
    QMutex m_waitingMutex;
    std::list<C_KVCommandSynchrone*> m_waiting;
    std::atomic<bool> m_stopping { false };
    C_KVBehaviorWorkers m_workers;
};
