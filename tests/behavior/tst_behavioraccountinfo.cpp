// The Account information behaviour on a real switch: each category's figures from the remote
// calculation, the uploads and the purges, kept and read back in their three stored forms; the figures
// after a refused start; choosing, renaming and taking over a backup set; this computer; and the
// current set's figures.
#include "behavior/C_KVPrivateBehaviorAccountInfo.h"
#include "behavior/KVBehaviorBus.h"
#include "data/C_KVDataBackupInfo.h"
#include "foundation/KVMachineID.h"
#include "foundation/KVSystemInfo.h"
#include "tests/behavior/KVBehaviorTestKit.h"

#include <QElapsedTimer>

#include <functional>

using namespace kvbehaviortest;

namespace {

class BehaviorAccountInfo : public BehaviorTest
{
protected:
    // The first call creates the manager and its behaviours, so a test that records commands must
    // call Record before this. After StartCentre the old reference is dead and must be fetched
    // again.
    C_KVPrivateBehaviorAccountInfo& Account()
    {
        return *static_cast<C_KVPrivateBehaviorAccountInfo*>(Manager().GetBehaviorAccountInfo());
    }
    // The last figures told of each category: size and count.
    static QMap<int, QPair<quint64, quint32>> Figures(const QSignalSpy& spy)
    {
        QMap<int, QPair<quint64, quint32>> figures;
        // A later emission overwrites the earlier one of its category. A category not told about
        // is missing from the keys and reads as 0 bytes in 0 files through value().
        for (const QList<QVariant>& one : spy)
            figures[one.at(0).value<e_KVBackupCategory>()]
                = qMakePair(one.at(1).value<ulong64>(), one.at(2).value<ulong32>());
        return figures;
    }
    // Whether the window is told these figures of the category last, waiting for them: the counters of
    // stored and purged items reach it a few times a second.
    static ::testing::AssertionResult Shown(const QSignalSpy& spy, int category, quint64 size, quint32 count)
    {
        const auto wanted = qMakePair(size, count);
        // The spy is read anew on each poll, so figures on the way to the wanted ones do no harm.
        // Waiting for 0 and 0 proves something only if the category was told other figures before,
        // since a missing one reads the same.
        if (kvtest::WaitUntil([&] { return Figures(spy).value(category) == wanted; }))
            return ::testing::AssertionSuccess();
        const auto got = Figures(spy).value(category);
        return ::testing::AssertionFailure() << "shown " << got.first << " bytes in " << got.second << " files";
    }
    // Sends one command with its parameters in the order given and returns once it is delivered.
    // Figures that the behaviour holds back for the window may still come later, which is what
    // Shown waits for.
    void Counters(uint32_t id, std::initializer_list<std::function<void(C_KVCommand&)>> params)
    {
        C_KVCommand command(id);
        for (const auto& add : params)
            add(command);
        Send(command);
        Drain();
    }
    // The serialized login whose backup set has this name, in the form the tests store under
    // "UserInfo" or "LoginInfo".
    static QString LoginText(const QString& set)
    {
        C_KVDataLoginInfo login("anne@example.org", "pass-word1");
        C_KVDataBackupInfo backup;
        backup.m_name = set;
        login.SetBackupInfo(&backup);
        return login.Serialize();
    }
    // Wraps values of different types in one function type, so that they fit in a single
    // initializer list. The value's exact type goes to AddParam, hence the spelled-out int32_t and
    // uint32_t in the tests.
    template <typename T> static std::function<void(C_KVCommand&)> P(T value)
    {
        return [value](C_KVCommand& c) { c.AddParam(value); };
    }
};

TEST_F(BehaviorAccountInfo, TheFiguresFollowTheCalculationTheUploadsAndThePurges)
{
    QSignalSpy figures(&Account(), &C_KVBehaviorAccountInfo::Update_CategoryInfo);
    Counters(CMD_TOOL_CALC_FOUND, { P(int32_t(10000)), P(int32_t(2)), P(uint32_t(5)), P(uint64_t(500)) });
    // The first value is 100000 here against 10000 above, and that alone must keep the 99 files
    // and 9999 bytes out of category 2.
    Counters(CMD_TOOL_CALC_END, { P(int32_t(100000)), P(int32_t(2)), P(uint32_t(99)), P(uint64_t(9999)) });
    EXPECT_EQ(Figures(figures).value(2), qMakePair(quint64(500), quint32(5))) << "a selection calculation is not ours";
    // No file count follows the size, so one file is assumed: 500 + 100 = 600 bytes and 5 + 1 = 6
    // files.
    Counters(CMD_TOOL_BACKUP_COUNTERS, { P(int32_t(100000)), P(int32_t(2)), P(uint64_t(100)) });
    EXPECT_TRUE(Shown(figures, 2, 600, 6)) << "one file when the count is missing";
    // The place in the text is the category, counted from 0, so category 2 is the third of the
    // seven values.
    EXPECT_EQ(Conf("RemoteSizeHash"), QString("0|0|600|0|0|0|0"));
    EXPECT_EQ(Conf("RemoteNbHash"), QString("0|0|6|0|0|0|0"));

    // Emptied so that the checks below see only what the next commands cause.
    m_capture->Clear();
    figures.clear();
    // Three commands to be ignored: one without a size, one for category 9 when the known ones are
    // 0 to 6, and a purge whose first value is 1 instead of 0.
    Counters(CMD_TOOL_BACKUP_COUNTERS, { P(int32_t(100000)), P(int32_t(2)) });
    Counters(CMD_TOOL_BACKUP_COUNTERS, { P(int32_t(100000)), P(int32_t(9)), P(uint64_t(100)) });
    Counters(CMD_TOOL_PURGE_COUNTERS, { P(uint16_t(1)), P(uint32_t(2)), P(uint64_t(50)), P(uint32_t(1)) });
    EXPECT_TRUE(m_capture->Contains("CMD_TOOL_BACKUP_COUNTERS out of step"));

    // 600 - 100 = 500 bytes and 6 - 2 = 4 files. Had the purge before it counted, this would end
    // at 450 bytes in 3 files.
    Counters(CMD_TOOL_PURGE_COUNTERS, { P(uint16_t(0)), P(uint32_t(2)), P(uint64_t(100)), P(uint32_t(2)) });
    EXPECT_TRUE(Shown(figures, 2, 500, 4));
    EXPECT_EQ(Figures(figures).keys(), QList<int>({ 2 }))
        << "missing figures, an unknown category and a failed deletion change nothing";
    // Size and count are limited separately: 1000 bytes from 500 stops at 0, while the count goes
    // down as usual from 4 to 3.
    Counters(CMD_TOOL_PURGE_COUNTERS, { P(uint16_t(0)), P(uint32_t(2)), P(uint64_t(1000)), P(uint32_t(1)) });
    EXPECT_TRUE(Shown(figures, 2, 0, 3)) << "never below 0";
    EXPECT_TRUE(m_capture->Contains("purged size out of step for category 2"));
    // Now the count is the one to stop: 9 files from the 3 left gives 0.
    Counters(CMD_TOOL_PURGE_COUNTERS, { P(uint16_t(0)), P(uint32_t(2)), P(uint64_t(0)), P(uint32_t(9)) });
    EXPECT_TRUE(Shown(figures, 2, 0, 0));
    EXPECT_TRUE(m_capture->Contains("purged file count out of step for category 2"));
    EXPECT_EQ(Conf("RemoteNbHash"), QString("0|0|0|0|0|0|0"));
}

// Counters of stored and purged items follow each other faster than the window needs them: a burst
// on two categories reaches it a few times a second, with each category's exact figures last.
TEST_F(BehaviorAccountInfo, ABurstOfCountersShowsEachCategorysExactFiguresAFewTimesASecond)
{
    QSignalSpy figures(&Account(), &C_KVBehaviorAccountInfo::Update_CategoryInfo);
    QElapsedTimer clock;
    clock.start();
    // Category 0 ends at 300 x 10 = 3000 bytes in 300 files. Category 2 gains 300 x 20 = 6000
    // bytes in 600 files and loses 20 bytes and one file in each of the 100 rounds where i divides
    // by 3, which leaves 4000 bytes in 500 files.
    for (int i = 0; i < 300; ++i) {
        C_KVCommand document(CMD_TOOL_BACKUP_COUNTERS);
        for (const auto& add : { P(int32_t(100000)), P(int32_t(0)), P(uint64_t(10)) })
            add(document);
        // Sent directly and not through Counters, whose Drain would wait after each command and
        // spread the burst out.
        Send(document);
        C_KVCommand music(CMD_TOOL_BACKUP_COUNTERS);
        for (const auto& add : { P(int32_t(100000)), P(int32_t(2)), P(uint64_t(20)), P(uint32_t(2)) })
            add(music);
        Send(music);
        if (i % 3 == 0) {
            C_KVCommand purged(CMD_TOOL_PURGE_COUNTERS);
            for (const auto& add : { P(uint16_t(0)), P(uint32_t(2)), P(uint64_t(20)), P(uint32_t(1)) })
                add(purged);
            Send(purged);
        }
    }
    Drain();
    EXPECT_TRUE(Shown(figures, 0, 3000, 300));
    EXPECT_TRUE(Shown(figures, 2, 4000, 500));
    // Allows each of the two categories one emission per 250 ms and two more. If 1000 ms have
    // passed, that is 2 x (4 + 2) = 12 emissions for 700 commands.
    EXPECT_LE(figures.count(), 2 * (clock.elapsed() / 250 + 2)) << "in " << clock.elapsed() << " ms";
    EXPECT_EQ(Conf("RemoteNbHash"), QString("300|0|500|0|0|0|0"));
}

TEST_F(BehaviorAccountInfo, TheStoredFiguresAreReadInEachOfTheirForms)
{
    struct Case {
        const char* what;
        QString sizes;
        QString counts;
        QList<quint64> wantSizes;
        QList<quint64> wantCounts;
        QString storedSizes;
    };
    // The sizes of the pair form have six fields, just like the form with six values, so the
    // number of fields alone cannot tell the two apart.
    const Case cases[] = {
        { "seven values", "1|2|3|4|5|6|7", "8|9|10|11|12|13|14", { 1, 2, 3, 4, 5, 6, 7 }, { 8, 9, 10, 11, 12, 13, 14 },
            "1|2|3|4|5|6|7" },
        { "six values", "1|2|3|4|5|6", "7|8|9|10|11|12", { 1, 2, 3, 4, 5, 6, 0 }, { 7, 8, 9, 10, 11, 12, 0 },
            "1|2|3|4|5|6|0" },
        { "five values", "1|2|3|4|5", "6|7|8|9|10", { 1, 2, 3, 4, 5, 0, 0 }, { 6, 7, 8, 9, 10, 0, 0 },
            "1|2|3|4|5|0|0" },
        // Identifiers carry the category above bit 25: 1 << 25 is pictures, 2 << 25 music, 9 << 25 none.
        { "identifier and value pairs", "33554432|100|67108864|200|301989888|5", "33554432|1|67108864|2",
            { 0, 100, 200, 0, 0, 0, 0 }, { 0, 1, 2, 0, 0, 0, 0 }, "0|100|200|0|0|0|0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This also drops the manager, so each form is read by a new behaviour that holds no
        // figures of the case before. The spy has to be made afterwards, on that new object.
        StartCentre({});
        SetConf("RemoteSizeHash", c.sizes);
        SetConf("RemoteNbHash", c.counts);
        QSignalSpy figures(&Account(), &C_KVBehaviorAccountInfo::Update_CategoryInfo);
        Account().LoadSizes();
        // Read without waiting: LoadSizes is expected to have told its figures by the time it
        // returns.
        const auto got = Figures(figures);
        for (int category = 0; category < 7; ++category) {
            EXPECT_EQ(got.value(category).first, c.wantSizes.at(category)) << category;
            EXPECT_EQ(got.value(category).second, c.wantCounts.at(category)) << category;
        }
        // Whichever form was read, the setting is expected back as seven values, with 0 for
        // categories the old text lacked.
        EXPECT_EQ(Conf("RemoteSizeHash"), c.storedSizes);
    }
}

TEST_F(BehaviorAccountInfo, ARefusedLoginKeepsTheFiguresAndOtherStartErrorsClearThem)
{
    QSignalSpy figures(&Account(), &C_KVBehaviorAccountInfo::Update_CategoryInfo);
    Counters(CMD_TOOL_CALC_FOUND, { P(int32_t(10000)), P(int32_t(0)), P(uint32_t(5)), P(uint64_t(500)) });
    // Category 0 now holds 500 bytes in 5 files; from here on the spy counts only what the two
    // errors cause.
    figures.clear();
    Counters(CMD_TOOL_START_LOGIN_ERROR, { P(uint16_t(17)) });
    EXPECT_EQ(figures.count(), 0);
    Counters(CMD_TOOL_START_LOGIN_ERROR, { P(uint16_t(83)) });
    EXPECT_EQ(figures.count(), 7);
    // Category 0 is the one that held figures, so zeros here show a real clearing and not the old
    // figures told again.
    EXPECT_EQ(Figures(figures).value(0), qMakePair(quint64(0), quint32(0)));
}

TEST_F(BehaviorAccountInfo, ChoosingABackupSetStartsTheEngineOnItForThisComputer)
{
    C_KVCommandRecorder& recorder = Record({ CMD_ACTION_BACKUP_INIT });
    QSignalSpy answers(&Account(), &C_KVBehaviorAccountInfo::Ret_SetCurrentAccount);
    s_KVBackupInfo office;
    office.name = "Office";
    // A foreign identifier, so that finding this computer's in the answer and in the command
    // proves it was replaced.
    office.computer.machineID = "another computer";
    // Nothing is stored under "UserInfo" yet, so there is no login to start the engine with.
    Account().SetCurrentAccount(office);
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers.at(0).at(0).value<e_KVAccountError>(), KVACCOUNT_NO_LOGIN);

    // reason is the number expected as the second parameter of the start command; made says that
    // the set is first added through AddAccount.
    struct Case {
        const char* what;
        bool restore;
        bool readOnly;
        uint32_t reason;
        bool made = false;
    };
    // Read-only and restore each turn 45 into 46, and adding the set first turns the restore case
    // back to 45.
    const Case cases[] = { { "a plain choice", false, false, 45 }, { "read-only", false, true, 46 },
        { "after a sign-in", true, false, 46 }, { "made after a sign-in", true, false, 45, true } };
    SetConf("UserInfo", LoginText("Office"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, WaitFor and First would be satisfied by the command of the case before.
        recorder.Clear();
        answers.clear();
        // One behaviour serves all the cases, so the flag is set each time, also to false, to undo
        // what an earlier case left.
        Account().SetRestore(c.restore);
        if (c.made)
            Account().AddAccount(office);
        Account().SetCurrentAccount(office, c.readOnly);
        ASSERT_EQ(answers.count(), 1);
        EXPECT_EQ(answers.at(0).at(0).value<e_KVAccountError>(), KVACCOUNT_OK);
        const s_KVBackupInfo chosen = answers.at(0).at(1).value<s_KVBackupInfo>();
        EXPECT_EQ(chosen.computer.machineID, GetMachineID());
        EXPECT_EQ(Conf("Backup_in_ReadOnly"), QString(c.readOnly ? "1" : "0"));
        ASSERT_TRUE(recorder.WaitFor(CMD_ACTION_BACKUP_INIT, 1));
        const auto init = recorder.First(CMD_ACTION_BACKUP_INIT);
        uint32_t reason = 0;
        EXPECT_TRUE(init->GetParam(1, &reason));
        EXPECT_EQ(reason, c.reason);
        I_KVSerialize* object = nullptr;
        ASSERT_TRUE(init->GetParam(0, &object));
        // The object read from the command is the test's to delete. The cast gives null for any
        // other type, which the next check catches.
        const std::unique_ptr<C_KVDataLoginInfo> login(dynamic_cast<C_KVDataLoginInfo*>(object));
        ASSERT_NE(login, nullptr);
        EXPECT_EQ(login->GetBackupInfo()->m_name, QString("Office"));
        EXPECT_EQ(login->GetBackupInfo()->m_workstationID, GetMachineID());
    }

    // Another set than the stored login's: its figures are not this set's.
    QSignalSpy figures(&Account(), &C_KVBehaviorAccountInfo::Update_CategoryInfo);
    s_KVBackupInfo home;
    home.name = "Home";
    Account().SetCurrentAccount(home);
    // One emission for each of the seven categories, as when a start error clears them.
    EXPECT_EQ(figures.count(), 7);
}

TEST_F(BehaviorAccountInfo, UpdatingTheSameSetOnThisComputerAnswersWithoutAsking)
{
    C_KVCommandRecorder& recorder = Record({ CMD_ASK_UPDATE_BACKUP });
    QSignalSpy computers(&Account(), &C_KVBehaviorAccountInfo::Ret_AskThisComputerInfo);
    Account().AskThisComputerInfo();
    ASSERT_EQ(computers.count(), 1);
    const s_computerInfo here = computers.at(0).at(0).value<s_computerInfo>();
    EXPECT_EQ(here.machineID, GetMachineID());
    EXPECT_EQ(here.computerName, GetComputerName());
    EXPECT_EQ(here.session, GetUserName());
    EXPECT_TRUE(here.network.isEmpty());

    QSignalSpy updates(&Account(), &C_KVBehaviorAccountInfo::Ret_UpdateAccount);
    s_KVBackupInfo set;
    set.name = "Office";
    // The set already carries this computer's identifier, so old and new are equal and there is
    // nothing to change.
    set.computer = here;
    Account().UpdateAccount(set, set);
    ASSERT_EQ(updates.count(), 1);
    EXPECT_EQ(updates.at(0).at(0).value<e_KVAccountError>(), KVACCOUNT_OK);
    EXPECT_TRUE(m_capture->Contains("UpdateAccount() : no need of udate - already Office " + here.machineID));

    // The same name with another machine identifier: that difference alone must lead to the
    // command.
    s_KVBackupInfo elsewhere = set;
    elsewhere.computer.machineID = "KV-OTHER";
    Account().UpdateAccount(elsewhere, set);
    ASSERT_TRUE(recorder.WaitFor(CMD_ASK_UPDATE_BACKUP, 1));
    const auto ask = recorder.First(CMD_ASK_UPDATE_BACKUP);
    QString oldName;
    EXPECT_TRUE(ask->GetParam(0, &oldName));
    EXPECT_EQ(oldName, QString("Office"));
    const std::unique_ptr<C_KVDataBackupInfo> taken = kvbehavior::RecordParam<C_KVDataBackupInfo>(*ask, 1);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->m_workstationID, here.machineID) << "taken over for this computer";
}

TEST_F(BehaviorAccountInfo, TheCurrentSetsFiguresAreStoredAndShown)
{
    SetConf("LoginInfo", LoginText("Office"));
    QSignalSpy shown(&Account(), &C_KVBehaviorAccountInfo::Update_BackupInfo);
    C_KVDataBackupInfo figures;
    figures.m_name = "Office";
    figures.m_used = 300;
    figures.m_quota = 1000;
    figures.m_nbFiles = 12;
    // The record is captured by reference, so each call sends the values it holds at that moment;
    // the burst below relies on this.
    const auto answer = [&] {
        C_KVCommand command(CMD_TOOL_RET_BACKUP_INFO);
        command.AddParam(uint16_t(0));
        command.AddParam(static_cast<const I_KVSerialize*>(&figures));
        Send(command);
    };
    // Shown on the window's thread.
    const auto shownOnce = [&] {
        Drain();
        // QSignalSpy::wait waits for a further emission, so it would time out if the only one had
        // already come; hence the count is looked at first.
        ASSERT_TRUE(shown.count() > 0 || shown.wait(10000));
        // Gives a surplus emission still in the queue the chance to arrive, so that the count of
        // exactly one means something.
        QCoreApplication::processEvents();
        ASSERT_EQ(shown.count(), 1);
    };
    answer();
    shownOnce();
    // A failed ASSERT inside the lambda leaves only the lambda. Without this check the test would
    // go on to read an emission that may not exist.
    ASSERT_FALSE(HasFatalFailure());
    // No free figure is set on the record that is sent: 700 is the quota of 1000 less the 300
    // used.
    EXPECT_EQ(shown.at(0).at(0).value<s_KVBackupInfo>().free, 700u);
    QString text = Conf("LoginInfo");
    C_KVDataLoginInfo stored;
    ASSERT_TRUE(stored.DeSerialize(text));
    EXPECT_EQ(stored.GetBackupInfo()->m_used, 300);
    EXPECT_EQ(stored.GetBackupInfo()->m_free, 700);
    EXPECT_EQ(stored.GetBackupInfo()->m_nbFiles, 12);

    shown.clear();
    Account().UIConnected();
    ASSERT_EQ(shown.count(), 1) << "the attach shows the stored set";
    EXPECT_EQ(shown.at(0).at(0).value<s_KVBackupInfo>().nbFiles, 12);

    // The figures come after every stored item: a burst the window has not taken yet reaches it once,
    // with the latest figures, so its queue does not grow with the number of files.
    shown.clear();
    // Fifty answers, from 301 to 350, with no Drain between them. The loop leaves m_used at 351,
    // but the last value sent is 350.
    for (figures.m_used = 301; figures.m_used <= 350; ++figures.m_used)
        answer();
    shownOnce();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(shown.at(0).at(0).value<s_KVBackupInfo>().used, 350u);
    // Merging emissions must not hold back the stored login, which has to carry the last figures
    // as well.
    text = Conf("LoginInfo");
    ASSERT_TRUE(stored.DeSerialize(text));
    EXPECT_EQ(stored.GetBackupInfo()->m_used, 350);
}

} // namespace
