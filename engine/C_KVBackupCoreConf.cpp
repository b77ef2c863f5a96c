/*
 * Gives the engine its settings at start-up and applies those that act at once. Defaults builds a
 * table of key, kind and value from the core options, and ResetConf writes it to the application
 * centre. SetDefaultConfig then loads the saved settings over these defaults, looks for an
 * unfinished previous run, writes the settings that follow the core options at each start,
 * migrates and saves. The uninstall record and the speed limits come last, because they read the
 * settings left by the earlier steps. The order matters throughout: a default written after the
 * load would wipe out the user's saved value.
 */
#include "engine/C_KVBackupCore.h"

#include "core/C_KVAppCenter.h"
#include "core/C_KVCoreOption.h"
#include "core/I_KVInternetCheckConnexion.h"
#include "core/ValueList.h"
#include "engine/C_KVBackupMigrateConf.h"
#include "engine/C_KVCurrentUploadManager.h"
#include "engine/I_KVBackupClientFactory.h"
#include "engine/I_KVMigrateConf.h"
#include "foundation/C_IDDravonix.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"
#include "service/C_KVNet.h"
#include "service/C_KVServer.h"

#include <QList>

#include <atomic>

namespace {

// Shared by the defaults table and the replace guard, which must name the same key for the guard
// to protect the cipher.
const QString kSendCrypted = QStringLiteral("send_crypted");
// The cipher of uploads when the core options name none: encryption is never off by omission.
const QString kDefaultCipher = QStringLiteral("KV3DESCBC");
// The days a deleted item stays on the service when the core options give none: never 0, which
// would remove at once what may be the only copy.
constexpr int kDefaultPurgeDays = 30;

// One row of the defaults table; ResetConf passes its three fields to SetConf.
struct s_Default {
    QString key;
    e_KVConfType kind;
    QString value;
};

// Core options as defaults; an option the file does not define reads as false, 0 or "".
class C_Options
{
public:
    // The pointer may be null; the readers below then answer as if no option were defined.
    explicit C_Options(const C_KVCoreOption* options)
        : m_options(options)
    {
    }
    bool Bool(const char* name) const { return m_options && m_options->GetBool(QLatin1String(name)); }
    QString BoolText(const char* name) const { return BoolToStr(Bool(name)); }
    // For options where 0 is an acceptable answer to "not defined"; the overload below is for
    // those where it is not.
    QString IntText(const char* name) const
    {
        return QString::number(m_options ? m_options->GetInt(QLatin1String(name)) : 0);
    }
    // The option's number; the fallback when the core options do not define it.
    QString IntText(const char* name, int fallback) const
    {
        int value = fallback;
        // The fallback is assigned again because a failed GetInt may have changed value. With
        // PURGE_MIN_DAYS undefined the result is "30"; with it set to 7 the result is "7".
        if (!m_options || !m_options->GetInt(QLatin1String(name), value))
            value = fallback;
        return QString::number(value);
    }
    // The core options' cipher of uploads: what they name, or the default cipher when they name nothing.
    QString Cipher() const
    {
        QString cipher;
        // A name that is found is returned without a check; ResetConf reports it when
        // StringToCrypto reads it as NOT_CRYPTED.
        if (!m_options || !m_options->GetString(QStringLiteral("SEND_CRYPTED_DATA"), cipher))
            return kDefaultCipher;
        return cipher;
    }

private:
    // Not owned: the wrapper lives on the stack of one method, while the options belong to the
    // centre's side.
    const C_KVCoreOption* m_options;
};

// A cipher in force is never replaced by a value that names none: neither the service's copy nor a
// settings file written before can turn encryption off.
bool KeepsCipher(const QString& current, const QString& offered)
{
    // One combination is refused: a current value that encrypts and an offered one that does not.
    // Changing from one cipher to another passes, and so does any value while the current one is
    // NOT_CRYPTED.
    return StringToCrypto(current) == NOT_CRYPTED || StringToCrypto(offered) != NOT_CRYPTED;
}

// Builds the rows in the order in which ResetConf writes them. A key that appeared twice would end
// up with what its last row writes, so new keys belong in one place.
QList<s_Default> Defaults(const C_Options& option)
{
    // Read once, so start_backup_time and last_warning_date begin with the same moment. The
    // leading :: is needed because the local variable hides the function of the same name.
    const QString now = ::now();
    // Both versioning rows take this kind, so the switch and the number of versions are always
    // exchanged in the same way.
    const e_KVConfType versioningKind = option.Bool("VERSIONNING_BY_BACK") ? KVCONF_FROM_SERVICE : KVCONF_MIRRORED;
    // The general mobile option switches on types 2, 3 and 4 together. With it off, each follows
    // its own option: if only the 3G option is set, type 3 is allowed while 2 and 4 are not.
    const bool anyMobile = option.Bool("UPLOAD_IN_MOBILE_CONNEXION");
    QList<s_Default> defaults = {
        // Restore preferences.
        { QStringLiteral("restore_path"), KVCONF_LOCAL, QString() },
        { QStringLiteral("restore_origin"), KVCONF_LOCAL, QStringLiteral("1") },
        { QStringLiteral("restore_mode"), KVCONF_LOCAL, QStringLiteral("0") },
        // Proxy.
        { QStringLiteral("proxy_login"), KVCONF_LOCAL, QString() },
        { QStringLiteral("proxy_password"), KVCONF_LOCAL, QString() },
        { QStringLiteral("proxy_address"), KVCONF_LOCAL, QString() },
        { QStringLiteral("proxy_port"), KVCONF_LOCAL, QString() },
        // Engine state.
        { QStringLiteral("cfgVersion"), KVCONF_LOCAL, QStringLiteral("1") },
        { QStringLiteral("alreadyMigrate"), KVCONF_LOCAL, QStringLiteral("0") },
        { QStringLiteral("current_upload"), KVCONF_LOCAL, QString() },
        // Backup behaviour.
        { QStringLiteral("auto_start"), KVCONF_LOCAL, QStringLiteral("1") },
        { QStringLiteral("send_log"), KVCONF_LOCAL, QStringLiteral("0") },
        { QStringLiteral("hidden"), KVCONF_MIRRORED, option.BoolText("SHOW_HIDDEN") },
        { QStringLiteral("system"), KVCONF_MIRRORED, QStringLiteral("0") },
        { QStringLiteral("purge_enabled"), KVCONF_MIRRORED, QStringLiteral("1") },
        { QStringLiteral("purge_min_days"), KVCONF_MIRRORED, option.IntText("PURGE_MIN_DAYS", kDefaultPurgeDays) },
        { QStringLiteral("kvbackup_reporting"), KVCONF_MIRRORED, QStringLiteral("1") },
        { QStringLiteral("icon_overlay"), KVCONF_MIRRORED, option.BoolText("ICON_OVERLAY_DISPLAY") },
        { kSendCrypted, KVCONF_FROM_SERVICE, option.Cipher() },
        { QStringLiteral("start_backup_time"), KVCONF_LOCAL, now },
        // Speed, bandwidth and connection types.
        { QStringLiteral("normal_speed"), KVCONF_MIRRORED, QStringLiteral("1") },
    };
    // Without BANDWIDTH_SETTINGS this key gets no default here, and ApplySpeedLimits takes the
    // upload limit straight from the core options instead.
    if (option.Bool("BANDWIDTH_SETTINGS"))
        defaults.append({ QStringLiteral("bandwith"), KVCONF_MIRRORED, option.IntText("UPLOAD_BANDWIDTH") });
    defaults += QList<s_Default> {
        { QStringLiteral("bandwidth_overwrite"), KVCONF_FROM_SERVICE, QString() },
        { QStringLiteral("bandwidth_overwrite_mode"), KVCONF_FROM_SERVICE, QString() },
        { QStringLiteral("unlimited"), KVCONF_FROM_SERVICE, QStringLiteral("1") },
        { QStringLiteral("upload_type0"), KVCONF_MIRRORED, QStringLiteral("1") },
        { QStringLiteral("upload_type1"), KVCONF_MIRRORED, option.BoolText("UPLOAD_IN_WLAN") },
        { QStringLiteral("upload_type2"), KVCONF_MIRRORED,
            BoolToStr(anyMobile || option.Bool("UPLOAD_IN_MOBILE_2G_CONNEXION")) },
        { QStringLiteral("upload_type3"), KVCONF_MIRRORED,
            BoolToStr(anyMobile || option.Bool("UPLOAD_IN_MOBILE_3G_CONNEXION")) },
        { QStringLiteral("upload_type4"), KVCONF_MIRRORED,
            BoolToStr(anyMobile || option.Bool("UPLOAD_IN_MOBILE_ROAMING_CONNEXION")) },
        { QStringLiteral("morvexload_1_delay"), KVCONF_FROM_SERVICE, QStringLiteral("0") },
        { QStringLiteral("morvexload_2_delay"), KVCONF_FROM_SERVICE, QStringLiteral("200") },
        { QStringLiteral("morvexload_3_delay"), KVCONF_FROM_SERVICE, QStringLiteral("500") },
        { QStringLiteral("morvexload_4_delay"), KVCONF_FROM_SERVICE, QStringLiteral("1000") },
        { QStringLiteral("morvexload_5_delay"), KVCONF_FROM_SERVICE, QStringLiteral("10000") },
        // Versioning.
        { QStringLiteral("versioning_enable"), versioningKind, option.BoolText("VERSION_ENABLE") },
        { QStringLiteral("max_versioning"), versioningKind, option.IntText("VERSION_DEFAULT") },
        // Single sign-on values of the service.
        { QStringLiteral("sso_bandwidth"), KVCONF_FROM_SERVICE, QString() },
        { QStringLiteral("sso_user_type"), KVCONF_FROM_SERVICE, QString() },
        { QStringLiteral("sso_user_spr"), KVCONF_FROM_SERVICE, QString() },
        // Stored and exchanged only.
        { QStringLiteral("send_crash_dump"), KVCONF_MIRRORED, QStringLiteral("1") },
        { QStringLiteral("install_very_silent"), KVCONF_MIRRORED, option.BoolText("INSTALL_VERY_SILENT") },
        { QStringLiteral("can_configure_show_on_web"), KVCONF_MIRRORED,
            option.BoolText("CAN_CONFIGURE_SHOWBACKUP_ON_WEB") },
        { QStringLiteral("upload_block_size"), KVCONF_FROM_SERVICE, option.IntText("UPLOAD_BLOCK_SIZE") },
        { QStringLiteral("max_retry_on_503"), KVCONF_LOCAL, option.IntText("MAX_RETRY_ON503") },
        { QStringLiteral("warning_interval_sec"), KVCONF_LOCAL, option.IntText("SPACE_WARNING_INTERVAL") },
        { QStringLiteral("last_warning_date"), KVCONF_LOCAL, now },
        // Last, and with "keep": it stays local whoever else writes it.
        { QStringLiteral("START_LOGIN_ERROR"), KVCONF_KEEP, QStringLiteral("0") },
    };
    return defaults;
}

// The older client's keys and the current ones they become.
void ConvertOldKeys(C_KVAppCenter* centre)
{
    const QString restoreState = centre->GetConf(QStringLiteral("RestoreState"));
    // The meaning is reversed between the two keys: an old state that reads as true becomes "0",
    // and one that reads as false becomes "1". A plain copy, as in the list below, would swap the
    // user's choice.
    centre->SetConf(QStringLiteral("restore_origin"),
        StrToBool(restoreState) ? QStringLiteral("0") : QStringLiteral("1"), KVCONF_KEEP);
    const struct {
        const char* from;
        const char* to;
    } copies[] = {
        { "RestoreLocalFilesState", "restore_mode" },
        { "RCustomPath", "restore_path" },
        { "activateVersioning", "versioning_enable" },
        { "nbVersions", "max_versioning" },
        { "AutoStart", "auto_start" },
    };
    // Runs after the defaults are written, so the old client's values replace them: nbVersions,
    // for example, overrides the figure VERSION_DEFAULT gave to max_versioning.
    for (const auto& copy : copies)
        centre->SetConf(QLatin1String(copy.to), centre->GetConf(QLatin1String(copy.from)), KVCONF_KEEP);
}

} // namespace

