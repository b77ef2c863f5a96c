/*
 * Runs ResetConf and the command handling of a real C_KVBackupCore against a centre started by the
 * engine fixture. The first group of tests builds the core over a chosen list of core options,
 * lets ResetConf fill the settings, and then reads them back from the centre, from the settings
 * file on disk and from the logs; several go on through saving, reloading and a service reply,
 * which are applied over the defaults. The second group hands commands straight to the core and
 * watches the command switch through a recorder. The core works through the global centre, so
 * tests that take both down themselves drop the core first. Commands reach the recorder
 * asynchronously, so answers are waited for before they are counted.
 */
#include "core/C_KVAppCenter.h"
#include "core/command/C_KVCommand.h"
#include "core/command/I_KVCommandSwitch.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "engine/C_KVBackupCore.h"
#include "engine/C_KVCurrentUploadManager.h"
#include "engine/C_KVStateLog.h"
#include "foundation/KVCommandID.h"
#include "service/C_KVNet.h"
#include "tests/engine/KVEngineTestKit.h"
#include "tests/support/KVReportCapture.h"

#include <QDateTime>

using namespace kvengine;

namespace {

// One expected setting. The two values and the two kinds are chosen by the same flag, so a row
// describes both passes of the test over the table.
struct s_Row {
    const char* key;
    // 1 is KVCONF_MIRRORED, 2 KVCONF_FROM_SERVICE and 3 KVCONF_LOCAL; the number is also the digit
    // in front of the key in the settings file.
    int kind;
    // The default with every core option of the table set, and with none; null: the key is absent.
    const char* withOptions;
    const char* withoutOptions;
    // The kind without any option when it differs.
    int kindWithoutOptions = -1;
};

// The option values here decide the withOptions column of kRows, so the two must change together.
// For instance the general mobile option is "false" and the 2G one "true", which gives
// upload_type2 = "1" but leaves upload_type3 and upload_type4 at "0"; VERSIONNING_BY_BACK = "true"
// moves the two versioning keys from kind 1 to kind 2.
const QStringList& AllOptions()
{
    static const QStringList options = {
        Option("SHOW_HIDDEN", "true"),
        Option("PURGE_MIN_DAYS", "30"),
        Option("ICON_OVERLAY_DISPLAY", "true"),
        Option("SEND_CRYPTED_DATA", "\"KV3DES2\""),
        Option("BANDWIDTH_SETTINGS", "true"),
        Option("UPLOAD_BANDWIDTH", "250"),
        Option("UPLOAD_IN_WLAN", "true"),
        Option("UPLOAD_IN_MOBILE_CONNEXION", "false"),
        Option("UPLOAD_IN_MOBILE_2G_CONNEXION", "true"),
        Option("VERSIONNING_BY_BACK", "true"),
        Option("VERSION_ENABLE", "true"),
        Option("VERSION_DEFAULT", "5"),
        Option("INSTALL_VERY_SILENT", "true"),
        Option("CAN_CONFIGURE_SHOWBACKUP_ON_WEB", "true"),
        Option("UPLOAD_BLOCK_SIZE", "65536"),
        Option("MAX_RETRY_ON503", "4"),
        Option("SPACE_WARNING_INTERVAL", "86400"),
    };
    return options;
}

// Every key ResetConf writes but the two dates; with the core options of AllOptions() and without any.
const s_Row kRows[] = {
    { "restore_path", 3, "", "" },
    { "restore_origin", 3, "1", "1" },
    { "restore_mode", 3, "0", "0" },
    { "proxy_login", 3, "", "" },
    { "proxy_password", 3, "", "" },
    { "proxy_address", 3, "", "" },
    { "proxy_port", 3, "", "" },
    { "cfgVersion", 3, "1", "1" },
    { "alreadyMigrate", 3, "0", "0" },
    { "current_upload", 3, "", "" },
    { "START_LOGIN_ERROR", 3, "0", "0" },
    { "auto_start", 3, "1", "1" },
    { "send_log", 3, "0", "0" },
    { "hidden", 1, "1", "0" },
    { "system", 1, "0", "0" },
    { "purge_enabled", 1, "1", "1" },
    { "purge_min_days", 1, "30", "30" },
    { "kvbackup_reporting", 1, "1", "1" },
    { "icon_overlay", 1, "1", "0" },
    { "send_crypted", 2, "KV3DES2", "KV3DESCBC" },
    { "normal_speed", 1, "1", "1" },
    { "bandwith", 1, "250", nullptr },
    { "bandwidth_overwrite", 2, "", "" },
    { "bandwidth_overwrite_mode", 2, "", "" },
    { "unlimited", 2, "1", "1" },
    { "upload_type0", 1, "1", "1" },
    { "upload_type1", 1, "1", "0" },
    { "upload_type2", 1, "1", "0" },
    { "upload_type3", 1, "0", "0" },
    { "upload_type4", 1, "0", "0" },
    { "morvexload_1_delay", 2, "0", "0" },
    { "morvexload_2_delay", 2, "200", "200" },
    { "morvexload_3_delay", 2, "500", "500" },
    { "morvexload_4_delay", 2, "1000", "1000" },
    { "morvexload_5_delay", 2, "10000", "10000" },
    { "versioning_enable", 2, "1", "0", 1 },
    { "max_versioning", 2, "5", "0", 1 },
    { "sso_bandwidth", 2, "", "" },
    { "sso_user_type", 2, "", "" },
    { "sso_user_spr", 2, "", "" },
    { "send_crash_dump", 1, "1", "1" },
    { "install_very_silent", 1, "1", "0" },
    { "can_configure_show_on_web", 1, "1", "0" },
    { "upload_block_size", 2, "65536", "0" },
    { "max_retry_on_503", 3, "4", "0" },
    { "warning_interval_sec", 3, "86400", "0" },
};
// These two hold the time at which ResetConf ran, so they have no fixed text for the table and are
// checked against a time range instead.
const char* const kDateKeys[] = { "start_backup_time", "last_warning_date" };

// Sorted, so that two lists compare as text whatever order the kinds give them. Duplicates are
// kept: a key held under two kinds would show up twice here and fail the comparison with the
// expected list, which has none.
QStringList AllKeys(const C_KVAppCenter* centre)
{
    QStringList keys;
    for (e_KVConfType kind : { KVCONF_MIRRORED, KVCONF_FROM_SERVICE, KVCONF_LOCAL, KVCONF_MEMORY })
        keys += centre->GetConfByType(kind).keys();
    keys.sort();
    return keys;
}

// Fixture for the settings tests: Reset() does the start, the snapshot and ResetConf in one go,
// while tests that need files in place first write them before calling it.
class ResetConfTest : public EngineTest
{
protected:
    // The centre, its settings before ResetConf, and a core that has run it.
    C_KVAppCenter* Reset(const QStringList& options)
    {
        C_KVAppCenter* centre = StartCentre(options);
        // The snapshot has to come before ResetConf, because the keys already there are what the
        // test of the whole table subtracts from the result to see what ResetConf added.
        m_before = AllKeys(centre);
        // On a second call the new core is built before the assignment destroys the old one, so
        // both exist for a moment unless the test has reset m_core itself.
        m_core = std::make_unique<C_KVBackupCore>();
        m_core->ResetConf();
        return centre;
    }
    // The name is appended without a separator, so UserPath() has to end with one.
    QString ConfigCfg() const { return UserPath() + "config.cfg"; }

