/*
 * Sizes a selection by running a scanner over it between a START and an END command. Action()
 * reads the select mode from the command, and calculate_start() prepares either that mode's
 * selection or, for mode 0, the backup strategy, then lets the scanner count. Cancel_old() may
 * come from another thread while the count runs: m_scanMutex guards the scanner pointer, and the
 * mode is atomic for the same reason.
 */
#include "engine/actions/C_KVActionSelectionCalculate.h"

#include "core/command/C_KVCommand.h"
#include "core/command/I_KVCommandSwitch.h"
#include "core/command/I_KVScheduler.h"
#include "data/C_KVBackupStrategy.h"
#include "data/C_KVMultiSelection.h"
#include "foundation/I_KVCentreAccess.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"
#include "selection/C_KVBackupSelection.h"
#include "selection/C_KVDataInfoScan.h"

namespace {

constexpr unsigned long kGeneralTag = 1;
constexpr int32_t kSizingScanID = 100000;

} // namespace

C_KVActionSelectionCalculate::C_KVActionSelectionCalculate() = default;

C_KVActionSelectionCalculate::~C_KVActionSelectionCalculate() = default;

I_KVAction* C_KVActionSelectionCalculate::Clone() const
{
    return new C_KVActionSelectionCalculate;
}

QString C_KVActionSelectionCalculate::GetActionName() const
{
    return QStringLiteral("C_KVActionSelectionCalculate");
}

bool C_KVActionSelectionCalculate::ReceiveCommand(I_KVCommand* command)
{
    return command != nullptr;
}

// The base call comes first. calculate_start() tests IsCancel() under the same mutex just after
// making the scanner, so a cancel either finds m_scan here or is noticed there.
void C_KVActionSelectionCalculate::Cancel_old(unsigned char code)
{
    C_KVAction::Cancel_old(code);
    {
        QMutexLocker locker(&m_scanMutex);
        if (m_scan) {
            m_scan->m_cancel = true;
            m_scan->SetUniqueContainer(nullptr);
        }
    }
    const I_KVCentreAccess* centre = GetCentreAccess();
    if (I_KVCommandSwitch* bus = centre ? centre->GetCmdSwitch() : nullptr) {
        C_KVCommand stop(CMD_TOOL_CANCEL_LOCAL_VAULT);
        stop.AddParam(m_selectMode.load());
        stop.SetCancel(0);
        bus->SendCommand(&stop);
    }
}

void C_KVActionSelectionCalculate::Action()
{
    KVReport(QStringLiteral("\nSelection Calculate ..."), KVREPORT_PRIMARY, kGeneralTag);
    uint16_t mode = 0;
    // A missing command or parameter counts as mode 0, the whole strategy.
    if (!m_command || !m_command->GetParam(0, &mode))
        mode = 0;
    // Stored before the work starts, because Cancel_old() sends it along with the request to stop
    // the local listing.
    m_selectMode = mode;
    if (mode == 0) {
        // The strategy is being walked or purged: sizing it now would only slow that run down.
        I_KVScheduler* scheduler = GetScheduler();
        // Returns before START, so neither START nor END is sent for a sizing that is skipped.
        if (scheduler
            && (scheduler->IsRunning(CMD_ACTION_MULTI_BACKUP) || scheduler->IsRunning(CMD_ACTION_PURGE)
                || scheduler->IsRunning(CMD_ACTION_PURGE_CLEANUP)))
            return;
    }
    Send(CMD_TOOL_SELECTION_CALC_START);
    calculate_start();
    KVReport(QStringLiteral("Selection Calculate ok"), KVREPORT_PRIMARY, kGeneralTag);
    // Sent for the early returns of calculate_start() too, so each START gets its END; the
    // parameter tells whether the action was cancelled.
    Send(CMD_TOOL_SELECTION_CALC_END, IsCancel());
}

void C_KVActionSelectionCalculate::calculate_start()
{
    C_KVBackupSelection* selection = GetBackupSelection();
    if (!selection) {
        KVReport(QLatin1String(KVREPORT_ERROR_PREFIX)
                + QStringLiteral("C_KVActionSelectionCalculate::calculate_start() NULL BackupSelection"),
            KVREPORT_ERROR, kGeneralTag);
        return;
    }
    // The scanner is used through this pointer outside the lock. Holding the mutex during
    // Calculate() would make Cancel_old() wait for the end of the count it wants to stop.
    C_KVDataInfoScan* scan = nullptr;
    {
        QMutexLocker locker(&m_scanMutex);
        m_scan = std::make_unique<C_KVDataInfoScan>();
        scan = m_scan.get();
        const I_KVCentreAccess* centre = GetCentreAccess();
        scan->m_hidden = centre && StrToBool(centre->GetConfValue(QStringLiteral("hidden")));
        if (IsCancel())
            scan->m_cancel = true;
    }
    const uint16_t mode = m_selectMode.load();
    if (mode != 0) {
        if (!selection->InitSelection(mode) || IsCancel())
            return;
        // The scanner is given a bare pointer, so the member keeps the selection alive while it is
        // used; m_strategy does the same in the other branch.
        m_multi = selection->GetMultiSelection(mode);
        if (!scan->Init(m_multi.get(), false, false))
            return;
    } else {
        if (!selection->InitStrategy() || IsCancel())
            return;
        m_strategy = selection->GetStrategyToBackup();
        if (!scan->Init(m_strategy.get(), false, false, false))
            return;
    }
    scan->m_scanID = kSizingScanID;
    scan->Calculate(false, false, false);
}
