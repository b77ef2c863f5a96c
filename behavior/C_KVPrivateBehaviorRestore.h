// The Restore behaviour's engine side: starts a restore with the stored preferences, reports it, and
// relays each question of the restore to the interface, sending the answer to the waiting asker
// (remembered per kind of question). A folder given while no folder question is open is kept for the
// next one, but only until a restore starts or ends, so a later restore never goes to an old folder
// without asking; the folder question of a restore is closed when it ends.
#pragma once

#include "behavior/C_KVBehaviorRestore.h"
#include "foundation/I_KVCommandReceive.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <cstdint>

class C_KVPrivateBehaviorRestore : public C_KVBehaviorRestore, public I_KVCommandReceive
{
    Q_OBJECT
public:
    static constexpr uint64_t kNoAsker = ~uint64_t(0);

    C_KVPrivateBehaviorRestore();
    ~C_KVPrivateBehaviorRestore() override;

    void Start() override;
    void Pause() override;
    void Resume() override;
    void Cancel() override;
    void SetAlternativePath(QString path) override;
    void ContinueMailRestoration(bool continueRestoration) override;
    void SetMessageReturn(e_KVRestoreMessage message, bool cancel) override;

    bool ReceiveCommand(I_KVCommand* command) override;
    void UIConnected();

private:
    // The slot of a question kind in m_askers; -1 for a kind never asked here.
    static int AskerSlot(int message);
    void OnFileStart(const I_KVCommand& command);
    void OnFileEnd(const I_KVCommand& command);
    void OnAskForPath(const I_KVCommand& command);
    void ForgetKeptPath();

    std::atomic<bool> m_running { false };
    std::atomic<bool> m_paused { false };
    // The user's size of the item being downloaded: its progress is told in that size.
    std::atomic<uint64_t> m_itemSize { 0 };
    // Questions 0, 1, 5, 6, 7, 8 in that order.
    std::atomic<uint64_t> m_askers[6];
    std::atomic<uint64_t> m_pathAsker { kNoAsker };
    std::atomic<uint64_t> m_mailAsker { kNoAsker };
    QMutex m_pathMutex;
    QString m_keptPath;
};