    QStringList m_before;
    std::unique_ptr<C_KVBackupCore> m_core;
};

} // namespace

TEST_F(ResetConfTest, WritesEveryKeyWithItsKindAndDefaultInMemoryAndInTheSettingsFile)
{
    for (const bool withOptions : { true, false }) {
        SCOPED_TRACE(withOptions ? "every option set" : "no option set");
        // The settings keep whole seconds only. A date written at 12:00:00.700 reads back as
        // 12:00:00, which would lie before an unshifted start time, hence the second of slack.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        C_KVAppCenter* centre = Reset(withOptions ? AllOptions() : QStringList());
        ASSERT_TRUE(centre->SaveConf(false));
        // The stored keys carry their kind as a prefix, such as "1hidden", so one lookup in this
        // map checks both the kind and the value that went to disk.
        const QMap<QString, QString> stored = kvtest::ReadStoredPairs(UserPath() + "LocalConfig.cfg");

        // Starts from the keys that existed before ResetConf; the rows and the date keys are added
        // as they are checked.
        QStringList expected = m_before;
        for (const s_Row& row : kRows) {
            const char* value = withOptions ? row.withOptions : row.withoutOptions;
            SCOPED_TRACE(row.key);
            // A null value is not added to the expected keys either, so "bandwith" without options
            // must be missing from the final list too.
            if (!value) {
                EXPECT_FALSE(centre->ConfExists(row.key));
                continue;
            }
            // Only a row with its own kindWithoutOptions changes kind: "max_versioning" is
            // expected as 2 with the options and as 1 without them, while "hidden" stays 1 in both
            // passes.
            const int kind = !withOptions && row.kindWithoutOptions >= 0 ? row.kindWithoutOptions : row.kind;
            expected << row.key;
            EXPECT_EQ(centre->GetConf(row.key), QString(value));
            EXPECT_EQ(centre->GetConfType(row.key), kind);
            // The "<absent>" fallback matters for rows whose value is "": without it a key missing
            // from the file would give an empty string and pass as a stored empty value.
            EXPECT_EQ(stored.value(QString::number(kind) + row.key, "<absent>"), QString(value));
        }
        for (const char* key : kDateKeys) {
            SCOPED_TRACE(key);
            expected << key;
            const QDateTime date = QDateTime::fromString(centre->GetConf(key), "yyyy-MM-dd hh:mm:ss");
            // Asserted rather than expected, since comparing an invalid date with the range below
            // would say nothing about the setting.
            ASSERT_TRUE(date.isValid()) << centre->GetConf(key).toStdString();
            EXPECT_GE(date, before);
            EXPECT_LE(date, QDateTime::currentDateTime().addSecs(1));
            EXPECT_EQ(centre->GetConfType(key), KVCONF_LOCAL);
        }
        // Nothing else was written.
        expected.removeDuplicates();
        expected.sort();
        EXPECT_EQ(AllKeys(centre).join(' ').toStdString(), expected.join(' ').toStdString());
        // The core goes before the centre it was built on, and the settings file last, so that the
        // pass without options does not start from values saved by the pass with them.
        m_core.reset();
        delete centre;
        QFile::remove(UserPath() + "LocalConfig.cfg");
    }
}

