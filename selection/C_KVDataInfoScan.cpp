/*
 * Binds a scanner to its selections, keeps the resume file and the totals, and wraps each walk
 * with container set-up and closing messages. An Init call comes first: it rebuilds the lists of
 * selections, containers, counts and sizes, which share one index per bound selection. Scan or
 * Calculate then sets the mode flags and runs Start, which fills the totals and containers and,
 * after a complete walk, calls SendEndCommands and StepTransition. In resume mode a strategy is
 * walked step by step, its position kept in the resume file; otherwise its steps are merged into
 * one combination owned here. Vaults to skip can arrive during a walk, so that list has its own
 * mutex.
 */
#include "selection/C_KVDataInfoScan.h"

#include "core/C_KVAppCenter.h"
#include "core/command/C_KVCommand.h"
#include "core/command/I_KVCommandSwitch.h"
#include "data/C_KVBackupStrategy.h"
#include "data/C_KVDataContainer.h"
#include "data/C_KVMultiSelection.h"
#include "foundation/C_KVSlowDown.h"
#include "foundation/I_KVCentreAccess.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"
#include "selection/C_KVDataInfoSelection.h"

namespace {

const QString kGlobalStep = QStringLiteral("GlobalStep");
const QString kStep = QStringLiteral("Step");
constexpr unsigned long kTopicScan = 1048576;

void ScanError(const QString& text)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, 2048);
}

// An empty result stands for "no resume file": the constructor then sets no file name, and Scan
// keeps its containers off the recovery folder.
QString RecoveryPath()
{
    const C_KVAppCenter* centre = GetAppCenter();
    if (!centre) {
        ScanError(QStringLiteral("C_KVDataInfoScan > no application centre: no resume file"));
        return QString();
    }
    return centre->GetRecoveryPath();
}

} // namespace

std::atomic<int32_t> C_KVDataInfoScan::m_staticUniqueID { 0 };

// fetch_add returns the old value, so the first scanner gets 0 + 1 = 1, and scanners made on
// different threads still get different numbers. The number goes into container names and counter
// messages to tell scanners apart.
C_KVDataInfoScan::C_KVDataInfoScan()
    : m_scanID(m_staticUniqueID.fetch_add(1) + 1)
    , m_recoverFile(QString())
    , m_lastProgress(QDateTime::currentDateTime())
{
    const QString folder = RecoveryPath();
    if (!folder.isEmpty()) {
        m_recoverFile.SetFileName(folder + QStringLiteral("scanrecover"));
        m_recoverFile.Load(true);
    }
}

C_KVDataInfoScan::~C_KVDataInfoScan()
{
    ClearContainers();
    ReleaseCombined();
}

I_KVDataInfoSelection* C_KVDataInfoScan::GetSelection(int index) const
{
    return index >= 0 && index < m_selections.size() ? m_selections[index] : nullptr;
}

int64_t C_KVDataInfoScan::GetSize(int index) const
{
    if (index < 0 || index >= m_nbSelection || index >= m_sizeFound.size())
        return -1;
    return static_cast<int64_t>(m_sizeFound[index]);
}

int32_t C_KVDataInfoScan::GetNb(int index) const
{
    if (index < 0 || index >= m_nbSelection || index >= m_nbFound.size())
        return -1;
    return static_cast<int32_t>(m_nbFound[index]);
}

void C_KVDataInfoScan::ClearContainers()
{
    m_containers.clear();
}

void C_KVDataInfoScan::ReleaseCombined()
{
    // The combination was given raw pointers to the members, so it goes first, while they still
    // exist. m_selections may point at the same members, so a scanner that goes on working must be
    // bound again afterwards.
    m_combined.reset();
    m_combinedMembers.clear();
}

