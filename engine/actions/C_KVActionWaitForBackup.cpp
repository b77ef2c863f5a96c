/*
 * Waits out a number of seconds, one SleepOneSecond call for each, and stops at the first call
 * that returns false because of a cancel. The length is settled once, before the loop, so a later
 * change of the setting does not affect a wait under way.
 */
#include "engine/actions/C_KVActionWaitForBackup.h"

#include "core/C_KVAppCenter.h"
#include "foundation/I_KVCommand.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"

namespace {

constexpr unsigned long kWaitTag = 8192;

} // namespace

I_KVAction* C_KVActionWaitForBackup::Clone() const
{
    return new C_KVActionWaitForBackup;
}

QString C_KVActionWaitForBackup::GetActionName() const
{
    return QStringLiteral("C_KVActionWaitForBackup");
}

// Accepts any command without reading it; Action takes the seconds from m_command.
bool C_KVActionWaitForBackup::ReceiveCommand(I_KVCommand*)
{
    return true;
}

void C_KVActionWaitForBackup::SleepSlice()
{
    SleepUnlessCancelled(kSliceMs);
}

bool C_KVActionWaitForBackup::SleepOneSecond()
{
    for (unsigned long slept = 0; slept < 1000; slept += kSliceMs) {
        if (IsCancel())
            return false;
        SleepSlice();
    }
    // Checked again after the last slice, so a cancel during it also ends the loop in Action.
    return !IsCancel();
}

void C_KVActionWaitForBackup::Action()
{
    C_KVAppCenter* centre = GetAppCenter();
    uint32_t seconds = static_cast<uint32_t>(
        KVStrToInt(centre ? centre->GetConf(QStringLiteral("pause_betwen_backup")) : QString()) * 60);
    uint32_t asked = 0;
    // The command's value is in seconds and replaces the setting: a setting of 5 gives 300, and a
    // command with 20 makes it 20.
    if (m_command && m_command->GetParam(0, &asked))
        seconds = asked;
    KVReport(QStringLiteral("\nSleeping for ") + QString::number(seconds) + QStringLiteral("s ..."), KVREPORT_PRIMARY,
        kWaitTag, 1);
    for (uint32_t second = 0; second < seconds && SleepOneSecond(); ++second) { }
    KVReport(QStringLiteral("\nC_KVActionWaitForBackup::Action() > waiting achieved !"), KVREPORT_PRIMARY, kWaitTag, 1);
}
