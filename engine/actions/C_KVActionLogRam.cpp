/*
 * Alternates a cancellable wait with one log line until the action is cancelled. The wait is fixed
 * when the object is made, from the report level of that moment, while the level is read again
 * before each line, so a later change decides only whether the line is written.
 */
#include "engine/actions/C_KVActionLogRam.h"

#include "core/C_KVAppCenter.h"
#include "core/I_KVReportManager.h"
#include "foundation/KVReport.h"
#include "foundation/KVSystemInfo.h"

namespace {

constexpr unsigned long kMemoryTag = 64;

int ReportLevel()
{
    C_KVAppCenter* centre = GetAppCenter();
    I_KVReportManager* reports = centre ? centre->GetReportManager() : nullptr;
    // Level 0 stands in for a missing centre or manager, which gives the 900 s interval.
    return reports ? static_cast<int>(reports->GetReportTypeLevel()) : 0;
}

} // namespace

int C_KVActionLogRam::IntervalFor(int reportLevel)
{
    switch (reportLevel) {
    case 3:
    case 4:
        return 300;
    case 5:
        return 60;
    default:
        return 900;
    }
}

C_KVActionLogRam::C_KVActionLogRam()
    : m_interval(IntervalFor(ReportLevel()))
{
}

I_KVAction* C_KVActionLogRam::Clone() const
{
    // The clone reads the report level afresh instead of taking over m_interval.
    return new C_KVActionLogRam;
}

QString C_KVActionLogRam::GetActionName() const
{
    return QStringLiteral("C_KVActionLogRam");
}

bool C_KVActionLogRam::ReceiveCommand(I_KVCommand*)
{
    return true;
}

void C_KVActionLogRam::SleepSlice()
{
    SleepUnlessCancelled(kSliceMs);
}

void C_KVActionLogRam::Action()
{
    while (!IsCancel()) {
        for (int second = 0; second < m_interval; ++second) {
            for (unsigned long slept = 0; slept < 1000; slept += kSliceMs) {
                if (IsCancel())
                    return;
                SleepSlice();
            }
        }
        if (ReportLevel() >= KVREPORT_PRIMARY)
            KVReport(QStringLiteral("  ") + GetAppRam(), KVREPORT_PRIMARY, kMemoryTag);
    }
}