void C_KVBackupCore::ResetConf()
{
    C_KVAppCenter* centre = GetAppCenter();
    if (!centre) {
        KVReport(QString::fromLatin1(KVREPORT_ERROR_PREFIX)
                + QStringLiteral("C_KVBackupCore::ResetConf() > no application centre"),
            KVREPORT_ERROR, 2048);
        return;
    }
    const C_Options option(centre->GetCoreOption());
    for (const s_Default& entry : Defaults(option))
        centre->SetConf(entry.key, entry.value, entry.kind);
    // Installed after the defaults, so that on a first pass the core options' own choice goes in
    // unopposed, and before SetDefaultConfig loads the saved settings, which the guard is there to
    // check.
    centre->SetConfReplaceGuard(kSendCrypted, &KeepsCipher);
    // Reads the setting back and only reports it; the value from the core options stays in force.
    if (StringToCrypto(centre->GetConf(kSendCrypted)) == NOT_CRYPTED)
        KVReport(QString::fromLatin1(KVREPORT_ERROR_PREFIX)
                + QStringLiteral(
                    "C_KVBackupCore::ResetConf() > the core options turn encryption off: send_crypted = \"")
                + centre->GetConf(kSendCrypted) + QStringLiteral("\""),
            KVREPORT_ERROR, 2048);
    // Comes after the guard and the defaults, as the converted values are meant to win over the
    // defaults.
    if (centre->MigrateConf())
        ConvertOldKeys(centre);
}

