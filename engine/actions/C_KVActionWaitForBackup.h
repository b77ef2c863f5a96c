// The pause between two backup runs: the setting "pause_betwen_backup" in minutes, or the seconds the
// scheduler asked for; when it ends, the scheduler starts the next run.
#pragma once

#include "core/command/C_KVAction.h"

class C_KVActionWaitForBackup : public C_KVAction
{
public:
    I_KVAction* Clone() const override;
    QString GetActionName() const override;
    bool ReceiveCommand(I_KVCommand* command) override;

    // A whole second: a cancel wakes the slice at once.
    static constexpr unsigned long kSliceMs = 1000;

    // Sleeps one second, cut short by a cancel; false once cancelled.
    bool SleepOneSecond();

protected:
    void Action() override;
    // One slice of a second; a test puts its own clock behind it.
    virtual void SleepSlice();
};
