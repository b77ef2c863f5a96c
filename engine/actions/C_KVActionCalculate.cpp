/*
 * Counts the remote side of the backup with a scanner and, if the command asks for it, sends the
 * orphans the scan collected to removal. Action guards the run with a setting and brackets it with
 * start and end notices; calculate_start runs the scan and passes each container text to
 * REQ_TRASH, which splits it into requests for send_TRASH_cmd. The scanner is shared with
 * Cancel_old under m_scanMutex, and m_remote must be set before removals are sent, because their
 * replies are matched to selections through it.
 */
#include "engine/actions/C_KVActionCalculate.h"

#include "core/C_KVAppCenter.h"
#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSynchrone.h"
#include "core/command/I_KVCommandSwitch.h"
#include "data/C_KVDataContainer.h"
#include "data/C_KVDataUtils.h"
#include "data/C_KVMultiSelection.h"
#include "data/C_KVVersionInfo.h"
#include "data/I_KVDataInfo.h"
#include "foundation/I_KVCentreAccess.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"
#include "selection/C_KVBackupSelection.h"
#include "selection/C_KVDataInfoScan.h"

#include <QThread>

namespace {

constexpr unsigned long kGeneralTag = 1;
constexpr int32_t kStatisticsScanID = 10000;
const QString kCalculateDone = QStringLiteral("CalculateDone");
const QString kRequester = QStringLiteral("C_KVActionPurge");

void CalculateError(const QString& text)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, kGeneralTag);
}

QString Conf(const QString& key)
{
    const I_KVCentreAccess* centre = GetCentreAccess();
    return centre ? centre->GetConfValue(key) : QString();
}

// A removal request with its two fixed parameters. The items go to the service's trash: what is
// removed on the strength of a local absence can still be brought back.
std::unique_ptr<C_KVCommand> NewRemoval()
{
    auto request = std::make_unique<C_KVCommand>(CMD_TOOL_ASK_VAULT_REMOVE);
    request->AddParam(kRequester);
    request->AddParam(true);
    return request;
}

} // namespace

C_KVActionCalculate::C_KVActionCalculate() = default;

C_KVActionCalculate::~C_KVActionCalculate() = default;

I_KVAction* C_KVActionCalculate::Clone() const
{
    return new C_KVActionCalculate;
}

QString C_KVActionCalculate::GetActionName() const
{
    return QStringLiteral("C_KVActionCalculate");
}

bool C_KVActionCalculate::ReceiveCommand(I_KVCommand* command)
{
    return command != nullptr;
}

// The action is cancelled first and the scanner second. Together with the check in calculate_start
// this leaves no gap: either the scanner already exists and is flagged here, or calculate_start
// sees the cancel when it creates it.
void C_KVActionCalculate::Cancel_old(unsigned char code)
{
    C_KVAction::Cancel_old(code);
    QMutexLocker locker(&m_scanMutex);
    if (m_scan) {
        m_scan->m_cancel = true;
        m_scan->SetUniqueContainer(nullptr);
    }
}

void C_KVActionCalculate::SendOnSwitch(C_KVCommand& command)
{
    const I_KVCentreAccess* centre = GetCentreAccess();
    if (I_KVCommandSwitch* bus = centre ? centre->GetCmdSwitch() : nullptr)
        bus->SendCommand(&command);
}

void C_KVActionCalculate::Action()
{
    KVReport(QStringLiteral("\nCalculate ..."), KVREPORT_PRIMARY, kGeneralTag);
    // When the setting is already "1" the count is skipped, but the end notice below is still
    // sent, so a listener gets its end either way.
    if (Conf(kCalculateDone) != QLatin1String("1")) {
        C_KVCommand uncancel(CMD_TOOL_UNCANCEL);
        SendOnSwitch(uncancel);
        // Leaves time for the uncancel notice to be handled before the selection is checked and
        // the start is announced.
        QThread::msleep(500);
        const C_KVBackupSelection* selection = GetBackupSelection();
        if (!selection || !selection->GetAllRemote() || !selection->GetVaultToRestore()) {
            CalculateError(QStringLiteral("C_KVActionCalculate::Action() NULL BackupSelection"));
            // Ends without a start notice and leaves the setting alone, so the next run tries
            // again.
            Send(CMD_TOOL_CALCULATE_END);
            return;
        }
        Send(CMD_TOOL_CALCULATE_START);
        calculate_start();
    }
    KVReport(QStringLiteral("Calculate ok"), KVREPORT_PRIMARY, kGeneralTag);
    Send(CMD_TOOL_CALCULATE_END);
    // A cancelled run does not set the mark, so the next one counts again.
    if (!IsCancel()) {
        if (I_KVCentreAccess* centre = GetCentreAccess())
            centre->SetConfValue(kCalculateDone, QStringLiteral("1"), 3);
    }
}