void C_KVBackupCore::SetDefaultConfig()
{
    C_KVAppCenter* centre = GetAppCenter();
    if (!centre)
        return;
    // Before the load: a saved value of the previous run replaces it, a first run keeps this one.
    centre->SetConf(QStringLiteral("updated_version"), centre->GetVersion(), KVCONF_LOCAL);
    ResetConf();
    // Must follow ResetConf: the load replaces defaults with saved values, and the kinds given
    // there are already in place for it.
    centre->LoadConf(true);

    // "closed" is "0" from every start to its stop: a run that never reached its stop left it so.
    if (centre->GetConf(QStringLiteral("closed")) == QLatin1String("0")) {
        // Kept for the whole run and read through HasCrashed, since the setting itself is put back
        // to "0" a few lines below.
        m_hasCrashed = true;
        DelDirectory(centre->GetRecoveryPath());
        // The listing caches miss what the service stored while the killed run waited to write it
        // down: they are read again from the service, or a restore would leave those files out and a
        // compare would send them twice.
        DelDirectory(centre->GetCachePath());
        // The cache folder is made again at once, private to the user, because deleting the caches
        // removed the folder as well.
        ForcePrivateDirectory(centre->GetCachePath());
        // The upload manager may not exist yet; when it does, it is told that the selection it was
        // working from no longer holds.
        if (m_currentUpload)
            m_currentUpload->NotifyFileSelectionChange();
        centre->SetConf(QStringLiteral("last_scan_end"), QString(), KVCONF_LOCAL);
        KVReport(QStringLiteral("C_KVBackupCore::SetDefaultConfig() > the previous run did not end normally"),
            KVREPORT_PRIMARY, 1);
    }
    // Written only after the test above; set any earlier, it would make every start look like the
    // end of a crashed run. SaveConf below carries it to the settings file.
    centre->SetConf(QStringLiteral("closed"), QStringLiteral("0"), KVCONF_LOCAL);

    const C_Options option(centre->GetCoreOption());
    // These come after the load on purpose: the core options' figures replace whatever the
    // previous run saved, so a changed option takes effect at the next start.
    centre->SetConf(QStringLiteral("pause_betwen_backup"), option.IntText("WAIT_BETWEEN_BACKUP"), KVCONF_FROM_SERVICE);
    centre->SetConf(QStringLiteral("upgrade_every_min"), option.IntText("UPGRADE_EVERY_MIN"), KVCONF_FROM_SERVICE);
    centre->SetConf(QStringLiteral("cpu_high"), option.IntText("CPU_HIGH"), KVCONF_LOCAL);
    centre->SetConf(QStringLiteral("cpu_low"), option.IntText("CPU_LOW"), KVCONF_LOCAL);
    centre->SetConf(QStringLiteral("cpu_target_percent"), QStringLiteral("10"), KVCONF_LOCAL);
    // Chosen after the load, since it depends on the saved language. In Qt both patterns show
    // 24-hour time, as hh turns to 12 hours only beside an AM/PM mark: 14:05 stays 14:05 in
    // either.
    centre->SetConf(QStringLiteral("display_date_format"),
        centre->GetConf(QStringLiteral("language")) == QLatin1String("fr_FR") ? QStringLiteral("dd/MM/yyyy HH:mm")
                                                                              : QStringLiteral("yyyy-MM-dd hh:mm"),
        KVCONF_LOCAL);

    // Only the local half of the migration. It is marked as done in OnRemoteConf, so until the
    // remote settings have arrived the next start comes through here again.
    if (C_KVBackupMigrateConf::HasToMigrate()) {
        I_KVBackupClientFactory* factory = GetKVBackupFactory();
        if (std::unique_ptr<I_KVMigrateConf> migrator { factory ? factory->CreateConfMigrator() : nullptr })
            migrator->MigrateConfAfterLoadingLocal();
    }
    // Saved after the migration, so that its results and the "0" in "closed" go out together.
    centre->SaveConf(false);
    SetDravonixID(15, 0);
    ConfigureHttp();
    WriteUninstallRecord();
    ApplySpeedLimits();

    // Checks the five connection types, 0 to 4; one that is switched off is enough to make the
    // result false.
    bool everyType = true;
    for (int type = 0; type <= 4; ++type)
        everyType = everyType && StrToBool(centre->GetConf(QStringLiteral("upload_type") + QString::number(type)));
    // With all five types allowed, the kind of connection cannot matter, so the checker is not
    // asked.
    if (!everyType) {
        if (I_KVInternetCheckConnexion* checker = centre->GetInternetCheckConnexion())
            checker->GetCurrentType();
    }
}

