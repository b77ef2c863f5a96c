// The software-update action in the running engine against the stand-in's update gate: what it tells
// the interface and the core when there is no update, a manual one, an automatic one and a failed one,
// the settings it records before an install, and the periodic updater that checks only while signed in.
#include "engine/C_KVBackupCore.h"
#include "engine/C_KVBackupScheduler.h"
#include "engine/actions/C_KVActionUpdate.h"
#include "foundation/KVCommandID.h"
#include "service/C_KVUpgrade.h"
#include "tests/engine/KVEngineRunKit.h"
#include "tests/engine/KVEngineTestKit.h"
#include "tests/service/UpdateTestKit.h"
#include "tests/support/KVReportCapture.h"

using namespace kvrun;

namespace {

const QList<uint32_t> kSeen = { CMD_TOOL_UPDATE_STATE, CMD_TOOL_UPDATE, CMD_TOOL_UPGRADE_AVAILABLE,
    CMD_ACTION_BACKUP_INIT, CMD_TOOL_GUI_NOTIFY };

// The first parameter of a received command as a bool; false when it is none.
bool FirstBool(const C_KVCommandRecorder::s_Received& seen)
{
    bool value = false;
    return seen.command && seen.command->GetParam(0, &value) && value;
}

class ActionUpdate : public EngineRun
{
protected:
    void Options(bool manual)
    {
        QStringList options = { kvengine::Option("ENABLE_UPDATE", "true"),
            kvengine::Option("UPDATE_SIGNING_KEY", "\"" + m_signer.PublicKey() + "\"") };
        if (manual)
            options << kvengine::Option("MANUAL_UPGRADE", "true");
        WriteOptions(options);
        // What the previous version recorded: the action must record the running one.
        Seed({ { "updated_version", "0.9" }, { "alreadyMigrate", "1" } });
    }
    void Publish(const QString& name, const QByteArray& content)
    {
        ASSERT_TRUE(m_signer.Publish(m_standin.DataDir() + "/update/" + name, content));
    }
    // Starts the engine and waits until the update action has ended.
    void RunUpdate()
    {
        ASSERT_TRUE(Init(kSeen));
        C_KVReportCapture capture;
        ASSERT_TRUE(StartCore());
        ASSERT_TRUE(kvtest::WaitUntil([&] { return capture.Contains("Update ok"); }, 60000));
        // The bus delivers in order: once this marker is through, so is everything the action sent.
        C_KVCommand marker(CMD_TOOL_GUI_NOTIFY);
        GetAppCenter()->GetCmdSwitch()->SendCommand(&marker);
        ASSERT_TRUE(m_recorder->WaitFor(CMD_TOOL_GUI_NOTIFY, 1));
    }
    QList<uint64_t> States() const
    {
        QList<uint64_t> states;
        for (const auto& seen : m_recorder->Received(CMD_TOOL_UPDATE_STATE))
            states << seen.numbers.value(0);
        return states;
    }

    kvupdate::C_TestSigner m_signer;
};

TEST_F(ActionUpdate, NoUpdateTellsNobody)
{
    Options(false);
    RunUpdate();
    EXPECT_EQ(m_recorder->Count(CMD_TOOL_UPDATE_STATE), 0);
    EXPECT_EQ(m_recorder->Count(CMD_TOOL_UPDATE), 0);
    EXPECT_NE(GetBackupCore()->GetUpgrade(), nullptr) << "the periodic updater exists with updates on";
}

TEST_F(ActionUpdate, AManualUpdateIsOfferedNeverInstalled)
{
    Options(true);
    Publish("Installer/KVBackup_setup_v_3.0.1.dmg", QByteArray(2000, 'x'));
    RunUpdate();
    EXPECT_EQ(States(), QList<uint64_t>({ 35, 36 }));
    ASSERT_EQ(m_recorder->Count(CMD_TOOL_UPGRADE_AVAILABLE), 1);
    const auto offer = m_recorder->Received(CMD_TOOL_UPGRADE_AVAILABLE).first();
    EXPECT_TRUE(FirstBool(offer));
    EXPECT_EQ(offer.texts, QStringList({ "3.0.1" }));
    EXPECT_EQ(m_recorder->Count(CMD_TOOL_UPDATE), 0);
    EXPECT_EQ(GetAppCenter()->GetConf("updated_version"), QString("1.2.3.4"));
    EXPECT_EQ(GetAppCenter()->GetConf("alreadyMigrate"), QString("0"));
    EXPECT_FALSE(GetBackupCore()->InstallsOnExit());
}

TEST_F(ActionUpdate, AnAutomaticUpdateAsksTheCoreToInstallOnTheWayOut)
{
    Options(false);
    Publish("KVBackupExe", "the new client program\n");
    RunUpdate();
    EXPECT_EQ(States(), QList<uint64_t>({ 35, 36 }));
    ASSERT_EQ(m_recorder->Count(CMD_TOOL_UPDATE), 1);
    EXPECT_TRUE(FirstBool(m_recorder->Received(CMD_TOOL_UPDATE).first()));
    EXPECT_EQ(m_recorder->Count(CMD_TOOL_UPGRADE_AVAILABLE), 0);
    EXPECT_TRUE(GetBackupCore()->InstallsOnExit()) << "the action waited for the core before it ended";
    EXPECT_EQ(GetAppCenter()->GetConf("updated_version"), QString("1.2.3.4"));
    EXPECT_EQ(GetAppCenter()->GetConf("alreadyMigrate"), QString("0"));
}

TEST_F(ActionUpdate, AFailedDownloadIsAbandoned)
{
    Options(false);
    // Announced with a checksum no download can match.
    ASSERT_TRUE(m_standin.SetFault("update",
        { { "status", "200" },
            { "body", "KVBackupExe=$DEADBEEF=" + m_standin.BaseUrl() + "gate/current.php?file==x.gz\n" },
            { "count", "1" } }));
    RunUpdate();
    EXPECT_EQ(States(), QList<uint64_t>({ 35, 34 }));
    ASSERT_EQ(m_recorder->Count(CMD_TOOL_UPDATE), 1);
    EXPECT_FALSE(FirstBool(m_recorder->Received(CMD_TOOL_UPDATE).first()));
    EXPECT_EQ(m_recorder->Received(CMD_TOOL_UPDATE).first().command->GetNbParam(), 1u);
    EXPECT_FALSE(GetBackupCore()->InstallsOnExit());
    EXPECT_EQ(GetAppCenter()->GetConf("updated_version"), QString("0.9"));
}

TEST_F(ActionUpdate, ThePeriodicUpdaterChecksLaterOnlyWhileSignedIn)
{
    Options(false);
    ASSERT_TRUE(Init(kSeen));
    C_KVActionUpdate periodic;
    bool proceed = false;
    periodic.StartUpdateProcess(proceed);
    EXPECT_TRUE(proceed) << "the first period always checks";
    periodic.StartUpdateProcess(proceed);
    EXPECT_FALSE(proceed) << "not signed in: no check";
    EXPECT_EQ(m_recorder->Count(CMD_ACTION_BACKUP_INIT), 0);
}

} // namespace
