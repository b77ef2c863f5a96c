/*
 * Serves the interface's requests about the backup selection from the application centre's
 * selection object and settings, and answers through signals, so a setter's echo and a query's
 * reply reach listeners the same way. Size calculations go out as commands; their start, count and
 * end notices come back through ReceiveCommand and drive the flags that decide whether the next
 * request is sent, delayed or turned into a cancel. Totals per category sit under a mutex, are
 * stored as two settings and are announced again whenever they are loaded.
 */
#include "behavior/C_KVPrivateBehaviorSelection.h"

#include "behavior/KVBehaviorBus.h"
#include "behavior/KVBridgeConverters.h"
#include "core/C_KVAppCenter.h"
#include "core/command/C_KVCommand.h"
#include "core/command/C_KVDataMailCanceler.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVStringUtils.h"
#include "selection/C_KVBackupSelection.h"
#include "selection/C_KVDataInfoSelection.h"

#include <QMetaType>
#include <QThread>

#include <memory>

namespace {

// The scan identifier of a selection calculation; other scans share its counting commands.
constexpr int32_t kSelectionScan = 100000;

QString ModeKey(int mode, int category)
{
    return C_KVBackupSelection::GetConfKeyForMode(mode, category);
}

} // namespace

C_KVPrivateBehaviorSelection::C_KVPrivateBehaviorSelection()
{
    kvbehavior::Attach(this,
        { CMD_TOOL_SELECTION_CALC_START, CMD_TOOL_SELECTION_CALC_END, CMD_TOOL_CALC_END, CMD_TOOL_CALC_FOUND,
            CMD_TOOL_SELECTION_UPDATED });
    // Qt can only carry these types through queued connections once they are registered, and
    // signals here may be emitted from the delivery thread.
    qRegisterMetaType<e_KVBackupCategory>("e_KVBackupCategory");
    qRegisterMetaType<e_KVBackupSelectMode>("e_KVBackupSelectMode");
    qRegisterMetaType<e_KVBackupAutoManualMode>("e_KVBackupAutoManualMode");
    qRegisterMetaType<s_KVData>("s_KVData");
    qRegisterMetaType<s_KVDataSelection>("s_KVDataSelection");
    // Zeros go first because LoadSizes leaves the totals untouched when the stored lists do not
    // fit.
    ResetSizes();
    LoadSizes();
    // Starting a running single-shot timer restarts it, so a burst collapses into one attempt:
    // requests that arm it at 0, 400 and 800 ms fire once, at 1800 ms.
    m_retry.setSingleShot(true);
    m_retry.setInterval(kRetryMs);
    m_retry.setTimerType(Qt::PreciseTimer);
    connect(&m_retry, &QTimer::timeout, this, &C_KVPrivateBehaviorSelection::temporize);
}

C_KVPrivateBehaviorSelection::~C_KVPrivateBehaviorSelection()
{
    // Leaving the switch comes before the members are destroyed, so no notice can reach a dead
    // timer or mutex.
    kvbehavior::Detach(this);
}

s_KVDataSelection C_KVPrivateBehaviorSelection::CurrentManual(int mode, int category) const
{
    C_KVBackupSelection* selection = GetBackupSelection();
    // The local pointer holds the selection while its raw pointer is being converted.
    KVSelectionPtr manual = selection ? selection->GetSelectionManual(mode, category) : nullptr;
    return SelectionToStruct(manual.get());
}

void C_KVPrivateBehaviorSelection::SetManualSelection(
    e_KVBackupSelectMode mode, e_KVBackupCategory category, s_KVDataSelection selection)
{
    if (C_KVBackupSelection* backup = GetBackupSelection()) {
        C_KVDataInfoSelection* built = StructToSelection(selection);
        // The category's own manual filter is added before the selection is handed over; the
        // struct from the interface is only the source for building it.
        if (I_KVDataFilter* filter = backup->GetFilterManual(category))
            built->AddFilter(filter);
        backup->SetManualSelection(mode, category, built);
        backup->Save();
    }
    emit Ret_AskManualSelection(mode, category, selection);
}