bool C_KVDataInfoScan::Init(C_KVMultiSelection* multi, bool withFolders, bool recoverMode)
{
    m_recoverMode = recoverMode;
    if (!multi) {
        ScanError(QStringLiteral("C_KVDataInfoScan::Init() bad param"));
        return false;
    }
    ClearContainers();
    // Combine passes its own result in here; releasing it then would destroy the object about to
    // be read.
    if (multi != m_combined.get())
        ReleaseCombined();
    m_nbSelection = multi->Count();
    m_selections.clear();
    m_folderVerdicts.clear();
    m_nbFound.clear();
    m_sizeFound.clear();
    m_vaults.clear();
    for (int i = 0; i < multi->Count(); ++i) {
        I_KVDataInfoSelection* member = multi->GetSelection(i);
        // A null member still takes a slot in every list, so that index i means the same selection
        // in all of them and in the multi-selection. Scan later refuses such a binding.
        m_selections.append(member);
        m_containers.emplace_back();
        m_nbFound.append(0);
        m_sizeFound.append(0);
        if (!member)
            continue;
        for (long vault : member->GetVaultList()) {
            // Each vault is kept once, in order of first appearance: members with vaults 5, 7 and
            // 7, 9 give 5, 7, 9. Start marks these vaults as finished in the resume file.
            if (!m_vaults.contains(static_cast<uint32_t>(vault)))
                m_vaults.append(static_cast<uint32_t>(vault));
        }
    }
    m_withFolders = withFolders;
    return true;
}

// Merges the selections of all steps by their ID, in order of first appearance. Step 0 with IDs 1
// and 2 and step 1 with IDs 2 and 3 give three members, 1, 2 and 3, where 2 has taken in both of
// its sources. The result belongs to the scanner and lasts until the next ReleaseCombined.
C_KVMultiSelection* C_KVDataInfoScan::Combine(const C_KVBackupStrategy* strategy)
{
    // Built afresh on objects of the scanner's own, so that the strategy and the selection model stay
    // as they are and a second binding gives the same combination.
    auto combined = std::make_unique<C_KVMultiSelection>();
    std::vector<std::unique_ptr<I_KVDataInfoSelection>> members;
    for (int step = 0; step < strategy->stepCount(); ++step) {
        const C_KVMultiSelection* multi = strategy->GetMultiSelection(step);
        if (!multi)
            continue;
        for (int i = 0; i < multi->Count(); ++i) {
            I_KVDataInfoSelection* member = multi->GetSelection(i);
            if (!member)
                continue;
            I_KVDataInfoSelection* same = nullptr;
            for (const auto& made : members) {
                if (made->GetID() == member->GetID()) {
                    same = made.get();
                    break;
                }
            }
            // The first selection met with an ID gets an empty member to be merged into, so first
            // and later ones go through the same AddSelection below.
            if (!same) {
                auto made = std::make_unique<C_KVDataInfoSelection>();
                made->SetID(member->GetID());
                same = made.get();
                members.push_back(std::move(made));
            }
            same->AddSelection(member);
        }
    }
    for (const auto& made : members)
        combined->AddSelection(made.get());
    ReleaseCombined();
    // Moving the vector moves the owning pointers and not the members themselves, so the raw
    // pointers handed to the combination stay valid.
    m_combinedMembers = std::move(members);
    m_combined = std::move(combined);
    return m_combined.get();
}

bool C_KVDataInfoScan::Init(C_KVBackupStrategy* strategy, bool withFolders, bool recoverMode, bool smartScan)
{
    if (!strategy) {
        ScanError(QStringLiteral("C_KVDataInfoScan::Init() bad param"));
        return false;
    }
    m_strategy = strategy;
    C_KVMultiSelection* multi = nullptr;
    if (recoverMode) {
        // Both positions must be there to be taken over; if either is missing, the current ones
        // stay, which are 0 and 0 on a new scanner.
        if (m_recoverFile.Exists(kGlobalStep) && m_recoverFile.Exists(kStep)) {
            m_globalStep = static_cast<int32_t>(KVStrToInt(m_recoverFile[kGlobalStep]));
            m_step = static_cast<int32_t>(KVStrToInt(m_recoverFile[kStep]));
        }
        multi = strategy->GetMultiSelection(m_step);
        // Zero is accepted even when the strategy has no global steps; other values must be below
        // the count. With two global steps, 0 and 1 pass while 2 and -1 send the run back to the
        // start.
        const bool globalStepKnown
            = m_globalStep == 0 || (m_globalStep > 0 && m_globalStep < strategy->globalStepCount());
        if (!multi || !globalStepKnown) {
            // A position the strategy does not have (it changed between two runs): the run starts
            // the strategy again rather than stay unbound and walk nothing for ever.
            ScanError(QStringLiteral("C_KVDataInfoScan::Init() bad param"));
            // Checked before ResetRecoverFlags empties the resume file: a strategy without a first
            // step leaves the file as it was.
            if (!strategy->GetMultiSelection(0))
                return false;
            m_step = 0;
            m_globalStep = 0;
            m_smartScan = smartScan;
            // ResetRecoverFlags binds the step with m_withFolders, so the new value must be stored
            // before that call.
            m_withFolders = withFolders;
            m_recoverMode = true;
            KVReport(QStringLiteral("C_KVDataInfoScan::Init() saved strategy position unknown: back to step 0"),
                KVREPORT_PRIMARY, kTopicScan);
            return ResetRecoverFlags();
        }
    } else {
        multi = Combine(strategy);
    }
    m_smartScan = smartScan;
    return Init(multi, withFolders, recoverMode);
}