// Each mobile type is on when the general option or its own option is on. With the general option
// and 3G both true the result is "111", the same as with the general option alone; 3G alone gives
// "010".
TEST_F(ResetConfTest, MobileConnectionTypesAreTheGeneralOptionOrTheirOwn)
{
    const struct {
        bool any, g2, g3, roaming;
        const char* expected; // upload_type2, 3 and 4
    } cases[] = {
        { false, false, false, false, "000" },
        { true, false, false, false, "111" },
        { false, true, false, false, "100" },
        { false, false, true, false, "010" },
        { false, false, false, true, "001" },
        { true, false, true, false, "111" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        auto flag = [](bool on) { return QString(on ? "true" : "false"); };
        C_KVAppCenter* centre = Reset({ Option("UPLOAD_IN_MOBILE_CONNEXION", flag(c.any)),
            Option("UPLOAD_IN_MOBILE_2G_CONNEXION", flag(c.g2)), Option("UPLOAD_IN_MOBILE_3G_CONNEXION", flag(c.g3)),
            Option("UPLOAD_IN_MOBILE_ROAMING_CONNEXION", flag(c.roaming)) });
        // The three values are one character each, so joining them shows at once which type is
        // wrong.
        EXPECT_EQ(centre->GetConf("upload_type2") + centre->GetConf("upload_type3") + centre->GetConf("upload_type4"),
            QString(c.expected));
    }
}

// VERSIONNING_BY_BACK decides only the kind of the two keys. The number of versions is "3" in both
// passes, so the default is taken from the core options whoever keeps the setting afterwards.
TEST_F(ResetConfTest, VersioningIsTakenFromTheServiceOnlyWhenTheServiceKeepsIt)
{
    for (const bool byService : { true, false }) {
        C_KVAppCenter* centre
            = Reset({ Option("VERSIONNING_BY_BACK", byService ? "true" : "false"), Option("VERSION_DEFAULT", "3") });
        const e_KVConfType kind = byService ? KVCONF_FROM_SERVICE : KVCONF_MIRRORED;
        EXPECT_EQ(centre->GetConfType("versioning_enable"), kind);
        EXPECT_EQ(centre->GetConfType("max_versioning"), kind);
        EXPECT_EQ(centre->GetConf("max_versioning"), QString("3"));
    }
}

// The old file uses other key names: RCustomPath feeds restore_path, activateVersioning
// versioning_enable, nbVersions max_versioning and AutoStart auto_start. RestoreState is mapped to
// restore_origin by value: "1" and "-1" give "0", while "0", a text that is no number and a
// missing key give "1".
TEST_F(ResetConfTest, ConvertsTheOlderClientsConfigFileAndLeavesItInPlace)
{
    const struct {
        const char* restoreState; // null: absent from config.cfg
        const char* restoreOrigin;
    } origins[] = { { "1", "0" }, { "-1", "0" }, { "0", "1" }, { "yes", "1" }, { nullptr, "1" } };
    for (const auto& origin : origins) {
        SCOPED_TRACE(origin.restoreState ? origin.restoreState : "absent");
        // The first start comes before the old file is written; Reset() below then starts the
        // centre again and runs ResetConf with that file in place.
        StartCentre();
        QMap<QString, QString> old = {
            { "RCustomPath", "/Users/someone/Restored" },
            { "activateVersioning", "1" },
            { "nbVersions", "7" },
            { "AutoStart", "0" },
            { "login", "old@example.org" },
            { "password", "old-secret" },
        };
        if (origin.restoreState)
            old.insert("RestoreState", origin.restoreState);
        ASSERT_TRUE(kvtest::WriteStoredPairs(ConfigCfg(), old));
        // Kept as raw bytes, so that even a rewrite with the same pairs in another form would show
        // at the end.
        const QByteArray oldBytes = kvcentre::ReadFile(ConfigCfg());

        C_KVAppCenter* centre = Reset({});
        EXPECT_EQ(centre->GetConf("restore_origin"), QString(origin.restoreOrigin));
        // Missing from the old file: the current key becomes "".
        EXPECT_EQ(centre->GetConf("restore_mode"), QString());
        EXPECT_EQ(centre->GetConf("restore_path"), QString("/Users/someone/Restored"));
        EXPECT_EQ(centre->GetConf("versioning_enable"), QString("1"));
        EXPECT_EQ(centre->GetConf("max_versioning"), QString("7"));
        EXPECT_EQ(centre->GetConf("auto_start"), QString("0"));
        // The converted keys keep their kinds; the old ones are local.
        EXPECT_EQ(centre->GetConfType("versioning_enable"), KVCONF_MIRRORED);
        EXPECT_EQ(centre->GetConfType("restore_origin"), KVCONF_LOCAL);
        // Besides the converted settings, the old keys themselves are taken over under their old
        // names.
        EXPECT_EQ(centre->GetConfType("nbVersions"), KVCONF_LOCAL);
        EXPECT_EQ(centre->GetConf("password"), QString("old-secret"));
        EXPECT_EQ(kvcentre::ReadFile(ConfigCfg()), oldBytes);
    }
}

// The counterpart of the conversion test: restore_mode keeps its default "0" here, whereas an old
// file without that entry turns it into "". That difference shows whether a conversion ran at all.
TEST_F(ResetConfTest, WithoutAnOldConfigFileNothingIsConverted)
{
    C_KVAppCenter* centre = Reset({});
    EXPECT_EQ(centre->GetConf("restore_mode"), QString("0"));
    EXPECT_EQ(centre->GetConf("auto_start"), QString("1"));
    EXPECT_FALSE(centre->ConfExists("RestoreState"));
}

// Covers the order a start depends on: ResetConf lays down defaults and kinds, then LoadConf puts
// the saved values over them. Kinds come from ResetConf alone, neither from a later SetConf nor
// from the file.
TEST_F(ResetConfTest, SavedValuesWinOverTheDefaultsOnReloadAndTheKindsStay)
{
    C_KVAppCenter* centre = Reset({});
    // KVCONF_KEEP changes the value and leaves the kind that ResetConf gave.
    centre->SetConf("hidden", "1", KVCONF_KEEP);
    centre->SetConf("restore_path", "/Restore/Here", KVCONF_KEEP);
    // Another writer's kind never changes the one ResetConf gave.
    centre->SetConf("send_crypted", "KV3DES2", KVCONF_LOCAL);
    EXPECT_EQ(centre->GetConfType("send_crypted"), KVCONF_FROM_SERVICE);
    ASSERT_TRUE(centre->SaveConf(false));
    m_core.reset();

    // A file whose kind digit differs from the table: the table's kind holds.
    QMap<QString, QString> stored = kvtest::ReadStoredPairs(UserPath() + "LocalConfig.cfg");
    // take() removes the entry as it returns it, so the file written below holds "hidden" once,
    // under kind 3 only.
    ASSERT_EQ(stored.take("1hidden"), QString("1"));
    stored.insert("3hidden", "1");
    // The edited file is written only after the running centre is gone, and the core was dropped
    // before that.
    delete GetAppCenter();
    ASSERT_TRUE(kvtest::WriteStoredPairs(UserPath() + "LocalConfig.cfg", stored));

    centre = Reset({});
    EXPECT_EQ(centre->GetConf("hidden"), QString("0")) << "defaults first";
    ASSERT_TRUE(centre->LoadConf(true));
    EXPECT_EQ(centre->GetConf("hidden"), QString("1"));
    EXPECT_EQ(centre->GetConfType("hidden"), KVCONF_MIRRORED);
    EXPECT_EQ(centre->GetConf("restore_path"), QString("/Restore/Here"));
    EXPECT_EQ(centre->GetConf("send_crypted"), QString("KV3DES2"));
    // A value nobody changed comes through the save and the reload as its default.
    EXPECT_EQ(centre->GetConf("morvexload_5_delay"), QString("10000"));
    EXPECT_EQ(FileMode(UserPath() + "LocalConfig.cfg"), OwnerOnly());
}

TEST_F(ResetConfTest, TheCoreOptionsCipherIsTheDefaultAndOnlyTheirOwnChoiceTurnsEncryptionOff)
{
    // The option text includes its own quotes, so "\"\"" is an explicit empty string and differs
    // from null, where the option is not there at all. Only the explicit empty string gives an
    // empty cipher, and it is the one case that reports a warning.
    const struct {
        const char* option; // null: absent
        const char* expected;
        bool warned;
    } cases[] = {
        { nullptr, "KV3DESCBC", false },
        { "\"KV3DES2\"", "KV3DES2", false },
        { "\"KV3DESCBC\"", "KV3DESCBC", false },
        { "\"\"", "", true },
        // An option of another kind names no cipher text: as if absent.
        { "true", "KV3DESCBC", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option ? c.option : "absent");
        StartCentre(c.option ? QStringList { Option("SEND_CRYPTED_DATA", c.option) } : QStringList());
        // Has to exist before ResetConf runs, as the warning is reported during that call. Capture
        // and core live for one case only, so a warning from one does not count for the next.
        C_KVReportCapture capture;
        C_KVBackupCore core;
        core.ResetConf();
        EXPECT_EQ(GetAppCenter()->GetConf("send_crypted"), QString(c.expected));
        EXPECT_EQ(capture.Contains("turn encryption off"), c.warned);
    }
}

// Tries three ways in, one after the other: the old config.cfg during ResetConf, the settings file
// during LoadConf, and replies from the service. Each time the cipher in force must stay, while
// the harmless values that came with it are still applied.
TEST_F(ResetConfTest, NeitherTheServiceNorAStoredFileCanTurnEncryptionOff)
{
    // A settings file and an old config.cfg from before, both without a cipher.
    StartCentre();
    delete GetAppCenter();
    ASSERT_TRUE(kvtest::WriteStoredPairs(
        UserPath() + "LocalConfig.cfg", { { "2send_crypted", "" }, { "3restore_path", "/r" } }));
    ASSERT_TRUE(kvtest::WriteStoredPairs(ConfigCfg(), { { "send_crypted", "none" } }));

    C_KVAppCenter* centre = Reset({});
    EXPECT_EQ(centre->GetConf("send_crypted"), QString("KV3DESCBC"));
    ASSERT_TRUE(centre->LoadConf(true));
    // Shows that the file really was read, so the unchanged cipher below is a refusal and not a
    // load that did nothing.
    EXPECT_EQ(centre->GetConf("restore_path"), QString("/r"));
    EXPECT_EQ(centre->GetConf("send_crypted"), QString("KV3DESCBC"));
    // Saves, loads again and asks the service for the settings of kinds 1 and 2.
    ASSERT_TRUE(centre->LoadConf(false));

    // The replies go to the same centre in this order, so each result depends on the one before:
    // "KV3DES2" is accepted, the blank that follows is refused and leaves "KV3DES2", and the last
    // one switches back to "KV3DESCBC".
    const struct {
        const char* offered;
        const char* kept;
    } replies[] = {
        { "", "KV3DESCBC" },
        { "NONE", "KV3DESCBC" },
        { "KV3DES2", "KV3DES2" },
        { " ", "KV3DES2" },
        { "KV3DESCBC", "KV3DESCBC" },
    };
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply.offered);
        C_KVCommand command(CMD_TOOL_RET_GETCONF);
        // The parameters of the reply alternate between key and value. "unlimited" starts at "1",
        // so the first reply has to change it even though its cipher is refused.
        command.AddParam(QString("send_crypted"));
        command.AddParam(QString(reply.offered));
        command.AddParam(QString("unlimited"));
        command.AddParam(QString("0"));
        centre->ReceiveCommand(&command);
        EXPECT_EQ(centre->GetConf("send_crypted"), QString(reply.kept));
        // The rest of the reply is applied.
        EXPECT_EQ(centre->GetConf("unlimited"), QString("0"));
    }
    // The core and the centre are taken down before the logs are read.
    m_core.reset();
    delete GetAppCenter();
    const QString logs = AllLogs(LogPath());
    EXPECT_TRUE(
        logs.contains(R"(C_KVLocalConfig::Load() > stored setting send_crypted = "" refused, "KV3DESCBC" kept)"));
    EXPECT_TRUE(logs.contains(R"(C_KVLocalConfig::Migrate() > stored setting send_crypted = "none" refused)"));
    EXPECT_TRUE(logs.contains(
        R"(C_KVAppCenter::ReceiveCommand() > setting send_crypted = "NONE" from the service refused: kept "KV3DESCBC")"));
}

