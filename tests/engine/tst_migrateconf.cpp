/*
 * Drives C_KVBackupMigrateConf against a running settings centre and checks what ends up in
 * memory, in LocalConfig.cfg and in the reports. LoginText builds a login record and BackupName
 * reads one back, so the cases can compare plain set names. The fixture starts a centre for each
 * test; a test seeds it through SetConf, calls one migration step and reads the settings again.
 * The last test chains the steps in their required order, local, before remote, after remote, then
 * MigrateEnd, and repeats them after a restart to show that they no longer run.
 */
#include "core/C_KVAppCenter.h"
#include "data/C_KVDataLoginInfo.h"
#include "engine/C_KVBackupCore.h"
#include "engine/C_KVBackupMigrateConf.h"
#include "engine/C_KVCurrentUploadManager.h"
#include "tests/engine/KVEngineTestKit.h"
#include "tests/support/KVReportCapture.h"

#include <QDir>

using namespace kvengine;

namespace {

// Must equal the version the test centre runs as: a migration is not due when updated_version
// holds exactly this text.
constexpr const char* kRunningVersion = "1.2.3.4";
// Searched for in reports, logs and the raw settings file, so it has to be a text that would not
// turn up there by chance.
constexpr const char* kPassword = "pa55-w0rd!";

QString LoginText(const QString& backupName, const QString& password = kPassword)
{
    C_KVDataLoginInfo login("someone@example.org", password);
    C_KVDataBackupInfo set;
    set.m_name = backupName;
    login.SetBackupInfo(&set);
    // Serialised while the local set, handed over by address, still exists; callers get text only.
    return login.Serialize();
}

// A record that does not parse, or has no backup set, gives a marker instead of an empty string,
// because an empty name is a valid result of the migration.
QString BackupName(const QString& loginText)
{
    C_KVDataLoginInfo login;
    QString text = loginText;
    if (!login.DeSerialize(text) || !login.GetBackupInfo())
        return "<unreadable>";
    return login.GetBackupInfo()->m_name;
}

class MigrateConfTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        m_centre = StartCentre();
    }
    // Asked of the code under test, so the cases keep no copy of the separator that could drift
    // from it.
    QString Sep() const { return C_KVBackupMigrateConf::NameSeparator(); }

    // Dangles once a test deletes GetAppCenter(), so such a test must assign it again or clear it.
    C_KVAppCenter* m_centre = nullptr;
};

} // namespace

TEST_F(MigrateConfTest, IsDueOnlyAfterAnUpdateAndUntilItEnds)
{
    // Due needs both conditions: a flag of "0" or empty, and a version text other than the running
    // one. The "-1" row shows that the flag is not read as anything but "1".
    const struct {
        const char* alreadyMigrate;
        const char* updatedVersion;
        bool due;
    } cases[] = {
        { "0", "1.2.3.3", true },
        { "", "1.2.3.3", true },
        { "1", "1.2.3.3", false },
        { "-1", "1.2.3.3", false },
        { "0", kRunningVersion, false },
        // Compared as text.
        { "0", "1.2.3.4 ", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.alreadyMigrate) + " / " + c.updatedVersion);
        m_centre->SetConf("alreadyMigrate", c.alreadyMigrate, KVCONF_LOCAL);
        m_centre->SetConf("updated_version", c.updatedVersion, KVCONF_LOCAL);
        EXPECT_EQ(C_KVBackupMigrateConf::HasToMigrate(), c.due);
    }

    // The last row left the migration due ("0" with a trailing space in the version), so only
    // MigrateEnd can turn the answer to false.
    C_KVBackupMigrateConf::MigrateEnd();
    EXPECT_FALSE(C_KVBackupMigrateConf::HasToMigrate());
    EXPECT_EQ(m_centre->GetConfType("alreadyMigrate"), KVCONF_LOCAL);
    // Locally stored keys carry a leading 3 in the file. The test asks for no save, so the flag
    // must reach the disk without one.
    EXPECT_EQ(kvtest::ReadStoredPairs(UserPath() + "LocalConfig.cfg").value("3alreadyMigrate"), QString("1"));
}