// False means either that there is no resume file, which is not reported, or that writing failed,
// which is. The callers ignore the result, so a walk goes on even when its position cannot be
// saved.
bool C_KVDataInfoScan::SaveRecoverFile()
{
    if (m_recoverFile.GetFileName().isEmpty())
        return false;
    if (!m_recoverFile.Save(true, 3)) {
        ScanError(QStringLiteral("C_KVDataInfoScan > cannot save the resume file"));
        return false;
    }
    return true;
}

bool C_KVDataInfoScan::ResetRecoverFlags()
{
    // Clearing also drops the folder positions and the "#" marks of finished vaults. Were they
    // kept, IsTerminated would pass over those vaults in the next step.
    m_recoverFile.Clear();
    m_recoverFile[kGlobalStep] = QString::number(m_globalStep);
    m_recoverFile[kStep] = QString::number(m_step);
    // Saved before the step is bound, so a restart finds the new position even if the binding
    // below fails.
    SaveRecoverFile();
    ClearContainers();
    if (!m_strategy || !Init(m_strategy->GetMultiSelection(m_step), m_withFolders, true)) {
        KVReport(QLatin1String(KVREPORT_ERROR_PREFIX)
                + QStringLiteral("C_KVDataInfoScan::ResetRecoverFlags() cannot bind the step ")
                + QString::number(m_step),
            KVREPORT_ERROR, kTopicScan);
        return false;
    }
    return true;
}

// False is returned for a null command alone; other command IDs are accepted and ignored. A vault
// number that is missing or negative adds nothing to the list.
bool C_KVDataInfoScan::ReceiveCommand(I_KVCommand* command)
{
    if (!command)
        return false;
    if (command->GetCommandID() != CMD_TOOL_SCAN_SET)
        return true;
    int32_t vault = -1;
    if (!command->GetParam(0, &vault))
        vault = -1;
    if (vault >= 0) {
        QMutexLocker locker(&m_skipMutex);
        m_skipVaults.append(static_cast<uint32_t>(vault));
    }
    return true;
}

bool C_KVDataInfoScan::IsSkipped(long vault) const
{
    QMutexLocker locker(&m_skipMutex);
    return m_skipVaults.contains(static_cast<uint32_t>(vault));
}

// Start asks this at the end: one skipped vault is enough to hold back the end messages and the
// move to the next step.
bool C_KVDataInfoScan::HasSkipVaults() const
{
    QMutexLocker locker(&m_skipMutex);
    return !m_skipVaults.isEmpty();
}

// Decides what follows a complete walk. With two steps and two global steps the pairs (step,
// global step) run 0,0 then 1,0 then 0,1 then 1,1. After the fourth walk both return to 0 and
// m_proceed becomes true; until then it stays false, which tells the owner to scan again.
void C_KVDataInfoScan::StepTransition()
{
    // Without resume mode one binding already covers everything, so a single walk ends the run.
    if (!m_strategy || !m_recoverMode) {
        m_proceed = true;
        return;
    }
    auto changed = [this] {
        KVReport(QStringLiteral("C_KVDataInfoScan::Start() scan change strategy step : globalStep : ")
                + QString::number(m_globalStep) + QStringLiteral(" step : ") + QString::number(m_step),
            KVREPORT_PRIMARY, kTopicScan);
        ResetRecoverFlags();
    };
    ++m_step;
    if (m_step < m_strategy->stepCount()) {
        changed();
        return;
    }
    m_step = 0;
    ++m_globalStep;
    if (m_globalStep < m_strategy->globalStepCount()) {
        changed();
        return;
    }
    m_globalStep = 0;
    m_proceed = true;
    m_doneRoots.clear();
    ResetRecoverFlags();
    KVReport(QStringLiteral("C_KVDataInfoScan::Start() scan totaly terminated."), KVREPORT_PRIMARY, kTopicScan);
}