// The refusal works in one direction only: with an empty cipher from the core options, a cipher
// offered by the service replaces it.
TEST_F(ResetConfTest, AServiceCopyMayTurnEncryptionOnWhereTheCoreOptionsLeftItOff)
{
    C_KVAppCenter* centre = Reset({ Option("SEND_CRYPTED_DATA", "\"\"") });
    centre->LoadConf(false);
    C_KVCommand command(CMD_TOOL_RET_GETCONF);
    command.AddParam(QString("send_crypted"));
    command.AddParam(QString("KV3DESCBC"));
    centre->ReceiveCommand(&command);
    EXPECT_EQ(centre->GetConf("send_crypted"), QString("KV3DESCBC"));
}

// Sends three passwords through each place that could write them down: the old file's conversion,
// the settings file, the logged service reply and the activity report. They must come back from
// the decoded settings file but appear nowhere as plain text.
TEST_F(ResetConfTest, SecretsStayInTheEncryptedOwnerOnlyStoreAndOutOfLogsAndTheReport)
{
    const QString oldPassword = "old-Pa55";
    const QString proxyPassword = "proxy-Pa55";
    const QString accountPassword = "account-Pa55";
    StartCentre();
    ASSERT_TRUE(kvtest::WriteStoredPairs(ConfigCfg(),
        { { "login", "old@example.org" }, { "password", oldPassword }, { "proxy_password", proxyPassword } }));
    C_KVAppCenter* centre = Reset({});
    centre->SetConf("LoginInfo", C_KVDataLoginInfo("someone@example.org", accountPassword).Serialize(), KVCONF_LOCAL);
    EXPECT_EQ(centre->GetConf("proxy_password"), proxyPassword);
    // The service's copy is logged key by key.
    centre->LoadConf(false);
    C_KVCommand command(CMD_TOOL_RET_GETCONF);
    // "hidden" is no secret; it goes along so that the log has a line that can be looked for.
    for (const char* key : { "proxy_password", "password", "LoginInfo", "hidden" }) {
        command.AddParam(QString(key));
        command.AddParam(centre->GetConf(key));
    }
    centre->ReceiveCommand(&command);
    {
        // The block ends the state log's life before the report file is read further down.
        C_KVStateLog log;
        log.SetConnexionNow();
    }
    ASSERT_TRUE(centre->SaveConf(false));
    m_core.reset();
    delete GetAppCenter();

    // Read twice on purpose: the raw bytes must not contain the passwords, while the decoded pairs
    // must, which proves that they were stored and not merely left out.
    const QByteArray stored = kvcentre::ReadFile(UserPath() + "LocalConfig.cfg");
    const QMap<QString, QString> pairs = kvtest::ReadStoredPairs(UserPath() + "LocalConfig.cfg");
    EXPECT_EQ(pairs.value("3password"), oldPassword);
    EXPECT_EQ(pairs.value("3proxy_password"), proxyPassword);
    EXPECT_TRUE(pairs.value("3LoginInfo").contains(accountPassword));
    EXPECT_EQ(FileMode(UserPath() + "LocalConfig.cfg"), OwnerOnly());
    const QString logs = AllLogs(LogPath());
    // Without this line the search for secrets could pass on a log in which the reply was never
    // written; the check for an empty report below serves the same end.
    ASSERT_TRUE(logs.contains("Back conf : hidden = 0"));
    const QString report = QString::fromUtf8(kvcentre::ReadFile(UserPath() + "Activity Logs/StateLog.txt"));
    ASSERT_FALSE(report.isEmpty());
    for (const QString& secret : { oldPassword, proxyPassword, accountPassword }) {
        SCOPED_TRACE(secret.toStdString());
        EXPECT_FALSE(stored.contains(secret.toUtf8()));
        EXPECT_FALSE(logs.contains(secret));
        EXPECT_FALSE(report.contains(secret));
    }
}

