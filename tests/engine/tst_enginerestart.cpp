// An engine stopped and started again in the same process, as the application does after a sign-out
// and a new sign-in: the second engine signs in, backs up what changed and stops like the first.
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "foundation/KVCommandID.h"
#include "tests/engine/KVEngineRunKit.h"
#include "tests/engine/KVEngineTestKit.h"
#include "tests/journey/KVJourneyKit.h"

using namespace kvrun;

namespace {

const QString kLogin = QStringLiteral("restart@example.org");
const QString kPassword = QStringLiteral("pass-word1");
constexpr int kLongMs = 240000;

class EngineRestart : public EngineRun
{
protected:
    void SetUp() override
    {
        EngineRun::SetUp();
        if (HasFatalFailure())
            return;
        FullSpeedAccount(kLogin, kPassword, true);
        m_tree = m_home.Sub("tree/");
        ASSERT_TRUE(kvcentre::WriteFile(m_tree + "first.txt", "first"));
        ASSERT_TRUE(kvcentre::WriteFile(m_tree + "sub/second.txt", "second"));
        C_KVDataLoginInfo login(kLogin, kPassword);
        C_KVDataBackupInfo backup;
        backup.m_name = QStringLiteral("My Mac");
        login.SetBackupInfo(&backup);
        Seed({ { "LoginInfo", login.Serialize() }, { "send_crypted", "KV3DESCBC" }, { "normal_speed", "0" },
            { "upload_type0", "1" }, { "upload_type1", "1" }, { "upload_type2", "1" }, { "upload_type3", "1" },
            { "upload_type4", "1" } });
        kvjourney::MakeSetAndChoose(login, m_standin.BaseUrl(), m_app, m_tree, false);
    }

    QMap<QString, int> Uploads()
    {
        int total = -1;
        return m_standin.Uploads(kLogin, &total);
    }
    // Starts an engine and waits until it reported the uploads and ended its scan phase.
    ::testing::AssertionResult RunUntilUploaded(int uploads)
    {
        if (!Init({ CMD_TOOL_BACKUP_INIT_END, CMD_TOOL_RET_BACKUP_FILE, CMD_TOOL_SCAN_PHASE_DONE }) || !StartCore())
            return ::testing::AssertionFailure() << "the engine did not start";
        if (!kvtest::WaitUntil([&] { return m_recorder->Count(CMD_TOOL_BACKUP_INIT_END) > 0; }, kLongMs))
            return ::testing::AssertionFailure() << "no sign-in";
        bool signedIn = false;
        if (!m_recorder->First(CMD_TOOL_BACKUP_INIT_END)->GetParam(0, &signedIn) || !signedIn)
            return ::testing::AssertionFailure() << "the sign-in failed";
        if (!kvtest::WaitUntil([&] { return m_recorder->Count(CMD_TOOL_RET_BACKUP_FILE) >= uploads; }, kLongMs))
            return ::testing::AssertionFailure()
                << m_recorder->Count(CMD_TOOL_RET_BACKUP_FILE) << " of " << uploads << " uploads reported";
        if (!kvtest::WaitUntil([&] { return m_recorder->Count(CMD_TOOL_SCAN_PHASE_DONE) > 0; }, kLongMs))
            return ::testing::AssertionFailure() << "the scan phase never ended";
        return ::testing::AssertionSuccess();
    }

    QString m_tree;
};

TEST_F(EngineRestart, ASecondEngineOfTheProcessSignsInAndBacksUpLikeTheFirst)
{
    ASSERT_TRUE(RunUntilUploaded(2));
    Shut();
    EXPECT_EQ(Stored("closed"), "1");
    EXPECT_EQ(Uploads(), (QMap<QString, int> { { m_tree + "first.txt", 1 }, { m_tree + "sub/second.txt", 1 } }));

    ASSERT_TRUE(kvcentre::WriteFile(m_tree + "sub/third.txt", "third"));
    ASSERT_TRUE(RunUntilUploaded(1));
    Shut();
    EXPECT_EQ(Stored("closed"), "1");
    EXPECT_EQ(Uploads(),
        (QMap<QString, int> {
            { m_tree + "first.txt", 1 }, { m_tree + "sub/second.txt", 1 }, { m_tree + "sub/third.txt", 1 } }));
}

} // namespace
