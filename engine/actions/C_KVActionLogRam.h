// Writes the application's memory figure into the log at an interval that follows the report level,
// for as long as it runs; the next wait between backup runs cancels it.
#pragma once

#include "core/command/C_KVAction.h"

class C_KVActionLogRam : public C_KVAction
{
public:
    // The interval follows the report level in force now.
    C_KVActionLogRam();

    I_KVAction* Clone() const override;
    QString GetActionName() const override;
    bool ReceiveCommand(I_KVCommand* command) override;

    int Interval() const { return m_interval; }
    // Seconds between two memory lines at a report level.
    static int IntervalFor(int reportLevel);
    // A whole second: a cancel wakes the slice at once.
    static constexpr unsigned long kSliceMs = 1000;

protected:
    void Action() override;
    // One slice of a second; a test puts its own clock behind it.
    virtual void SleepSlice();

private:
    int m_interval;
};
