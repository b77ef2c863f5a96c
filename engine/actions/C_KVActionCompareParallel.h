// The compare action of a backup run: takes the priority queue's records in batches of ten, asks the
// service about each batch in one existence request, and gives what the service lacks or holds in
// another state a file identifier; those records enter the to-backup queue and are announced.
#pragma once

#include "core/command/C_KVAction.h"

#include <QList>

#include <cstdint>
#include <memory>

class C_KVCommand;
class I_KVDataInfo;

class C_KVActionCompareParallel : public C_KVAction
{
public:
    C_KVActionCompareParallel();
    ~C_KVActionCompareParallel() override;

    void Cancel_old(unsigned char code) override;
    I_KVAction* Clone() const override;
    QString GetActionName() const override;
    // A cancelled compare stays cancelled.
    void UnCancel() override;
    bool ReceiveCommand(I_KVCommand* command) override;

    virtual void TestForPause();
    virtual bool ValidateFileToBackup(const I_KVDataInfo* record);

    // The last file identifier given in this process.
    static uint64_t m_fileID;

    static constexpr int kBatch = 10;
    // The pause after each batch: with kBatch it sets the pace of a run, at most 100 items a second.
    static constexpr int kBatchPauseMs = 100;
    static constexpr int kDefaultWaitMs = 2000;
    // A batch the service could not be asked about goes back to the priority queue and the next one
    // waits: 1 s, doubling up to a minute.
    static constexpr int kFirstRetryMs = 1000;
    static constexpr int kLastRetryMs = 60000;

protected:
    void Action() override;

private:
    void compareExist_start();
    // Step A: the records already waiting are announced and the counter raised above them.
    void AnnounceWaiting();
    // Counterparts of the batch on the service, position for position; drops what needs no request.
    QList<I_KVDataInfo*> GetCorrespondingList(QList<I_KVDataInfo*>& batch);
    void CompareBatch(QList<I_KVDataInfo*>& batch);
    // Puts records back into the priority queue after a failed request; false when it is gone.
    bool Requeue(const QList<I_KVDataInfo*>& batch);
    // The growing pause before the next request after one that went unanswered.
    void RetryPause(int count);
    void AddGroup(C_KVCommand& message, uint64_t fileID, const I_KVDataInfo* record);
    bool Register();
    void Unregister();

    std::unique_ptr<I_KVDataInfo> m_interrupted;
    int m_retryMs = 0;
};
