// The behaviours inside a whole engine, headless against the stand-in on loopback: an engine started
// with a stored account signs in, and an interface that attaches afterwards still learns how it
// started; once the engine shuts down the manager is gone.
#include "behavior/C_KVBehaviorGeneral.h"
#include "behavior/C_KVBehaviorManager.h"
#include "behavior/KVBehaviorLayer.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "engine/KVEngineLayer.h"
#include "foundation/KVCommandID.h"
#include "tests/engine/KVEngineRunKit.h"
#include "tests/engine/KVEngineTestKit.h"

#include <QSignalSpy>

using namespace kvrun;

namespace {

class BehaviorStart : public EngineRun
{
protected:
    void SetUp() override
    {
        EngineRun::SetUp();
        if (HasFatalFailure())
            return;
        if (!KVGetEngineParts()) {
            ASSERT_TRUE(KVInstallBehaviorLayer());
        }
        // The start-up action first, so that no update check stands before it.
        WriteOptions({ kvengine::Option("MANUAL_UPGRADE", "true") });
    }
};

TEST_F(BehaviorStart, AnInterfaceAttachingAfterTheStartLearnsThatItStartedOnline)
{
    ASSERT_TRUE(m_standin.AddAccount("anne@example.org", "pass-word1"));
    C_KVDataLoginInfo login("anne@example.org", "pass-word1");
    C_KVDataBackupInfo set;
    set.m_name = "My Mac";
    login.SetBackupInfo(&set);
    Seed({ { "LoginInfo", login.Serialize() }, { "UserInfo", login.Serialize() } });

    ASSERT_TRUE(Init({ CMD_TOOL_BACKUP_INIT_END }));
    C_KVBehaviorManager* manager = GetKVBehaviorManager();
    ASSERT_NE(manager, nullptr) << "InitCore made the behaviour layer's manager";
    ASSERT_TRUE(StartCore());
    ASSERT_TRUE(m_recorder->WaitUntil(
        [](const QList<C_KVCommandRecorder::s_Received>& seen) {
            for (const auto& one : seen) {
                bool ok = false;
                if (one.id == CMD_TOOL_BACKUP_INIT_END && one.command->GetParam(0, &ok) && ok)
                    return true;
            }
            return false;
        },
        60000))
        << "the stored account signs in";

    // The interface comes up now: what was announced before reaches it through the attach.
    QList<e_KVStart> starts;
    QObject interface;
    QObject::connect(manager->GetBehaviorGeneral(), &C_KVBehaviorGeneral::Start, &interface,
        [&](e_KVStart start) { starts << start; });
    manager->UIConnected();
    ASSERT_FALSE(starts.isEmpty());
    EXPECT_EQ(starts.first(), KVSTART_OK);

    Shut();
    EXPECT_EQ(GetKVBehaviorManager(), nullptr);
}

} // namespace
