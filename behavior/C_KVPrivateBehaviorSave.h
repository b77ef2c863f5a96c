// The Save behaviour's engine side: turns the backup run's notices into signals, and backs up items
// asked for at once by making them the manual selection of other files, deferring the immediate
// backup while an item is being uploaded.
#pragma once

#include "behavior/C_KVBehaviorSave.h"
#include "foundation/I_KVCommandReceive.h"

#include <atomic>
#include <cstdint>

class C_KVPrivateBehaviorSave : public C_KVBehaviorSave, public I_KVCommandReceive
{
    Q_OBJECT
public:
    static constexpr uint64_t kNoUpload = ~uint64_t(0);

    C_KVPrivateBehaviorSave();
    ~C_KVPrivateBehaviorSave() override;

    void Start() override;
    void Pause() override;
    void Resume() override;
    void Cancel() override;

    bool ReceiveCommand(I_KVCommand* command) override;
    void UIConnected();

private:
    static constexpr qint64 kProgressEveryMs = 100;
    // Whether this progress report of the item is passed on to the window.
    bool ShowProgress(uint64_t item, uint64_t sent, uint64_t all);

    void OnDataToUpload(const I_KVCommand& command);
    void OnBackupItemNow(const I_KVCommand& command);

    std::atomic<bool> m_running { false };
    std::atomic<bool> m_paused { false };
    std::atomic<bool> m_backupNowPending { false };
    std::atomic<bool> m_uploading { false };
    std::atomic<uint64_t> m_currentUpload { kNoUpload };
    // The item and time of the last progress shown: the transport reports many times a second, and
    // every report the window is sent waits in its queue until it is shown.
    std::atomic<uint64_t> m_progressShownFor { kNoUpload };
    std::atomic<qint64> m_progressShownMs { 0 };
};