namespace {

// The core with a clock the test moves.
class C_ClockedCore : public C_KVBackupCore
{
public:
    // Stands still until a test moves it, so time limits can be checked to the second without
    // waiting.
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0));

protected:
    QDateTime CurrentTime() const override { return now; }
};

// The core's answers to the commands it handles, called as the switch calls them, with a recorder on
// the bus for what it sends.
class CoreCommands : public EngineTest
{
protected:
    // The recorder is built last because it needs the switch of the running centre, and TearDown
    // takes things down in the reverse order. CMD_TOOL_GUI_NOTIFY is recorded only to serve as the
    // marker of Settle().
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_NE(StartCentre(), nullptr);
        m_core = std::make_unique<C_ClockedCore>();
        m_bus = std::make_unique<C_KVCommandRecorder>(GetAppCenter()->GetCmdSwitch(),
            QList<uint32_t> { CMD_TOOL_PAUSE_ALL, CMD_TOOL_RESUME_ALL, CMD_TOOL_ASK_BACKUP_INFO, CMD_TOOL_GUI_NOTIFY });
    }
    void TearDown() override
    {
        m_bus.reset();
        m_core.reset();
        EngineTest::TearDown();
    }
    // Everything the core sent has reached the recorder once a marker sent after it has.
    void Settle()
    {
        // Counts the markers already seen and waits for one more, so it works repeatedly within a
        // test and after a Clear(). This is what lets a test show that nothing was sent, which
        // waiting for a particular command cannot do.
        const int markers = m_bus->Count(CMD_TOOL_GUI_NOTIFY);
        C_KVCommand marker(CMD_TOOL_GUI_NOTIFY);
        GetAppCenter()->GetCmdSwitch()->SendCommand(&marker);
        ASSERT_TRUE(m_bus->WaitFor(CMD_TOOL_GUI_NOTIFY, markers + 1));
    }
    // Leaves out the markers of Settle(), so a case can be compared with just what the core sent,
    // in the order received.
    QList<uint32_t> Sent()
    {
        QList<uint32_t> ids;
        for (const auto& seen : m_bus->Received())
            if (seen.id != CMD_TOOL_GUI_NOTIFY)
                ids << seen.id;
        return ids;
    }
    // The texts are alternating setting names and values, handed directly to the core; the command
    // does not change the centre's settings, so a test sets those itself.
    void ConfChanged(const QStringList& texts)
    {
        C_KVCommand changed(CMD_TOOL_CONF_CHANGED);
        for (const QString& text : texts)
            changed.AddParam(text);
        EXPECT_TRUE(m_core->ReceiveCommand(&changed));
    }

    std::unique_ptr<C_ClockedCore> m_core;
    std::unique_ptr<C_KVCommandRecorder> m_bus;
};

