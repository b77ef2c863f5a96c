// Throws away the listing cache of every remote root of the account and fills it again with one
// listing of each root, through the remote vaults' caching proxies.
#pragma once

#include "core/command/C_KVAction.h"

#include <atomic>

class C_KVActionBuildCache : public C_KVAction
{
public:
    C_KVActionBuildCache();
    // Sends the end notice for a run that started, whether the rebuild got far or not.
    ~C_KVActionBuildCache() override;

    I_KVAction* Clone() const override;
    QString GetActionName() const override;
    // Registers for nothing.
    bool ReceiveCommand(I_KVCommand* command) override;

    static constexpr unsigned long kResetPauseMs = 250;
    static constexpr unsigned long kSettleMs = 1000;

protected:
    void Action() override;

private:
    // A prototype that the dispatcher only clones never ran: it has no end to tell.
    std::atomic<bool> m_started { false };
};