bool C_KVActionCalculate::OrphansAllowed() const
{
    // A selection that did not load, or that holds nothing, is no choice of the user: every remote
    // item would look like an orphan.
    const C_KVBackupSelection* selection = GetBackupSelection();
    if (!selection || selection->LoadFailed() || !selection->GetStrategyToBackup())
        return false;
    return !StrToBool(Conf(QStringLiteral("EmptySelection")));
}

void C_KVActionCalculate::calculate_start()
{
    // Removal must be asked for in parameter 0 of the command. A missing command or an unreadable
    // parameter means counting only.
    bool removeOrphans = false;
    if (!m_command || !m_command->GetParam(0, &removeOrphans))
        removeOrphans = false;
    if (removeOrphans && !OrphansAllowed()) {
        KVReport(QStringLiteral("  C_KVActionCalculate::calculate_start() > the backup selection is not known or"
                                " empty: no orphan removed"),
            KVREPORT_PRIMARY, kGeneralTag);
        // Only the removal is dropped; the count still runs.
        removeOrphans = false;
    }
    const C_KVBackupSelection* selection = GetBackupSelection();
    // Kept in a member because send_TRASH_cmd needs it after the scan to find the selection of
    // each removed record.
    m_remote = selection ? selection->GetAllRemote() : nullptr;
    if (!m_remote)
        return;
    // The raw pointer lets the long scan run without the mutex, so Cancel_old can take it
    // meanwhile. It stays valid because m_scan keeps the scanner after this method returns.
    C_KVDataInfoScan* scan = nullptr;
    {
        QMutexLocker locker(&m_scanMutex);
        m_scan = std::make_unique<C_KVDataInfoScan>();
        scan = m_scan.get();
        scan->m_vaultToRestore = selection->GetVaultToRestore();
        scan->m_scanID = kStatisticsScanID;
        // A cancel that came before m_scan was set had no scanner to flag, so its effect is
        // carried over here, under the same mutex.
        if (IsCancel())
            scan->m_cancel = true;
    }
    if (!scan->Init(m_remote.get(), true, false))
        return;
    const QStringList containers = scan->Calculate(true, false, removeOrphans);
    if (!removeOrphans)
        return;
    for (const QString& text : containers)
        REQ_TRASH(text);
}