// Only status 1 resumes. A command without a parameter counts like status 0 and pauses, and values
// from 5 on, as tried here, send nothing.
TEST_F(CoreCommands, TheNetworkStatusPausesOrResumesEverything)
{
    struct Case {
        // -1: no parameter.
        int status;
        QList<uint32_t> sent;
    };
    const Case cases[] = {
        { -1, { CMD_TOOL_PAUSE_ALL } },
        { 0, { CMD_TOOL_PAUSE_ALL } },
        { 1, { CMD_TOOL_RESUME_ALL } },
        { 2, { CMD_TOOL_PAUSE_ALL } },
        { 3, { CMD_TOOL_PAUSE_ALL } },
        { 4, { CMD_TOOL_PAUSE_ALL } },
        { 5, {} },
        { 9, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        m_bus->Clear();
        C_KVCommand status(CMD_TOOL_NETWORK_STATUS);
        if (c.status >= 0)
            status.AddParam(static_cast<uint16_t>(c.status));
        EXPECT_TRUE(m_core->ReceiveCommand(&status)) << "later receivers still see it";
        Settle();
        EXPECT_EQ(Sent(), c.sent);
    }
    EXPECT_FALSE(m_core->ReceiveCommand(nullptr));
}

// The calls fall at 0, 10, 180, 181 and 281 seconds, and only those at 0 and 181 ask. The silent
// calls at 10 and 180 must not restart the window, or the one at 181 would be silent as well; the
// one at 281 is only 100 seconds after the second question.
TEST_F(CoreCommands, ALostSessionAsksForTheFiguresOnceWithinThreeMinutes)
{
    C_KVCommand expired(CMD_TOOL_SESSION_EXPIRED);
    EXPECT_TRUE(m_core->ReceiveCommand(&expired));
    m_core->now = m_core->now.addSecs(10);
    EXPECT_TRUE(m_core->ReceiveCommand(&expired));
    m_core->now = m_core->now.addSecs(170);
    EXPECT_TRUE(m_core->ReceiveCommand(&expired)) << "180 s after the first: still the same loss";
    Settle();
    EXPECT_EQ(m_bus->Count(CMD_TOOL_ASK_BACKUP_INFO), 1);
    m_core->now = m_core->now.addSecs(1);
    EXPECT_TRUE(m_core->ReceiveCommand(&expired));
    Settle();
    EXPECT_EQ(m_bus->Count(CMD_TOOL_ASK_BACKUP_INFO), 2) << "181 s after the first";
    m_core->now = m_core->now.addSecs(100);
    EXPECT_TRUE(m_core->ReceiveCommand(&expired));
    Settle();
    EXPECT_EQ(m_bus->Count(CMD_TOOL_ASK_BACKUP_INFO), 2) << "the window starts again at the second";
}

TEST_F(CoreCommands, TheServicesBandwidthOverrideOnlyLowersTheLimitOutsidePauseMode)
{
    // The texts are what the command announces, the other two fields what the centre holds at that
    // moment. When the mode is announced, the override comes from the stored setting: 40 is below
    // the user's 100 and is applied, 400 is not, and the pause mode sets the limit to the user's
    // own 100.
    struct Case {
        const char* what;
        const char* overwriteMode;
        const char* storedOverwrite;
        QStringList texts;
        qint64 limit;
    };
    // The user's "bandwith" is 100; the limit starts at 7 so that an unchanged one shows.
    const Case cases[] = {
        { "a lower override", "", "", { "bandwidth_overwrite", "50" }, 50 },
        { "a higher override", "", "", { "bandwidth_overwrite", "150" }, 7 },
        { "an equal override", "", "", { "bandwidth_overwrite", "100" }, 7 },
        { "an override in pause mode", "pause", "", { "bandwidth_overwrite", "50" }, 7 },
        { "an empty value", "", "", { "bandwidth_overwrite", "" }, 7 },
        { "the pause mode", "pause", "40", { "bandwidth_overwrite_mode", "pause" }, 100 },
        { "another mode with a lower override", "", "40", { "bandwidth_overwrite_mode", "on" }, 40 },
        { "another mode with a blank override", "", " ", { "bandwidth_overwrite_mode", "on" }, 7 },
        { "another mode with a higher override", "", "400", { "bandwidth_overwrite_mode", "on" }, 7 },
        { "an odd last text", "", "", { "bandwidth_overwrite", "60", "bandwidth_overwrite" }, 60 },
        { "the update period without an updater", "", "", { "upgrade_every_min", "5", "bandwidth_overwrite", "30" },
            30 },
    };
    ASSERT_EQ(m_core->GetUpgrade(), nullptr) << "updates are off";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case sets the three settings anew, so none inherits a mode or an override from the
        // case before.
        GetAppCenter()->SetConf("bandwith", "100", KVCONF_KEEP);
        GetAppCenter()->SetConf("bandwidth_overwrite_mode", c.overwriteMode, KVCONF_KEEP);
        GetAppCenter()->SetConf("bandwidth_overwrite", c.storedOverwrite, KVCONF_KEEP);
        C_KVNet::SetBandWidthUploadLimit(7);
        ConfChanged(c.texts);
        EXPECT_EQ(C_KVNet::GetBandWidthUploadLimit(), c.limit);
    }
    // The limit is static in C_KVNet and outlives this test, so it is not left at the value of the
    // last case.
    C_KVNet::SetBandWidthUploadLimit(0);
}

