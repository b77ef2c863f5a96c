// The behaviours inside a whole engine, headless against the stand-in on loopback: an engine started
// with a stored account signs in, and an interface that attaches afterwards still learns how it
// started; once the engine shuts down the manager is gone.
#include "behavior/C_KVBehaviorAccountInfo.h"
#include "behavior/C_KVBehaviorGeneral.h"
#include "behavior/C_KVBehaviorLogin.h"
#include "behavior/C_KVBehaviorManager.h"
#include "behavior/KVBehaviorLayer.h"
#include "core/C_KVAppCenter.h"
#include "core/command/C_KVCommand.h"
#include "core/command/I_KVCommandSwitch.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "engine/KVEngineLayer.h"
#include "foundation/KVCommandID.h"
#include "tests/engine/KVEngineRunKit.h"
#include "tests/engine/KVEngineTestKit.h"

#include <QMetaType>
#include <QSignalSpy>

using namespace kvrun;

namespace {

// Runs a whole engine with the behaviour layer in it and watches from the interface's side what
// its start, sign-in and choice of a backup set report. Stored logins are seeded before Init,
// which creates the behaviour manager and takes the commands to record; signals are then
// connected, StartCore sets the start-up going, and Shut takes the engine and the manager down.
// Since work goes on in other threads, the tests wait for a signal or command to arrive before
// they check its content. A manager pointer is good only until Shut and must be fetched again
// after the next Init.
class BehaviorStart : public EngineRun
{
protected:
    void SetUp() override
    {
        EngineRun::SetUp();
        // A failed assertion in the base set-up returns only from that function, so it has to be
        // asked for here before going on with a half-made engine.
        if (HasFatalFailure())
            return;
        // The layer is installed for the process, not for one test: the first test installs it and
        // later ones find the parts in place.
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
    // With a backup set in the stored login the start ends in KVSTART_OK. The same login without a
    // set leads to KVSTART_INSTALL_NO_BACKUP, as a later test shows.
    Seed({ { "LoginInfo", login.Serialize() }, { "UserInfo", login.Serialize() } });

    // The command is named at Init so that the recorder already listens when StartCore sets off
    // the sign-in.
    ASSERT_TRUE(Init({ CMD_TOOL_BACKUP_INIT_END }));
    C_KVBehaviorManager* manager = GetKVBehaviorManager();
    ASSERT_NE(manager, nullptr) << "InitCore made the behaviour layer's manager";
    ASSERT_TRUE(StartCore());
    // Waiting for the command alone would not do, as it also reports failure. Only one whose first
    // parameter can be read and is true ends the wait.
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
    // No wait stands before this check: the attach has to deliver the start state within the call.
    ASSERT_FALSE(starts.isEmpty());
    EXPECT_EQ(starts.first(), KVSTART_OK);

    Shut();
    // The pointer fetched above is no longer valid from here on, and the global accessor says so
    // by returning null.
    EXPECT_EQ(GetKVBehaviorManager(), nullptr);
}

// The stop lets go of the behaviours' types; those declared to Qt stay for the process, so that the
// next engine's behaviours still hand them across threads.
TEST_F(BehaviorStart, AnEngineMadeAfterAStoppedOneStillHandsItsTypedSignalsAcross)
{
    ASSERT_TRUE(Init());
    // Qt gives a registered name a number that lasts while it stays registered. The numbers are
    // taken while the first engine lives, to be compared after its stop.
    const int start = QMetaType::type("e_KVStart");
    const int info = QMetaType::type("s_KVBackupInfo");
    ASSERT_TRUE(QMetaType::isRegistered(start));
    Shut();
    // Queued signals look up their argument types by these names. If the stop had removed them,
    // the lookup would fail and typed signals of the next engine would not be delivered.
    EXPECT_EQ(QMetaType::type("e_KVStart"), start);
    EXPECT_EQ(QMetaType::type("s_KVBackupInfo"), info);
    // This name is an alias of a Qt built-in type, so it must lead to the built-in number and not
    // to one of its own.
    EXPECT_EQ(QMetaType::type("ulong64"), int(QMetaType::ULongLong)) << "a built-in type stays";

    ASSERT_TRUE(Init());
    // Fetched anew, since the first engine's manager went with its stop.
    C_KVBehaviorManager* manager = GetKVBehaviorManager();
    ASSERT_NE(manager, nullptr);
    QList<e_KVGUINotify> notices;
    QObject interface;
    QObject::connect(manager->GetBehaviorGeneral(), &C_KVBehaviorGeneral::GUINotify, &interface,
        [&](e_KVGUINotify notice) { notices << notice; });
    // A notice sent through the switch shows the type at work: the 9 goes in as a 16-bit number
    // and must come out as the enum value 9. Init alone is enough for this, the core is not
    // started.
    C_KVCommand notice(CMD_TOOL_GUI_NOTIFY);
    notice.AddParam(int16_t(9));
    ASSERT_TRUE(GetAppCenter()->GetCmdSwitch()->SendCommand(&notice));
    // The signal crosses from another thread, so it is not there yet when SendCommand returns.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !notices.isEmpty(); }));
    EXPECT_EQ(notices, QList<e_KVGUINotify>({ e_KVGUINotify(9) }));
}

TEST_F(BehaviorStart, AStoredLoginWithoutABackupSetIsSignedInForTheWizard)
{
    ASSERT_TRUE(m_standin.AddAccount("anne@example.org", "pass-word1"));
    // Only the login is seeded, without a backup set and without "UserInfo". A "UserInfo" found at
    // the end can therefore only come from the sign-in.
    Seed({ { "LoginInfo", C_KVDataLoginInfo("anne@example.org", "pass-word1").Serialize() } });
    ASSERT_TRUE(Init());
    C_KVBehaviorManager* manager = GetKVBehaviorManager();
    ASSERT_NE(manager, nullptr);
    QObject interface;
    QList<e_KVStart> starts;
    QList<e_KVLoginError> signIns;
    // Connected before StartCore, so the announcements are caught as they happen and no attach is
    // needed.
    QObject::connect(manager->GetBehaviorGeneral(), &C_KVBehaviorGeneral::Start, &interface,
        [&](e_KVStart start) { starts << start; });
    QObject::connect(manager->GetBehaviorLogin(), &C_KVBehaviorLogin::Ret_SetCurrentUser, &interface,
        [&](e_KVLoginError error, s_KVLoginInfo) { signIns << error; });
    ASSERT_TRUE(StartCore());
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !signIns.isEmpty(); }, 60000)) << "the start-up signs in for the wizard";
    // Compares the whole list, so a second sign-in answer or an error before the success would
    // fail here.
    EXPECT_EQ(signIns, QList<e_KVLoginError>({ KVLOGIN_OK }));
    EXPECT_TRUE(starts.contains(KVSTART_INSTALL_NO_BACKUP));
    C_KVDataLoginInfo user;
    QString text = GetAppCenter()->GetConf("UserInfo");
    ASSERT_TRUE(user.DeSerialize(text)) << "the signed-in login is stored";
    EXPECT_EQ(user.GetLogin(), QString("anne@example.org"));
    Shut();
}

