// The Save behaviour's engine side: turns the backup run's notices into signals, and backs up items
// asked for at once by making them the manual selection of other files, deferring the immediate
// backup while an item is being uploaded.
#pragma once

#include "behavior/C_KVBehaviorSave.h"
#include "foundation/I_KVCommandReceive.h"

#include <atomic>
#include <cstdint>
#include <limits>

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
    // Whether this progress report is passed on to the window.
    bool ShowProgress();

    void OnDataToUpload(const I_KVCommand& command);
    void OnBackupItemNow(const I_KVCommand& command);

    std::atomic<bool> m_running { false };
    std::atomic<bool> m_paused { false };
    std::atomic<bool> m_backupNowPending { false };
    std::atomic<bool> m_uploading { false };
    std::atomic<uint64_t> m_currentUpload { kNoUpload };
    // When the last progress was shown: the transport reports many times a second.
    std::atomic<qint64> m_progressShownMs { std::numeric_limits<qint64>::min() / 2 };
};
