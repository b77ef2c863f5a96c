// The software-update action: joins the service client's updater to the action machinery. It uploads
// the logs when the service asked for them, tells the interface that an update starts and ends,
// records the version being replaced, and has the update installed or, when updates are manual,
// offers it to the user. Dispatched once per update command, and kept by the core as the periodic
// updater whose thread runs the same procedure every few minutes.
#pragma once

#include "core/command/C_KVAction.h"

#include <atomic>
#include <memory>

class C_KVUpgrade;

class C_KVActionUpdate : public C_KVAction
{
public:
    C_KVActionUpdate();
    // Stops the update thread before the hooks go.
    ~C_KVActionUpdate() override;

    I_KVAction* Clone() const override;
    QString GetActionName() const override;

    // The updater part (the periodic object's thread and period are set through it).
    C_KVUpgrade* GetUpgrade() const;

    // The updater's hooks: before the check, after it (proceed: an update is available), at the end
    // (ok: downloaded and verified).
    void StartUpdateProcess(bool& proceed);
    void UpdateBegin(bool& proceed);
    void UpdateEnd(bool ok);

    // Lets the core act on an install request before the action ends: about 5.1 s of event passes,
    // then half a second more.
    static constexpr int kInstallPasses = 300;
    static constexpr unsigned long kInstallPassMs = 17;
    static constexpr unsigned long kInstallTailMs = 500;

protected:
    void Action() override;

private:
    class C_Upgrade;

    void SendOnSwitch(I_KVCommand& command);
    void WaitForInstall();

    std::unique_ptr<C_Upgrade> m_upgrade;
    std::atomic<bool> m_announced { false };
    std::atomic<bool> m_startedBefore { false };
};
