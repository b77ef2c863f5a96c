// The Upgrade behaviour's engine side: forwards what the updater finds and downloads, the progress
// only between the announced start of a download and the next availability report, and keeps the
// setting "BUILD_VERSION" filled.
#pragma once

#include "behavior/C_KVBehaviorUpgrade.h"
#include "foundation/I_KVCommandReceive.h"

#include <atomic>

class C_KVPrivateBehaviorUpgrade : public C_KVBehaviorUpgrade, public I_KVCommandReceive
{
    Q_OBJECT
public:
    C_KVPrivateBehaviorUpgrade();
    ~C_KVPrivateBehaviorUpgrade() override;

    void StartManualUpgrade() override;
    void SetVersion(QString version) override;

    bool ReceiveCommand(I_KVCommand* command) override;
    void UIConnected();

private:
    std::atomic<bool> m_downloading { false };
};