void C_KVPrivateBehaviorSelection::SetSelectionMode(
    e_KVBackupSelectMode mode, e_KVBackupCategory category, e_KVBackupAutoManualMode value)
{
    if (C_KVAppCenter* centre = GetAppCenter()) {
        // The mode is stored as the enum's decimal number, the form AskSelectionMode reads back.
        centre->SetConf(ModeKey(mode, category), QString::number(int(value)), KVCONF_LOCAL);
        centre->SaveConf(false);
    }
    emit Ret_AskSelectionMode(mode, category, value);
}

void C_KVPrivateBehaviorSelection::SetSelectionAllFiles(e_KVBackupSelectMode mode, e_KVBackupCategory category)
{
    C_KVBackupSelection* backup = GetBackupSelection();
    // Only mail and files can be spelled out as a manual selection of everything; another
    // category, or a missing backup selection, falls back to the automatic mode.
    if (!backup || (category != KVCATEGORY_MAIL && category != KVCATEGORY_FILES)) {
        SetSelectionMode(mode, category, KVSELECT_AUTOMATIC);
        return;
    }
    // This selection lives on the stack, so it is converted to a struct from which
    // SetManualSelection builds the object it hands over.
    C_KVDataInfoSelection all;
    backup->SetSelectionToAllFiles(&all, mode, category);
    const s_KVDataSelection converted = SelectionToStruct(&all);
    // Listeners hear of the manual mode first and then receive the selection that goes with it.
    SetSelectionMode(mode, category, KVSELECT_MANUAL);
    SetManualSelection(mode, category, converted);
}

void C_KVPrivateBehaviorSelection::SetAllToDefault()
{
    if (C_KVBackupSelection* backup = GetBackupSelection())
        backup->Init();
    // The signals follow Init, so each mode and category pair reports what is held after the
    // reset.
    for (int mode : { KVSELECTMODE_BACKUP, KVSELECTMODE_RESTORE })
        for (int category = 0; category < KVCATEGORY_COUNT; ++category)
            emit Ret_AskManualSelection(
                e_KVBackupSelectMode(mode), e_KVBackupCategory(category), CurrentManual(mode, category));
}

void C_KVPrivateBehaviorSelection::ClearManualSelection(e_KVBackupSelectMode mode, e_KVBackupCategory category)
{
    if (C_KVBackupSelection* backup = GetBackupSelection()) {
        // Clearing stores an empty selection object rather than a null pointer.
        backup->SetManualSelection(mode, category, new C_KVDataInfoSelection);
        backup->Save();
    }
    emit Ret_AskManualSelection(mode, category, s_KVDataSelection());
}

void C_KVPrivateBehaviorSelection::AskManualDefaultSelection(e_KVBackupSelectMode mode, e_KVBackupCategory category)
{
    C_KVBackupSelection* backup = GetBackupSelection();
    C_KVDataInfoSelection defaults;
    // When no defaults can be filled in, the reply still goes out with an empty struct, so the
    // asker is not left waiting.
    const bool filled = backup && backup->SetSelectionToDefault(&defaults, mode, category);
    emit Ret_AskManualDefaultSelection(mode, category, filled ? SelectionToStruct(&defaults) : s_KVDataSelection());
}

void C_KVPrivateBehaviorSelection::AskManualSelection(e_KVBackupSelectMode mode, e_KVBackupCategory category)
{
    emit Ret_AskManualSelection(mode, category, CurrentManual(mode, category));
}

void C_KVPrivateBehaviorSelection::AskSelectionMode(e_KVBackupSelectMode mode, e_KVBackupCategory category)
{
    C_KVAppCenter* centre = GetAppCenter();
    const int value = centre ? int(KVStrToInt(centre->GetConf(ModeKey(mode, category)))) : 0;
    emit Ret_AskSelectionMode(mode, category, e_KVBackupAutoManualMode(value));
}

