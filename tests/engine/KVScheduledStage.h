// The stand-in with a signed-in account and the meta vault on the bus, plus a scheduler for what the
// engine's actions send through it: the stage of the tests that run one action against the service.
#pragma once

#include "selection/C_KVBackupSelection.h"
#include "tests/core/command/KVActionTestKit.h"
#include "tests/selection/KVScanRemoteKit.h"

#include <memory>

namespace kvengine {

class C_ScheduledStage : public kvscan::C_RemoteStage
{
protected:
    void SetUp() override
    {
        kvscan::C_RemoteStage::SetUp();
        if (HasFatalFailure())
            return;
        m_scheduler = std::make_unique<kvtest::C_TestScheduler>(Bus());
    }
    void TearDown() override
    {
        m_scheduler.reset();
        DeleteBackupSelection();
        kvscan::C_RemoteStage::TearDown();
    }
    I_KVCommandSwitch* Bus() const { return GetAppCenter()->GetCmdSwitch(); }

    std::unique_ptr<kvtest::C_TestScheduler> m_scheduler;
};

} // namespace kvengine
