// The engine's scheduler: the generic scheduler with the engine's commands, its first command, the rule
// table that chains the actions into the backup cycle, and the per-command step that adds parameters,
// keeps the login state, holds back backup runs while signed out and answers a few questions itself.
#pragma once

#include "core/command/C_KVScheduler.h"

#include <atomic>
#include <cstdint>

class C_KVBackupScheduler : public C_KVScheduler
{
    Q_OBJECT

public:
    // Null while the scheduler shuts down; otherwise the one instance, created on the first call.
    static C_KVBackupScheduler* GetKVScheduler();
    ~C_KVBackupScheduler() override;

    // Installs the rule table; the core calls it once, before Init.
    void InstallRules();

    void Run() override;
    bool Preprocess(I_KVCommand* command) override;
    void RegisterToSwitch() override;

    bool IsLoggedIn() const override { return m_loggedIn.load(); }
    // The start-up action has not reported its end since the start or the last login error.
    bool IsStartupPending() const { return m_startupPending.load(); }

    // The commands that start the engine's actions or that the scheduler answers, in registration order.
    static const uint32_t kCommands[];
    static const int kCommandCount;

private:
    explicit C_KVBackupScheduler(I_KVCommandSwitch* commandSwitch);

    bool ManualUpgrade() const;
    bool OnLoginError(I_KVCommand* command);
    void AnswerOverlayInfo();
    void AnswerOverlayText(I_KVCommand* command);
    void AnswerVaultToRestore();
    void Send(I_KVCommand& command);

    std::atomic<bool> m_loggedIn { false };
    std::atomic<bool> m_startupPending { true };
    bool m_cleanUp = false;
    uint32_t m_nextWait = 1;
};