// Reads the container back from its text and sends its records as removal requests. Its file is
// deleted once the text could be read, whether the container was empty, fully sent or cut short by
// a cancel.
void C_KVActionCalculate::REQ_TRASH(const QString& containerText)
{
    auto container = std::make_unique<C_KVDataContainer>(false, true);
    QString text = containerText;
    if (!container->DeSerialize(text)) {
        CalculateError(QStringLiteral("C_KVActionCalculate::REQ_TRASH() unreadable container"));
        return;
    }
    const unsigned long count = container->Count();
    if (count == 0) {
        container->DeleteContainerFile();
        return;
    }
    KVReport(QStringLiteral("  C_KVActionCalculate::REQ_TRASH() > Deleting ") + QString::number(count)
            + QStringLiteral(" elements"),
        KVREPORT_PRIMARY, kGeneralTag);
    // Files and folders travel in separate requests, and within a batch the files go first.
    std::unique_ptr<C_KVCommand> files = NewRemoval();
    std::unique_ptr<C_KVCommand> folders = NewRemoval();
    auto sendBoth = [&] {
        send_TRASH_cmd(*files);
        send_TRASH_cmd(*folders);
        // Parameters add up in a request, so each batch needs fresh ones holding only the two
        // fixed parameters.
        files = NewRemoval();
        folders = NewRemoval();
    };
    int added = 0;
    long lastVault = 0;
    // Testing before decrementing lets the unsigned index reach 0 without wrapping: a count of 3
    // visits 2, 1, 0.
    for (unsigned long i = count; i-- > 0;) {
        // A cancelled run removes nothing more; what is left stays on the service.
        if (IsCancel())
            break;
        const std::unique_ptr<I_KVDataInfo> record(container->Extract(i));
        if (!record)
            continue;
        // Files and folders count together towards kBatch: 450 records of one vault go out as 200,
        // 200 and 50. The test on `added` keeps the first record from sending an empty batch,
        // since lastVault starts at 0.
        if (added > 0 && (added == kBatch || record->GetVaultID() != lastVault)) {
            sendBoth();
            added = 0;
        }
        (C_KVDataUtils::IsFolder(record.get()) ? folders : files)
            ->AddParam(static_cast<const I_KVSerialize*>(record.get()));
        lastVault = record->GetVaultID();
        ++added;
    }
    container->DeleteContainerFile();
    container.reset();
    // Sends the last, partly filled batch. Either request may hold no record; send_TRASH_cmd drops
    // such a one.
    if (!IsCancel()) {
        send_TRASH_cmd(*files);
        send_TRASH_cmd(*folders);
    }
}

uint16_t C_KVActionCalculate::send_TRASH_cmd(C_KVCommand& request)
{
    // NewRemoval puts in two fixed parameters, so a count of 2 means there is nothing to remove.
    if (request.GetNbParam() <= 2)
        return 1;
    C_KVCommandSynchrone waiter;
    I_KVCommand* answer = nullptr;
    if (!waiter.Send(&request, CMD_TOOL_RET_VAULT_REMOVE, answer, C_KVCommandSynchrone::kNoTimeout)) {
        delete answer;
        CalculateError(QStringLiteral("C_KVActionCalculate::send_TRASH_cmd() no reply to the removal"));
        return 1;
    }
    const std::unique_ptr<I_KVCommand> reply(answer);
    uint16_t overall = 1;
    if (!reply || !reply->GetParam(0, &overall)) {
        CalculateError(QStringLiteral("C_KVActionCalculate::send_TRASH_cmd() unreadable reply"));
        return 1;
    }
    // Record results come as pairs of result and object from parameter 3 on. With 7 parameters the
    // pairs are 3/4 and 5/6; the test on p + 1 leaves out an incomplete last pair.
    for (int p = 3; p + 1 < static_cast<int>(reply->GetNbParam()); p += 2) {
        uint16_t result = 1;
        I_KVSerialize* object = nullptr;
        if (!reply->GetParam(p, &result) || !reply->GetParam(p + 1, &object) || !object)
            continue;
        const std::unique_ptr<I_KVSerialize> owned(object);
        const auto* record = dynamic_cast<const I_KVDataInfo*>(object);
        // Only files are counted; folders in the reply are freed without a notice.
        if (!record || C_KVDataUtils::IsFolder(record) || !m_remote)
            continue;
        const long selection = m_remote->GetSelID(record);
        if (selection == -1)
            continue;
        const C_KVVersionInfo* versions = record->GetVersionInfo();
        C_KVCommand counters(CMD_TOOL_PURGE_COUNTERS);
        // The result is passed on as received, so removals that failed are reported too.
        counters.AddParam(result);
        counters.AddParam(static_cast<uint32_t>(selection));
        counters.AddParam(static_cast<uint64_t>(record->GetSize() + (versions ? versions->GetSizeVersions() : 0)));
        // The current file counts along with its versions: a file with 3 versions counts as 4, and
        // the size above adds up the same way. Without version information it counts as 1.
        counters.AddParam(static_cast<uint32_t>((versions ? versions->GetNbVersions() : 0) + 1));
        SendOnSwitch(counters);
    }
    return overall;
}
