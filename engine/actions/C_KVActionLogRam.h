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

protected:
    void Action() override;

private:
    int m_interval;
};