// Uses the centre without a null check, relying on the one SetDefaultConfig makes before calling
// it.
void C_KVBackupCore::WriteUninstallRecord()
{
    C_KVAppCenter* centre = GetAppCenter();
    const QString user = userpath();
    const QString record = user + QStringLiteral("uninstall.cfg");
    const QString shipped = appath() + QStringLiteral("uninstall.cfg");
    // The shipped record is copied only when the user folder has none, so entries added to an
    // existing record survive. Both paths are joined without a separator, so userpath() and
    // appath() must end with one.
    if (FileExists(shipped) && !FileExists(record))
        FileCopy(shipped, record);

    const QString client = centre->GetClient();
    const QString app = centre->GetAppName();
    const QString exe = centre->GetExeGuiName();
    // For a client "A" and an application "B", the first branch below becomes
    // HKEY_CURRENT_USER\Software\A\B.
    const QString currentUser = QStringLiteral("HKEY_CURRENT_USER\\Software\\") + client + QLatin1Char('\\');
    const QString machine = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\") + client + QLatin1Char('\\');
    ValueList list(record);
    // A record that cannot be loaded starts from an empty list, so nothing half-read is saved
    // again. One that loads keeps its other entries, and the keys below are simply rewritten at
    // each start.
    if (!list.Load(true, false))
        list.Clear();
    list[QStringLiteral("ExeName")] = ExeGuiName();
    list[QStringLiteral("USER_PATH")] = user;
    // The leading "../" places both folders beside the user folder, not inside it.
    list[QStringLiteral("DelDir1")] = user + QStringLiteral("../KVIconOverlay");
    list[QStringLiteral("DelDir2")] = user + QStringLiteral("../MailAgent");
    list[QStringLiteral("AlwaysDelRegBranch1")] = currentUser + app;
    list[QStringLiteral("AlwaysDelRegBranch2")] = currentUser + exe + QStringLiteral("\\KVMailAgent");
    list[QStringLiteral("AlwaysDelRegBranch3")] = currentUser + exe;
    list[QStringLiteral("AlwaysDelRegBranch4")] = machine + app;
    list[QStringLiteral("AlwaysDelRegBranch5")] = machine + QStringLiteral("Online Backup");
    list[QStringLiteral("RunRegistry")] = app;
    list[QStringLiteral("ApplicationName")] = app;
    // A failed write is reported and the start goes on; the next start tries again.
    if (!list.Save(true, 3))
        KVReport(QString::fromLatin1(KVREPORT_ERROR_PREFIX)
                + QStringLiteral("C_KVBackupCore::SetDefaultConfig() > cannot write ") + record,
            KVREPORT_ERROR, 2048);
}