void C_KVPrivateBehaviorSelection::StartCalculateSelection(e_KVBackupSelectMode mode)
{
    // The mode is recorded even if the request must wait, so the newest one wins. Say a restore
    // request arrives during a backup calculation: the timer is armed, temporize cancels the run a
    // second later, and the end notice calls this method again with the restore mode, which then
    // goes straight to temporize.
    m_calculationMode = mode;
    if (m_requested || m_calculating) {
        ArmTimer();
        return;
    }
    m_requested = true;
    temporize();
}

void C_KVPrivateBehaviorSelection::CancelCalculateSelection()
{
    SendCalculate(true);
}

void C_KVPrivateBehaviorSelection::temporize()
{
    // A running calculation is cancelled and its end notice does the restart. If none runs but a
    // cancel is still flagged, the check repeats a second later. Otherwise the pending restart is
    // used up and the command is sent.
    if (m_calculating) {
        m_restartPending = true;
        CancelCalculateSelection();
    } else if (C_KVDataMailCanceler::IsCancel()) {
        ArmTimer();
    } else {
        m_restartPending = false;
        SendCalculate(false);
    }
}

void C_KVPrivateBehaviorSelection::ArmTimer()
{
    // A QTimer may only be started from the thread it lives in. The cast picks the overload
    // without an argument, which keeps the interval set in the constructor.
    if (QThread::currentThread() == thread())
        m_retry.start();
    else
        QMetaObject::invokeMethod(&m_retry, static_cast<void (QTimer::*)()>(&QTimer::start), Qt::QueuedConnection);
}

void C_KVPrivateBehaviorSelection::SendCalculate(bool cancel)
{
    // Starting and cancelling share one command and differ only in the cancel mark.
    C_KVCommand calculate(CMD_ACTION_SELECTION_CALCULATE);
    if (cancel)
        calculate.SetCancel(0);
    calculate.AddParam(uint16_t(m_calculationMode.load()));
    kvbehavior::Send(calculate);
}

bool C_KVPrivateBehaviorSelection::ReceiveCommand(I_KVCommand* command)
{
    if (!command)
        return false;
    switch (command->GetCommandID()) {
    case CMD_TOOL_SELECTION_CALC_START:
        // The zeros are saved at once, so a calculation that never finishes leaves empty totals in
        // the settings instead of those of an earlier selection.
        m_calculating = true;
        ResetSizes();
        SaveSizes();
        emit CalculateSelectionStarted();
        break;
    case CMD_TOOL_CALC_FOUND:
    case CMD_TOOL_CALC_END:
        OnCounted(*command);
        break;
    case CMD_TOOL_SELECTION_CALC_END: {
        bool cancelled = false;
        // The flag stays false if the parameter is missing, which reports a normal end.
        command->GetParam(0, &cancelled);
        m_calculating = false;
        SaveSizes();
        emit CalculateSelectionEnded(cancelled);
        // Must be cleared before the restart below, or StartCalculateSelection would only arm the
        // timer. While it is still set during the signal above, a slot that asks for a new
        // calculation is put on the timer too.
        m_requested = false;
        if (m_restartPending)
            StartCalculateSelection(e_KVBackupSelectMode(m_calculationMode.load()));
        break;
    }
    case CMD_TOOL_SELECTION_UPDATED: {
        uint16_t mode = 0;
        uint16_t category = 0;
        // Both values are needed to name a selection; the current state is then read afresh and
        // announced through the ordinary replies.
        if (command->GetParam(0, &mode) && command->GetParam(1, &category)) {
            AskManualSelection(e_KVBackupSelectMode(mode), e_KVBackupCategory(category));
            AskSelectionMode(e_KVBackupSelectMode(mode), e_KVBackupCategory(category));
        }
        break;
    }
    default:
        break;
    }
    return true;
}