QStringList C_KVDataInfoScan::Scan(bool throttle)
{
    QStringList texts;
    {
        QMutexLocker locker(&m_skipMutex);
        // Skips count for one walk, so those received before this point are forgotten.
        m_skipVaults.clear();
    }
    // Checked up front because the container names below use the ID of each selection.
    for (I_KVDataInfoSelection* selection : qAsConst(m_selections)) {
        if (!selection) {
            ScanError(QStringLiteral("C_KVDataInfoScan::Scan() a selection is null"));
            return texts;
        }
    }
    m_slowMode = throttle;
    m_calculate = false;
    if (!m_uniqueContainer.load()) {
        const QString folder = m_recoverMode ? RecoveryPath() : QString();
        for (int i = 0; i < m_selections.size(); ++i) {
            if (m_recoverMode && !folder.isEmpty()) {
                // The scan number keeps the names of scanners sharing the folder apart: scan 3 and
                // selection ID 7 give "scan3-7".
                m_containers[i] = std::make_unique<C_KVDataContainer>(folder + QStringLiteral("scan")
                    + QString::number(m_scanID) + QLatin1Char('-') + QString::number(m_selections[i]->GetID()));
            } else {
                m_containers[i] = std::make_unique<C_KVDataContainer>(false, true);
            }
        }
    }
    Start();
    // By now the containers are gone: Start has reset them after an incomplete walk, or
    // StepTransition has bound a step again with empty slots.
    if (m_recoverMode && m_strategy)
        return texts;
    for (const auto& container : m_containers) {
        if (container)
            texts << container->Serialize();
    }
    return texts;
}

QStringList C_KVDataInfoScan::Scan(const I_KVDataInfo* record, bool throttle)
{
    if (!record)
        return QStringList();
    // While this is set, Start handles this one record instead of the whole binding. It is the
    // caller's object, so it is dropped again as soon as the walk returns.
    m_dataInfo = record;
    QStringList texts = Scan(throttle);
    m_dataInfo = nullptr;
    return texts;
}

QStringList C_KVDataInfoScan::Calculate(bool throttle, bool noRecursion, bool purge)
{
    m_noRecursion = noRecursion;
    m_calculate = true;
    m_slowMode = throttle;
    m_purge = purge;
    QStringList texts;
    // A plain count stores no records, so containers are made just for a purge, where TestForPurge
    // puts the collected remote items into them.
    if (purge && !m_uniqueContainer.load()) {
        for (auto& container : m_containers)
            container = std::make_unique<C_KVDataContainer>(false, true);
    }
    Start();
    for (const auto& container : m_containers) {
        if (container)
            texts << container->Serialize();
    }
    return texts;
}

// Receivers depend on the parameter order: scan number, selection ID (-1 for a null selection),
// count, size. Without a command switch, or with an index out of range, nothing is sent.
void C_KVDataInfoScan::SendCounters(uint32_t id, int selection)
{
    const I_KVCentreAccess* centre = GetCentreAccess();
    I_KVCommandSwitch* bus = centre ? centre->GetCmdSwitch() : nullptr;
    if (!bus || selection < 0 || selection >= m_selections.size())
        return;
    C_KVCommand command(id);
    command.AddParam(static_cast<int32_t>(m_scanID));
    command.AddParam(static_cast<int32_t>(m_selections[selection] ? m_selections[selection]->GetID() : -1));
    command.AddParam(static_cast<uint32_t>(m_nbFound[selection]));
    command.AddParam(static_cast<uint64_t>(m_sizeFound[selection]));
    bus->SendCommand(&command);
}

void C_KVDataInfoScan::SendEndCommands()
{
    const uint32_t id = m_calculate ? CMD_TOOL_CALC_END : CMD_TOOL_SCAN_END;
    for (int a = 0; a < m_selections.size(); ++a) {
        KVReport(QStringLiteral(" C_KVDataInfoScan::Start() > number=") + QString::number(m_nbFound[a])
                + QStringLiteral(", size=") + QString::number(m_sizeFound[a]) + QStringLiteral(", category=")
                + QString::number(m_selections[a] ? m_selections[a]->GetID() : -1),
            KVREPORT_PRIMARY, 8192);
        SendCounters(id, a);
    }
}