// Needs cpu_low and cpu_high to be written already, which SetDefaultConfig does before calling it.
// Like WriteUninstallRecord, it relies on the caller's check of the centre.
void C_KVBackupCore::ApplySpeedLimits()
{
    C_KVAppCenter* centre = GetAppCenter();
    const C_Options option(centre->GetCoreOption());
    const bool fixedBandwidth = !option.Bool("BANDWIDTH_SETTINGS");
    // Normal speed takes the cpu_low figure and the other mode cpu_high. With cpu_low at 20 and
    // cpu_high at 80, for instance, normal speed sets the target to 20 percent.
    if (StrToBool(centre->GetConf(QStringLiteral("normal_speed")))) {
        centre->SetCPUTargetPercent(static_cast<unsigned>(KVStrToInt(centre->GetConf(QStringLiteral("cpu_low")))));
        if (fixedBandwidth)
            C_KVNet::SetBandWidthUploadLimit(KVStrToInt(option.IntText("UPLOAD_BANDWIDTH")));
    } else {
        centre->SetCPUTargetPercent(static_cast<unsigned>(KVStrToInt(centre->GetConf(QStringLiteral("cpu_high")))));
        // The upload limit is touched only when BANDWIDTH_SETTINGS is off; when it is on, neither
        // branch sets one.
        if (fixedBandwidth)
            C_KVNet::SetBandWidthUploadLimit(0);
    }
}