void C_KVPrivateBehaviorSelection::OnCounted(const I_KVCommand& command)
{
    int32_t scan = 0;
    int32_t category = -1;
    uint32_t count = 0;
    uint64_t size = 0;
    if (!command.GetParam(0, &scan) || !command.GetParam(1, &category) || !command.GetParam(2, &count)
        || !command.GetParam(3, &size))
        return;
    // The category indexes fixed-size arrays, so values outside 0 to KVCATEGORY_COUNT - 1 must
    // stop here, as must counts from other scans.
    if (scan != kSelectionScan || category < 0 || category >= KVCATEGORY_COUNT)
        return;
    {
        // Each report replaces the category's totals rather than adding to them. The lock ends
        // before the signal because QMutex is not recursive: a directly connected slot that led
        // back to LoadSizes would deadlock.
        QMutexLocker lock(&m_sizesMutex);
        m_counts[category] = count;
        m_sizes[category] = size;
    }
    emit CalculateProgress(e_KVBackupCategory(category), count, size);
}

void C_KVPrivateBehaviorSelection::ResetSizes()
{
    {
        QMutexLocker lock(&m_sizesMutex);
        for (int category = 0; category < KVCATEGORY_COUNT; ++category) {
            m_sizes[category] = 0;
            m_counts[category] = 0;
        }
    }
    for (int category = 0; category < KVCATEGORY_COUNT; ++category)
        emit CalculateProgress(e_KVBackupCategory(category), 0, 0);
}

void C_KVPrivateBehaviorSelection::SaveSizes()
{
    QStringList sizes;
    QStringList counts;
    {
        // Both lists are built under one lock so that they describe the same moment. Position is
        // the category number: sizes 10, 0 and 5 become "10|0|5".
        QMutexLocker lock(&m_sizesMutex);
        for (int category = 0; category < KVCATEGORY_COUNT; ++category) {
            sizes << QString::number(m_sizes[category]);
            counts << QString::number(m_counts[category]);
        }
    }
    kvbehavior::SetConf("SelectionSizeHash", sizes.join(QLatin1Char('|')), KVCONF_LOCAL);
    kvbehavior::SetConf("SelectionNbHash", counts.join(QLatin1Char('|')), KVCONF_LOCAL);
    kvbehavior::SaveConf();
}

void C_KVPrivateBehaviorSelection::LoadSizes()
{
    const QStringList sizes = Split(kvbehavior::Conf("SelectionSizeHash"), QLatin1Char('|'));
    const QStringList counts = Split(kvbehavior::Conf("SelectionNbHash"), QLatin1Char('|'));
    // One list of the wrong length rejects both, since positions could no longer be matched to
    // categories.
    if (sizes.size() != KVCATEGORY_COUNT || counts.size() != KVCATEGORY_COUNT)
        return;
    // Copies let the signals go out after the lock is released, with exactly the numbers that were
    // loaded.
    uint64_t loadedSizes[KVCATEGORY_COUNT];
    uint32_t loadedCounts[KVCATEGORY_COUNT];
    {
        QMutexLocker lock(&m_sizesMutex);
        for (int category = 0; category < KVCATEGORY_COUNT; ++category) {
            m_sizes[category] = loadedSizes[category] = uint64_t(KVStrToInt(sizes.at(category)));
            m_counts[category] = loadedCounts[category] = uint32_t(KVStrToInt(counts.at(category)));
        }
    }
    for (int category = 0; category < KVCATEGORY_COUNT; ++category)
        emit CalculateProgress(e_KVBackupCategory(category), loadedCounts[category], loadedSizes[category]);
}

void C_KVPrivateBehaviorSelection::UIConnected()
{
    // Signals emitted in the constructor came before anything could connect to this object, so the
    // stored totals are loaded and announced again.
    LoadSizes();
}
