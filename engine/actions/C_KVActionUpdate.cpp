/*
 * Runs an update check through an updater object whose hooks call back into the action. Action
 * starts it directly, while the periodic object's updater reaches the same hooks from its own
 * thread. StartUpdateProcess decides whether to check, UpdateBegin records in m_announced whether
 * a start was reported, and UpdateEnd reads that flag to report a failure only after such a start.
 * On success the version settings are saved first, then the install is requested and waited for,
 * or the update is offered.
 */
#include "engine/actions/C_KVActionUpdate.h"

#include "core/C_KVAppCenter.h"
#include "core/C_KVCoreOption.h"
#include "core/I_KVReportManager.h"
#include "core/command/C_KVCommand.h"
#include "core/command/I_KVCommandSwitch.h"
#include "engine/C_KVBackupScheduler.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"
#include "service/C_KVUpgrade.h"

#include <QCoreApplication>

namespace {

constexpr unsigned long kGeneralTag = 1;
constexpr uint32_t kUpdateStarts = 35;
constexpr uint32_t kUpdateReady = 36;
constexpr uint32_t kUpdateAbandoned = 34;
// The start-up action's mode for the updater: no sign-in, only the backup-set figures.
constexpr uint32_t kStartupModeForUpdate = 48;

// False also when the core or its options are missing: UpdateBegin then sends no logs and
// UpdateEnd takes the automatic path.
bool CoreOption(const char* name)
{
    C_KVAppCenter* centre = GetAppCenter();
    C_KVCoreOption* options = centre ? centre->GetCoreOption() : nullptr;
    return options && options->GetBool(QLatin1String(name));
}

} // namespace

// Passes the updater's protected hooks on to the action that owns it. It holds a plain reference,
// so it must not outlive that action.
class C_KVActionUpdate::C_Upgrade : public C_KVUpgrade
{
public:
    explicit C_Upgrade(C_KVActionUpdate& owner)
        : m_owner(owner)
    {
    }
    ~C_Upgrade() override { Stop(); }

protected:
    void StartUpdateProcess(bool& proceed) override { m_owner.StartUpdateProcess(proceed); }
    void UpdateBegin(bool& proceed) override { m_owner.UpdateBegin(proceed); }
    void UpdateEnd(bool ok) override { m_owner.UpdateEnd(ok); }

private:
    C_KVActionUpdate& m_owner;
};

C_KVActionUpdate::C_KVActionUpdate()
    : m_upgrade(std::make_unique<C_Upgrade>(*this))
{
}

C_KVActionUpdate::~C_KVActionUpdate()
{
    // m_upgrade is declared before the two flags, so default destruction would free it after them,
    // while a hook might still use them. Stopping and freeing it here comes first.
    m_upgrade->Stop();
    m_upgrade.reset();
}

I_KVAction* C_KVActionUpdate::Clone() const
{
    // The copy starts with both flags false, so its first check again skips the sign-in test.
    return new C_KVActionUpdate;
}

QString C_KVActionUpdate::GetActionName() const
{
    return QStringLiteral("C_KVActionUpdate");
}

C_KVUpgrade* C_KVActionUpdate::GetUpgrade() const
{
    return m_upgrade.get();
}

void C_KVActionUpdate::Action()
{
    KVReport(QStringLiteral("\nUpdate ..."), KVREPORT_PRIMARY, kGeneralTag);
    // Clears what an earlier run left, so a failure before UpdateBegin reports nothing.
    m_announced = false;
    m_upgrade->Update(false);
    KVReport(QStringLiteral("Update ok"), KVREPORT_PRIMARY, kGeneralTag);
}

void C_KVActionUpdate::SendOnSwitch(I_KVCommand& command)
{
    C_KVAppCenter* centre = GetAppCenter();
    if (I_KVCommandSwitch* commandSwitch = centre ? centre->GetCmdSwitch() : nullptr)
        commandSwitch->SendCommand(&command);
}

void C_KVActionUpdate::StartUpdateProcess(bool& proceed)
{
    // The exchange sets the flag and returns its former value in one step, so just the first call
    // on this object passes without the sign-in test.
    if (!m_startedBefore.exchange(true)) {
        proceed = true;
        return;
    }
    // Later periods check only while signed in, after the start-up action has refreshed the figures.
    C_KVBackupScheduler* scheduler = C_KVBackupScheduler::GetKVScheduler();
    if (scheduler && !scheduler->IsLoggedIn()) {
        proceed = false;
        return;
    }
    C_KVCommand startup(CMD_ACTION_BACKUP_INIT);
    startup.AddParam(false);
    startup.AddParam(kStartupModeForUpdate);
    SendOnSwitch(startup);
    proceed = true;
}

void C_KVActionUpdate::UpdateBegin(bool& proceed)
{
    C_KVAppCenter* centre = GetAppCenter();
    if (centre && CoreOption("SEND_LOG") && StrToBool(centre->GetConf(QStringLiteral("send_log")))) {
        KVReport(QStringLiteral(" C_KVActionUpdate::UpdateBegin() > SEND_LOG = 1"), KVREPORT_SECONDARY, kGeneralTag);
        if (I_KVReportManager* reports = centre->GetReportManager())
            reports->SendLog(centre->GetLogPath(), centre->GetUrl(KVGATE_DEBUG), KVSENDREPORT_CRM);
        // Cleared and saved right away, so the next check does not send the logs again for the
        // same request.
        centre->SetConf(QStringLiteral("send_log"), QStringLiteral("0"), KVCONF_KEEP);
        centre->SaveConf(false);
    }
    m_announced = proceed;
    if (proceed)
        Send(CMD_TOOL_UPDATE_STATE, kUpdateStarts);
}

void C_KVActionUpdate::UpdateEnd(bool ok)
{
    if (!ok) {
        if (m_announced) {
            Send(CMD_TOOL_UPDATE_STATE, kUpdateAbandoned);
            Send(CMD_TOOL_UPDATE, false);
        }
        return;
    }
    Send(CMD_TOOL_UPDATE_STATE, kUpdateReady);
    C_KVAppCenter* centre = GetAppCenter();
    if (centre) {
        // The next version started sees another version and migrates the settings once.
        centre->SetConf(QStringLiteral("updated_version"), centre->GetVersion(), KVCONF_KEEP);
        centre->SetConf(QStringLiteral("alreadyMigrate"), QStringLiteral("0"), KVCONF_KEEP);
        centre->SaveConf(false);
    }
    if (!CoreOption("MANUAL_UPGRADE")) {
        Send(CMD_TOOL_UPDATE, true);
        WaitForInstall();
        return;
    }
    C_KVCommand available(CMD_TOOL_UPGRADE_AVAILABLE);
    available.AddParam(true);
    available.AddParam(centre ? centre->GetConf(QStringLiteral("UpgradeVersion")) : QString());
    SendOnSwitch(available);
}

void C_KVActionUpdate::WaitForInstall()
{
    for (int pass = 0; pass < kInstallPasses && !IsCancel(); ++pass) {
        QCoreApplication::processEvents();
        QThread::msleep(kInstallPassMs);
    }
    // A cancel in the loop skips the tail. Without one the sleeps add up to 300 x 17 + 500 = 5600
    // ms.
    if (!IsCancel())
        QThread::msleep(kInstallTailMs);
}