TEST_F(CoreCommands, UpdateAndOverlayQuestionsAreAnsweredOrLeftAlone)
{
    // A second recorder, since the fixture's own does not listen for these answers.
    C_KVCommandRecorder answers(GetAppCenter()->GetCmdSwitch(),
        { CMD_TOOL_RET_VAULT_EXIST, CMD_TOOL_ASK_VAULT_EXIST, CMD_TOOL_OVERLAY_DISPLAY });
    // An update that is not to be installed changes nothing.
    C_KVCommand noUpdate(CMD_TOOL_UPDATE);
    EXPECT_TRUE(m_core->ReceiveCommand(&noUpdate));
    noUpdate.AddParam(false);
    EXPECT_TRUE(m_core->ReceiveCommand(&noUpdate));
    EXPECT_FALSE(m_core->InstallsOnExit());

    for (const char* setting : { "1", "0" }) {
        GetAppCenter()->SetConf("icon_overlay", setting, KVCONF_KEEP);
        C_KVCommand ask(CMD_TOOL_ASK_OVERLAY_DISPLAY);
        EXPECT_TRUE(m_core->ReceiveCommand(&ask));
    }
    ASSERT_TRUE(answers.WaitFor(CMD_TOOL_OVERLAY_DISPLAY, 2));
    QList<bool> shown;
    for (const auto& answer : answers.Received(CMD_TOOL_OVERLAY_DISPLAY)) {
        // Starts as false, so the first answer, which must be true, has to come from the parameter
        // and not from the initial value.
        bool flag = false;
        EXPECT_TRUE(answer.command->GetParam(0, &flag));
        shown << flag;
    }
    EXPECT_EQ(shown, QList<bool>({ true, false }));

    // A question without a record, and one about an item of no backed-up vault: "not backed up",
    // addressed to the asking process.
    C_KVReportCapture capture;
    C_KVCommand bad(CMD_IS_LOCALDATA_BACKUP);
    // The receiver set on the question is the one the answer must carry, so 41 and 42 tell the two
    // answers apart.
    bad.SetReceiverID(41);
    EXPECT_TRUE(m_core->ReceiveCommand(&bad));
    C_KVDataFileInfo file("/Users/someone/a.txt", 123456, QString());
    C_KVCommand unknown(CMD_IS_LOCALDATA_BACKUP);
    unknown.AddParam(static_cast<const I_KVSerialize*>(&file));
    unknown.SetReceiverID(42);
    EXPECT_TRUE(m_core->ReceiveCommand(&unknown));
    ASSERT_TRUE(answers.WaitFor(CMD_TOOL_RET_VAULT_EXIST, 2));
    EXPECT_EQ(answers.Receivers(CMD_TOOL_RET_VAULT_EXIST), QList<uint64_t>({ 41, 42 }));
    for (const auto& answer : answers.Received(CMD_TOOL_RET_VAULT_EXIST))
        EXPECT_EQ(answer.command->GetNbParam(), 0u);
    // The item belongs to no backed-up vault, so the core answers by itself and passes no question
    // on.
    EXPECT_EQ(answers.Count(CMD_TOOL_ASK_VAULT_EXIST), 0);
    EXPECT_TRUE(capture.Contains("C_KVBackupCore::ReceiveCommand : BAD COMMAND CMD_IS_LOCALDATA_BACKUP"));
}

} // namespace