TEST_F(BehaviorStart, ANewAccountIsCreatedSignedInAfterARefusedPasswordAndItsRenamedBackupSetChosen)
{
    ASSERT_TRUE(Init({ CMD_TOOL_MUST_INSTALL, CMD_ACTION_BACKUP_INIT, CMD_TOOL_BACKUP_INIT_END }));
    C_KVBehaviorManager* manager = GetKVBehaviorManager();
    ASSERT_NE(manager, nullptr);
    C_KVBehaviorLogin* login = manager->GetBehaviorLogin();
    C_KVBehaviorAccountInfo* account = manager->GetBehaviorAccountInfo();
    C_KVBehaviorGeneral* general = manager->GetBehaviorGeneral();
    // The interface: every answer queued to this thread.
    QObject interface;
    // The name of the question answered and its error code, in order of arrival; 0 stands for
    // success in the checks below.
    QList<QPair<QString, int>> answers;
    // Gathers the sets returned by both AddAccount and UpdateAccount, so last() is the newest
    // state of the set.
    QList<s_KVBackupInfo> sets;
    QList<s_KVBackupInfo> listed;
    s_KVLoginInfo signedIn;
    QList<e_KVStart> starts;
    QObject::connect(login, &C_KVBehaviorLogin::Ret_AddUser, &interface,
        [&](e_KVLoginError error, s_KVLoginInfo) { answers << qMakePair(QString("AddUser"), int(error)); });
    QObject::connect(
        login, &C_KVBehaviorLogin::Ret_SetCurrentUser, &interface, [&](e_KVLoginError error, s_KVLoginInfo one) {
            answers << qMakePair(QString("SetCurrentUser"), int(error));
            signedIn = one;
        });
    QObject::connect(login, &C_KVBehaviorLogin::Ret_AskAccountList, &interface,
        [&](e_KVLoginError error, QList<s_KVBackupInfo> list, int, bool, ulong64, ulong64) {
            answers << qMakePair(QString("AskAccountList"), int(error));
            listed = list;
        });
    QObject::connect(
        account, &C_KVBehaviorAccountInfo::Ret_AddAccount, &interface, [&](e_KVAccountError error, s_KVBackupInfo set) {
            answers << qMakePair(QString("AddAccount"), int(error));
            sets << set;
        });
    QObject::connect(account, &C_KVBehaviorAccountInfo::Ret_UpdateAccount, &interface,
        [&](e_KVAccountError error, s_KVBackupInfo set) {
            answers << qMakePair(QString("UpdateAccount"), int(error));
            sets << set;
        });
    QObject::connect(account, &C_KVBehaviorAccountInfo::Ret_SetCurrentAccount, &interface,
        [&](e_KVAccountError error, s_KVBackupInfo) {
            answers << qMakePair(QString("SetCurrentAccount"), int(error));
        });
    QObject::connect(general, &C_KVBehaviorGeneral::Start, &interface, [&](e_KVStart start) { starts << start; });
    // Looks through everything gathered so far, not just new answers. To wait for a second answer
    // of the same name, the list has to be cleared first.
    const auto answered = [&](const QString& what) {
        return kvtest::WaitUntil(
            [&] {
                for (const auto& one : answers)
                    if (one.first == what)
                        return true;
                return false;
            },
            60000);
    };
    // Gives the code of the oldest answer with that name, or -1 when there is none, which no check
    // takes for success.
    const auto errorOf = [&](const QString& what) {
        for (const auto& one : answers)
            if (one.first == what)
                return one.second;
        return -1;
    };

    ASSERT_TRUE(StartCore());
    ASSERT_TRUE(kvtest::WaitUntil([&] { return starts.contains(KVSTART_INSTALL_NO_LOGIN); }, 60000))
        << "no login stored: the wizard is asked for";

    s_KVLoginInfo newcomer;
    newcomer.login = "newcomer@example.org";
    newcomer.password = "fresh-pass-9";
    newcomer.email = "newcomer@example.org";
    login->AddUser(newcomer);
    ASSERT_TRUE(answered("AddUser"));
    EXPECT_EQ(errorOf("AddUser"), 0);
    // A mistyped password first, refused as the wizard's first attempt is: the sign-in that follows is
    // a first one, not a sign-in again of a stored login, so the set chosen below is what is stored.
    s_KVLoginInfo mistyped = newcomer;
    mistyped.password = "not-the-pass-9";
    login->SetCurrentUser(mistyped);
    ASSERT_TRUE(answered("SetCurrentUser"));
    ASSERT_EQ(errorOf("SetCurrentUser"), int(KVLOGIN_FAILED));
    // Without this the refused answer would still be listed: the wait below would end at once and
    // errorOf would return KVLOGIN_FAILED again.
    answers.clear();
    login->SetCurrentUser(newcomer);
    ASSERT_TRUE(answered("SetCurrentUser"));
    ASSERT_EQ(errorOf("SetCurrentUser"), 0);
    EXPECT_EQ(signedIn.login, newcomer.login);

    s_KVBackupInfo laptop;
    laptop.name = "Laptop";
    account->AddAccount(laptop);
    ASSERT_TRUE(answered("AddAccount"));
    ASSERT_EQ(errorOf("AddAccount"), 0);
    ASSERT_EQ(sets.size(), 1);
    EXPECT_EQ(sets.first().name, QString("Laptop"));
    // Starts from the set the engine returned, not from the laptop filled in above, so that the
    // old and the new set differ in the name alone.
    s_KVBackupInfo renamed = sets.first();
    renamed.name = "Laptop at home";
    account->UpdateAccount(sets.first(), renamed);
    ASSERT_TRUE(answered("UpdateAccount"));
    ASSERT_EQ(errorOf("UpdateAccount"), 0);
    EXPECT_EQ(sets.last().name, QString("Laptop at home"));
    login->AskAccountList();
    ASSERT_TRUE(answered("AskAccountList"));
    EXPECT_EQ(errorOf("AskAccountList"), 0);
    QStringList names;
    for (const s_KVBackupInfo& one : listed)
        names << one.name;
    // Exactly one name: the update has renamed the set at the service and not added a second one
    // beside it.
    EXPECT_EQ(names, QStringList({ "Laptop at home" }));

    // Forgets the start states of the wizard, so that the KVSTART_OK awaited below must come from
    // the chosen set.
    starts.clear();
    account->SetCurrentAccount(sets.last());
    ASSERT_TRUE(answered("SetCurrentAccount"));
    EXPECT_EQ(errorOf("SetCurrentAccount"), 0);
    // The answer to SetCurrentAccount does not prove that the start was already asked for, so the
    // command is waited for before its parameter is read.
    ASSERT_TRUE(m_recorder->WaitFor(CMD_ACTION_BACKUP_INIT, 1));
    uint32_t reason = 0;
    EXPECT_TRUE(m_recorder->First(CMD_ACTION_BACKUP_INIT)->GetParam(1, &reason));
    EXPECT_EQ(reason, 46u) << "a set chosen right after a sign-in is taken up again";
    ASSERT_TRUE(kvtest::WaitUntil([&] { return starts.contains(KVSTART_OK); }, 60000)) << "the engine starts on it";

    // Both stored records name the new account, the chosen one with its set.
    const auto stored = [](const char* key) {
        auto record = std::make_unique<C_KVDataLoginInfo>();
        QString text = GetAppCenter()->GetConf(key);
        return record->DeSerialize(text) ? std::move(record) : nullptr;
    };
    const std::unique_ptr<C_KVDataLoginInfo> user = stored("UserInfo");
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->GetLogin(), newcomer.login);
    const std::unique_ptr<C_KVDataLoginInfo> chosen = stored("LoginInfo");
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->GetLogin(), newcomer.login);
    // A login may be stored without a set, so this is asserted before the name is read through the
    // pointer.
    ASSERT_NE(chosen->GetBackupInfo(), nullptr);
    EXPECT_EQ(chosen->GetBackupInfo()->m_name, QString("Laptop at home"));
    Shut();
}

} // namespace