TEST_F(MigrateConfTest, StripsTheMachinePrefixFromTheBackupSetName)
{
    // The name kept is the text between the first separator and the second, or the end. With two
    // separators "rest" is dropped and "My backup" stays; a lone separator gives an empty name
    // that still counts as split.
    const struct {
        QString stored;
        QString migrated;
        bool split;
    } cases[] = {
        { "x" + Sep() + "name", "name", true },
        { "MAC-0A1B" + Sep() + "My backup" + Sep() + "rest", "My backup", true },
        { Sep(), "", true },
        { Sep() + "name", "name", true },
        { "plain name", "plain name", false },
        // The separator is compared with case.
        { "x" + Sep().toUpper() + "name", "x" + Sep().toUpper() + "name", false },
        { "", "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        m_centre->SetConf("LoginInfo", LoginText(c.stored), KVCONF_LOCAL);
        // Made anew after the record is set, so the last report looked at below belongs to this
        // row's migration.
        C_KVReportCapture capture;
        C_KVBackupMigrateConf::MigrateDataLoginInfo();
        EXPECT_EQ(BackupName(m_centre->GetConf("LoginInfo")), c.migrated);
        // Checked in both directions: an unsplit name must end with this report and a split one
        // must not.
        EXPECT_EQ(capture.Texts().last().endsWith("> Already splitted"), !c.split);
        EXPECT_TRUE(capture.Contains("C_KVBackupMigrateConf::MigrateDataLoginInfo() current Name > " + c.stored));
        if (c.split) {
            EXPECT_TRUE(capture.Contains("C_KVBackupMigrateConf::MigrateDataLoginInfo() Serialize Name > "));
            // Stored for good.
            EXPECT_EQ(
                BackupName(kvtest::ReadStoredPairs(UserPath() + "LocalConfig.cfg").value("3LoginInfo")), c.migrated);
        }
        // The record being rewritten contains the password, so reporting its whole text instead of
        // the name would fail here.
        EXPECT_FALSE(capture.Contains(kPassword));
        for (const C_KVReportCapture::Line& line : capture.Lines())
            EXPECT_EQ(line.level, KVREPORT_PRIMARY) << line.text.toStdString();
    }
}

TEST_F(MigrateConfTest, ALoginRecordThatDoesNotReadIsLeftAlone)
{
    // Empty, damaged and plain text must come back unchanged: writing back a record that failed to
    // parse would destroy what was stored.
    for (const QString& text : { QString(), QString("type=17|ver=9|garbage"), QString("not a record") }) {
        m_centre->SetConf("LoginInfo", text, KVCONF_LOCAL);
        C_KVReportCapture capture;
        C_KVBackupMigrateConf::MigrateDataLoginInfo();
        EXPECT_EQ(m_centre->GetConf("LoginInfo"), text);
        EXPECT_FALSE(capture.Contains("Serialize Name"));
    }
}

TEST_F(MigrateConfTest, TheLocalStepFoldsTheOldLoginOnlyWhenThereIsNoLoginRecord)
{
    m_centre->SetConf("login", "old@example.org", KVCONF_LOCAL);
    m_centre->SetConf("password", kPassword, KVCONF_LOCAL);
    C_KVReportCapture capture;
    C_KVBackupMigrateConf().MigrateConfAfterLoadingLocal();
    C_KVDataLoginInfo login;
    QString text = m_centre->GetConf("LoginInfo");
    ASSERT_TRUE(login.DeSerialize(text));
    EXPECT_EQ(login.GetLogin(), QString("old@example.org"));
    EXPECT_EQ(login.GetPass(), QString(kPassword));
    EXPECT_EQ(m_centre->GetConfType("LoginInfo"), KVCONF_LOCAL);
    // The record just built from the old keys has no separator in its name, so the strip that
    // follows finds nothing to do.
    EXPECT_TRUE(capture.Texts().last().endsWith("> Already splitted"));

    // Present already: not rebuilt from the old keys, only its name stripped.
    const QString present = LoginText("x" + Sep() + "kept");
    m_centre->SetConf("LoginInfo", present, KVCONF_KEEP);
    // Differs from the login inside the record, so a rebuild from the old keys would show in the
    // check below.
    m_centre->SetConf("login", "other@example.org", KVCONF_KEEP);
    C_KVBackupMigrateConf().MigrateConfAfterLoadingLocal();
    text = m_centre->GetConf("LoginInfo");
    ASSERT_TRUE(login.DeSerialize(text));
    EXPECT_EQ(login.GetLogin(), QString("someone@example.org"));
    EXPECT_EQ(BackupName(text), QString("kept"));
    // The capture has been open since before the first call, so this covers both runs.
    EXPECT_FALSE(capture.Contains(kPassword));
}

TEST_F(MigrateConfTest, TheStepBeforeTheServicesSettingsDropsTheOldRunState)
{
    C_KVBackupCore core;
    C_KVCurrentUploadManager* upload = core.GetCurrentUploadManager();
    ASSERT_NE(upload, nullptr);
    // Pins the starting mode, so the change seen later comes from the migration step.
    ASSERT_EQ(upload->GetCurrentUploadMode(), KVCURRENTUPLOAD_NORMAL);
    const QString recovery = m_centre->GetRecoveryPath();
    ASSERT_TRUE(kvcentre::WriteFile(recovery + "ScanQueue", "queue"));
    // A nested file makes sure the recovery folder is removed with its subfolders.
    ASSERT_TRUE(kvcentre::WriteFile(recovery + "deep/BackupStep", "step"));
    ASSERT_TRUE(kvcentre::WriteFile(UserPath() + "control/state", "old"));
    // A neighbour of the deleted control folder that must survive, which limits how wide the
    // deletion may reach.
    ASSERT_TRUE(kvcentre::WriteFile(UserPath() + "Selection/keep", "kept"));

    C_KVBackupMigrateConf().MigrateConfBeforeLoadingRemote();
    EXPECT_FALSE(QFileInfo::exists(recovery));
    EXPECT_FALSE(QFileInfo::exists(UserPath() + "control"));
    EXPECT_TRUE(QFileInfo::exists(UserPath() + "Selection/keep"));
    EXPECT_EQ(upload->GetCurrentUploadMode(), KVCURRENTUPLOAD_SELECTION_CHANGED);

    // Nothing left to delete is no error.
    C_KVBackupMigrateConf().MigrateConfBeforeLoadingRemote();
    EXPECT_FALSE(QFileInfo::exists(recovery));
}

TEST_F(MigrateConfTest, AnOldSettingsFileGoesThroughTheThreeStepsOnce)
{
    // What the old version left: its update action set the markers, its login keys and a prefixed name.
    delete GetAppCenter();
    // Written while no centre exists: the old one can no longer overwrite the file, and the new
    // one finds it in place.
    ASSERT_TRUE(kvtest::WriteStoredPairs(UserPath() + "LocalConfig.cfg",
        { { "3updated_version", "1.2.3.3" }, { "3alreadyMigrate", "0" }, { "3login", "old@example.org" },
            { "3password", kPassword }, { "3LoginInfo", LoginText("MAC-0A1B" + Sep() + "Home") } }));
    m_centre = StartCentre();
    C_KVBackupCore core;
    core.ResetConf();
    m_centre->SetConf("updated_version", kRunningVersion, KVCONF_LOCAL);
    ASSERT_TRUE(m_centre->LoadConf(true));
    ASSERT_TRUE(kvcentre::WriteFile(m_centre->GetRecoveryPath() + "ToBackup", "old"));

    // Each step asks HasToMigrate again, so a step that ended the migration too early would lower
    // the count below 3.
    auto runSteps = [] {
        int ran = 0;
        if (C_KVBackupMigrateConf::HasToMigrate()) {
            C_KVBackupMigrateConf().MigrateConfAfterLoadingLocal();
            ++ran;
        }
        if (C_KVBackupMigrateConf::HasToMigrate()) {
            C_KVBackupMigrateConf().MigrateConfBeforeLoadingRemote();
            ++ran;
        }
        if (C_KVBackupMigrateConf::HasToMigrate()) {
            C_KVBackupMigrateConf().MigrateConfAfterLoadingRemote();
            // Has to follow the last step, since the flag it sets makes HasToMigrate false and
            // would skip whatever remained.
            C_KVBackupMigrateConf::MigrateEnd();
            ++ran;
        }
        return ran;
    };
    EXPECT_EQ(runSteps(), 3);
    EXPECT_EQ(BackupName(m_centre->GetConf("LoginInfo")), QString("Home"));
    EXPECT_FALSE(QFileInfo::exists(m_centre->GetRecoveryPath()));
    EXPECT_EQ(core.GetCurrentUploadManager()->GetCurrentUploadMode(), KVCURRENTUPLOAD_SELECTION_CHANGED);

    // The next start finds the migration done.
    delete GetAppCenter();
    m_centre = StartCentre();
    C_KVBackupCore next;
    next.ResetConf();
    ASSERT_TRUE(m_centre->LoadConf(true));
    // Read by a new centre, so the flag comes from the file and not from the memory of the first
    // run.
    EXPECT_EQ(m_centre->GetConf("alreadyMigrate"), QString("1"));
    EXPECT_EQ(runSteps(), 0);
    EXPECT_EQ(BackupName(m_centre->GetConf("LoginInfo")), QString("Home"));
    // The old password stays, encrypted, in the owner-only settings file, and out of every log.
    EXPECT_EQ(m_centre->GetConf("password"), QString(kPassword));
    delete GetAppCenter();
    m_centre = nullptr;
    EXPECT_EQ(FileMode(UserPath() + "LocalConfig.cfg"), OwnerOnly());
    EXPECT_FALSE(kvcentre::ReadFile(UserPath() + "LocalConfig.cfg").contains(kPassword));
    const QString logs = AllLogs(LogPath());
    // The record began with a prefix, so this report requires the name to have been read again
    // after it was stripped.
    EXPECT_TRUE(logs.contains("C_KVBackupMigrateConf::MigrateDataLoginInfo() current Name > Home"));
    EXPECT_FALSE(logs.contains(kPassword));
}
