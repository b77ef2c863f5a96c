// The Selection behaviour on a real switch over the real backup selection in a temporary HOME: the
// categories' modes and manual selections as stored and echoed, the default and all-files choices,
// and the size calculation with its stored totals and its one-second retry timer.
#include "behavior/C_KVPrivateBehaviorSelection.h"
#include "behavior/KVBridgeConverters.h"
#include "core/command/C_KVDataMailCanceler.h"
#include "selection/C_KVBackupSelection.h"
#include "selection/C_KVDataInfoSelection.h"
#include "tests/behavior/KVBehaviorTestKit.h"
#include "tests/selection/KVScanTestKit.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>

using namespace kvbehaviortest;

namespace {

// Runs the behaviour from both ends: the tests call it as an interface would, and send it the
// commands the engine would send. What comes back is read in three places: its signals, noted in
// m_log or caught by a spy, the calculation requests the recorder sees, and the settings and
// selection model it writes. Recording and following have to be set up before the step under test,
// and the log is cleared between steps so that a comparison covers one step alone. After a sent
// command a test drains or waits before it reads any result, while direct calls are mostly checked
// on return.
class BehaviorSelection : public SelectionBehaviorTest
{
protected:
    // The manager hands out the general behaviour type and the cast is unchecked, so it holds only
    // as long as the manager really creates the private class.
    C_KVPrivateBehaviorSelection& Selection()
    {
        return *static_cast<C_KVPrivateBehaviorSelection*>(Manager().GetBehaviorSelection());
    }
    // The record is a temporary that lives until the end of the full expression, long enough for
    // the conversion to read it through the bare pointer.
    static s_KVData Item(const QString& absolute) { return DataInfoToStruct(kvscan::Record(absolute).get()); }
    // Follows what the behaviour emits, from whichever thread, as short texts in order.
    void Follow()
    {
        C_KVPrivateBehaviorSelection* selection = &Selection();
        // A direct connection runs the lambda in the emitting thread at the moment of emission, so
        // the log keeps the order of emission. Queued delivery could put a note after the check
        // that looks for it.
        QObject::connect(
            selection, &C_KVBehaviorSelection::CalculateProgress, selection,
            [this](e_KVBackupCategory c, ulong32 nb, ulong64 size) {
                // Category, number of items, then size: 5 items of 500 in category 2 are noted as
                // "p2 5 500".
                Note(QString("p%1 %2 %3").arg(c).arg(nb).arg(size));
            },
            Qt::DirectConnection);
        QObject::connect(
            selection, &C_KVBehaviorSelection::CalculateSelectionStarted, selection, [this] { Note("started"); },
            Qt::DirectConnection);
        QObject::connect(
            selection, &C_KVBehaviorSelection::CalculateSelectionEnded, selection,
            [this](bool cancelled) { Note(cancelled ? "ended cancelled" : "ended"); }, Qt::DirectConnection);
    }
    void Note(const QString& event) { m_log.Note(event); }
    // Reading leaves the log as it is, so two checks in a row see the same events. ClearEvents is
    // what empties it, by taking the events and dropping them.
    QStringList Events() { return m_log.Events(); }
    void ClearEvents() { m_log.Take(); }
    // The behaviour reads these parameters by position: scan, category, number, size. Both the
    // running counts and the final count of a category have this shape.
    void Counted(uint32_t id, int32_t scan, int32_t category, uint32_t nb, uint64_t size)
    {
        C_KVCommand command(id);
        command.AddParam(scan);
        command.AddParam(category);
        command.AddParam(nb);
        command.AddParam(size);
        Send(command);
    }
    void Simple(uint32_t id)
    {
        C_KVCommand command(id);
        Send(command);
    }
    // Sends the end with its flag present. The end without a flag is a case of its own and is
    // built by hand where it is tested.
    void Ended(bool cancelled)
    {
        C_KVCommand command(CMD_TOOL_SELECTION_CALC_END);
        command.AddParam(cancelled);
        Send(command);
    }
    // The calculation requests seen: mode, and whether each was a cancel.
    QList<QPair<int, bool>> Requests()
    {
        // A request without a recorded number would read as mode 0, the backup side, because
        // value() falls back to zero.
        QList<QPair<int, bool>> requests;
        for (const auto& one : m_recorder->Received(CMD_ACTION_SELECTION_CALCULATE))
            requests << qMakePair(int(one.numbers.value(0)), one.command->IsCancel());
        return requests;
    }
    // Returns as soon as at least count requests were seen, so it cannot show that there were no
    // more. Tests that need the exact number drain and compare afterwards.
    bool WaitRequests(int count, int timeoutMs = 20000)
    {
        return kvtest::WaitUntil([&] { return m_recorder->Count(CMD_ACTION_SELECTION_CALCULATE) >= count; }, timeoutMs);
    }

    C_EventLog m_log;
};

TEST_F(BehaviorSelection, TheCalculationReportsEachCategoryAndKeepsItsTotals)
{
    Record({});
    Follow();
    Simple(CMD_TOOL_SELECTION_CALC_START);
    Drain();
    QStringList expected;
    // A start first puts the seven categories, 0 to 6, back to zero and only then says "started",
    // so an interface does not show old totals during the new calculation.
    for (int c = 0; c < 7; ++c)
        expected << QString("p%1 0 0").arg(c);
    expected << "started";
    EXPECT_EQ(Events(), expected);
    // One field per category, in category order, separated by bars. The start already overwrites
    // the stored totals, not just the shown ones.
    EXPECT_EQ(Conf("SelectionSizeHash"), QString("0|0|0|0|0|0|0"));
    EXPECT_EQ(Conf("SelectionNbHash"), QString("0|0|0|0|0|0|0"));

    ClearEvents();
    // Only scan 100000 counts here: the same category reported by scan 10000 leaves 5 and 500
    // standing. Categories 7 and -1 lie just outside 0 to 6. Category 3 is found with 1 and 10,
    // then ends with 2 and 20, and is stored as 2 and 20, not as the sum 3 and 30.
    Counted(CMD_TOOL_CALC_FOUND, 100000, 2, 5, 500);
    Counted(CMD_TOOL_CALC_FOUND, 10000, 2, 9, 999);
    Counted(CMD_TOOL_CALC_END, 100000, 7, 1, 1);
    Counted(CMD_TOOL_CALC_END, 100000, -1, 1, 1);
    Counted(CMD_TOOL_CALC_FOUND, 100000, 3, 1, 10);
    Counted(CMD_TOOL_CALC_END, 100000, 3, 2, 20);
    // Stops after the category, with neither number nor size, so category 1 must stay at zero and
    // emit nothing.
    C_KVCommand cut(CMD_TOOL_CALC_END);
    cut.AddParam(int32_t(100000));
    cut.AddParam(int32_t(1));
    Send(cut);
    C_KVCommand end(CMD_TOOL_SELECTION_CALC_END);
    Send(end);
    Drain();
    EXPECT_EQ(Events(), QStringList({ "p2 5 500", "p3 1 10", "p3 2 20", "ended" }))
        << "other scans, unknown categories and cut commands count nothing; totals replace, an end without its "
           "flag is not a cancel";
    EXPECT_EQ(Conf("SelectionSizeHash"), QString("0|0|500|20|0|0|0"));
    EXPECT_EQ(Conf("SelectionNbHash"), QString("0|0|5|2|0|0|0"));

    // An interface that attaches later receives the stored totals; totals of another shape are ignored.
    ClearEvents();
    // The log is read without draining, since the stored totals are emitted within this call.
    Selection().UIConnected();
    EXPECT_TRUE(Events().contains("p2 5 500"));
    EXPECT_TRUE(Events().contains("p3 2 20"));
    ClearEvents();
    // Three fields do not fit seven categories. The stored numbers still have seven, yet nothing
    // is emitted, not even for the first three categories.
    SetConf("SelectionSizeHash", "1|2|3");
    Selection().UIConnected();
    EXPECT_TRUE(Events().isEmpty());
}

TEST_F(BehaviorSelection, ABurstOfRequestsStartsOneCalculationAndRetriesOnceASecondAfterTheLast)
{
    Record({ CMD_ACTION_SELECTION_CALCULATE });
    Selection().StartCalculateSelection(KVSELECTMODE_BACKUP);
    ASSERT_TRUE(WaitRequests(1));
    EXPECT_EQ(Requests(), (QList<QPair<int, bool>> { { 0, false } })) << "the first request goes at once";

    QElapsedTimer clock;
    clock.start();
    // The calls come at about 200 and 400 ms, both inside the second, and each pushes the retry
    // back. If the retry were timed from the call at 200 ms it would come near 1200 ms, only some
    // 800 ms after the last call, and the check below would fail.
    for (int call = 1; call <= 2; ++call) {
        ASSERT_TRUE(kvtest::WaitUntil([&] { return clock.elapsed() >= 200 * call; }));
        Selection().StartCalculateSelection(KVSELECTMODE_BACKUP);
    }
    // Read after the call has returned, so the timer may have been armed slightly earlier. The
    // limit of 990 rather than 1000 ms leaves room for that.
    const qint64 last = clock.elapsed();
    ASSERT_TRUE(WaitRequests(2));
    const qint64 retried = clock.elapsed();
    EXPECT_GE(retried - last, 990) << "one second after the last request";
    Drain();
    EXPECT_EQ(Requests(), (QList<QPair<int, bool>> { { 0, false }, { 0, false } }))
        << "no calculation runs: the retry asks again rather than cancelling";
}

TEST_F(BehaviorSelection, ANewModeDuringACalculationCancelsItAndStartsTheNewOneAtItsEnd)
{
    Record({ CMD_ACTION_SELECTION_CALCULATE });
    Follow();
    Selection().StartCalculateSelection(KVSELECTMODE_BACKUP);
    ASSERT_TRUE(WaitRequests(1));
    // This notice is what makes the behaviour take a calculation as running. Without it the retry
    // would be a plain second request, as in the burst test.
    Simple(CMD_TOOL_SELECTION_CALC_START);
    Drain();
    Selection().StartCalculateSelection(KVSELECTMODE_RESTORE);
    Drain();
    EXPECT_EQ(m_recorder->Count(CMD_ACTION_SELECTION_CALCULATE), 1) << "the timer comes first";
    ASSERT_TRUE(WaitRequests(2));
    // The cancel carries the new mode, 1, and not the mode of the calculation it stops.
    const auto cancel = m_recorder->Received(CMD_ACTION_SELECTION_CALCULATE).at(1);
    EXPECT_TRUE(cancel.command->IsCancel());
    EXPECT_EQ(cancel.command->GetCodeCancel(), 0);

    // Drops the zeroed categories and "started" left by the start, so that the end can be compared
    // alone.
    ClearEvents();
    // The end of the cancelled calculation is what releases the waiting request, this time as a
    // plain one for mode 1.
    Ended(true);
    ASSERT_TRUE(WaitRequests(3));
    Drain();
    EXPECT_EQ(Events(), QStringList({ "ended cancelled" }));
    EXPECT_EQ(Requests(), (QList<QPair<int, bool>> { { 0, false }, { 1, true }, { 1, false } }));

    // Once that one ends, nothing further is owed.
    Simple(CMD_TOOL_SELECTION_CALC_START);
    Ended(false);
    Drain();
    EXPECT_EQ(m_recorder->Count(CMD_ACTION_SELECTION_CALCULATE), 3);
}

TEST_F(BehaviorSelection, WhileMailReadingIsCancelledTheRequestWaitsForTheFlagToLapse)
{
    Record({ CMD_ACTION_SELECTION_CALCULATE });
    QElapsedTimer clock;
    // Started before the flag is raised, so that the measured time covers the whole window of the
    // cancel.
    clock.start();
    // A cancel stays visible for its window even once the flag is lowered.
    C_KVDataMailCanceler::SetCancel(true);
    C_KVDataMailCanceler::SetCancel(false);
    Selection().StartCalculateSelection(KVSELECTMODE_BACKUP);
    Drain();
    EXPECT_EQ(m_recorder->Count(CMD_ACTION_SELECTION_CALCULATE), 0);
    ASSERT_TRUE(WaitRequests(1));
    // The try after one second still finds the cancel and arms the timer again, the one after two
    // seconds goes through. 1900 leaves 100 ms for timers that fire early.
    EXPECT_GE(clock.elapsed(), 1900) << "re-armed each second until the two seconds of the flag were over";
    // The flag is static and outlives the fixture, so a test that follows would be held up too if
    // it had not lapsed by now.
    EXPECT_FALSE(C_KVDataMailCanceler::IsCancel());
    Drain();
    EXPECT_EQ(m_recorder->Count(CMD_ACTION_SELECTION_CALCULATE), 1);
}

TEST_F(BehaviorSelection, ModesAndManualSelectionsAreStoredAndEchoed)
{
    // Both answers carry the mode, the category and then the answer itself, hence at(2) for the
    // value in the checks below.
    QSignalSpy modes(&Selection(), &C_KVBehaviorSelection::Ret_AskSelectionMode);
    QSignalSpy manual(&Selection(), &C_KVBehaviorSelection::Ret_AskManualSelection);
    Selection().AskSelectionMode(KVSELECTMODE_BACKUP, KVCATEGORY_MAIL);
    ASSERT_EQ(modes.count(), 1);
    EXPECT_EQ(modes.at(0).at(2).value<e_KVBackupAutoManualMode>(), 0) << "no setting reads as not selected";

    Selection().SetSelectionMode(KVSELECTMODE_BACKUP, KVCATEGORY_MAIL, KVSELECT_MANUAL);
    // The key holds the side and the category, here 0 and 3. The value is 1 for automatic and 2
    // for manual.
    EXPECT_EQ(Conf("SR0C3"), QString("2"));
    ASSERT_EQ(modes.count(), 2);
    EXPECT_EQ(modes.at(1).at(2).value<e_KVBackupAutoManualMode>(), KVSELECT_MANUAL);

    // Sent deepest first: echoed as sent, stored folder first.
    const QString tree = m_home.Sub("tree/");
    s_KVDataSelection chosen;
    chosen.included << Item(tree + "a/b/") << Item(tree + "a/");
    chosen.excluded << Item(tree + "a/b/c.txt");
    Selection().SetManualSelection(KVSELECTMODE_BACKUP, KVCATEGORY_FILES, chosen);
    ASSERT_EQ(manual.count(), 1);
    const s_KVDataSelection echoed = manual.at(0).at(2).value<s_KVDataSelection>();
    EXPECT_EQ(Names(echoed.included), QStringList({ tree + "a/b/", tree + "a/" }));
    EXPECT_EQ(Names(echoed.excluded), QStringList({ tree + "a/b/c.txt" }));
    KVSelectionPtr stored = GetBackupSelection()->GetSelectionManual(0, KVCATEGORY_FILES);
    ASSERT_NE(stored, nullptr);
    const s_KVDataSelection kept = SelectionToStruct(stored.get());
    // Checked with contains, as "a/" already covers "a/b/" and the test leaves open whether the
    // inner folder keeps an entry of its own.
    EXPECT_TRUE(Names(kept.included).contains(tree + "a/"));
    EXPECT_TRUE(Names(kept.excluded).contains(tree + "a/b/c.txt"));
    EXPECT_TRUE(QFileInfo::exists(C_KVBackupSelection::ManualFile(0, KVCATEGORY_FILES)));

    // The engine's notice of a changed selection is answered as the two questions are.
    manual.clear();
    modes.clear();
    // Written straight to the settings, so the manual mode answered below must have been read from
    // there.
    SetConf("SR0C4", "2");
    C_KVCommand updated(CMD_TOOL_SELECTION_UPDATED);
    updated.AddParam(uint16_t(0));
    updated.AddParam(uint16_t(4));
    Send(updated);
    // Names the side but no category. It must not be answered, which is why both counts below stay
    // at one.
    C_KVCommand cut(CMD_TOOL_SELECTION_UPDATED);
    cut.AddParam(uint16_t(0));
    Send(cut);
    Drain();
    ASSERT_EQ(manual.count(), 1);
    EXPECT_TRUE(Names(manual.at(0).at(2).value<s_KVDataSelection>().included).contains(tree + "a/"));
    ASSERT_EQ(modes.count(), 1);
    EXPECT_EQ(modes.at(0).at(1).value<e_KVBackupCategory>(), KVCATEGORY_FILES);
    EXPECT_EQ(modes.at(0).at(2).value<e_KVBackupAutoManualMode>(), KVSELECT_MANUAL);

    manual.clear();
    Selection().ClearManualSelection(KVSELECTMODE_BACKUP, KVCATEGORY_FILES);
    ASSERT_EQ(manual.count(), 1);
    EXPECT_TRUE(manual.at(0).at(2).value<s_KVDataSelection>().included.isEmpty());
    // The model still hands out a selection after the clearing, an empty one rather than none.
    EXPECT_TRUE(GetBackupSelection()->GetSelectionManual(0, KVCATEGORY_FILES)->GetIncludeList().isEmpty());
}

TEST_F(BehaviorSelection, AllFilesMakesMailAndOtherFilesManualAndEveryOtherCategoryAutomatic)
{
    QSignalSpy modes(&Selection(), &C_KVBehaviorSelection::Ret_AskSelectionMode);
    QSignalSpy manual(&Selection(), &C_KVBehaviorSelection::Ret_AskManualSelection);
    Selection().SetSelectionAllFiles(KVSELECTMODE_BACKUP);
    EXPECT_EQ(Conf("SR0C4"), QString("2")) << "other files by default";
    ASSERT_EQ(modes.count(), 1);
    EXPECT_EQ(modes.at(0).at(1).value<e_KVBackupCategory>(), KVCATEGORY_FILES);
    ASSERT_EQ(manual.count(), 1);
    const s_KVDataSelection all = manual.at(0).at(2).value<s_KVDataSelection>();
    EXPECT_FALSE(all.included.isEmpty()) << "the category's roots";
    // Compares sizes only: what was echoed and what was stored must hold the same number of roots.
    EXPECT_EQ(SelectionToStruct(GetBackupSelection()->GetSelectionManual(0, KVCATEGORY_FILES).get()).included.size(),
        all.included.size());

    modes.clear();
    manual.clear();
    Selection().SetSelectionAllFiles(KVSELECTMODE_BACKUP, KVCATEGORY_MUSIC);
    // For an automatic category only the mode is written and echoed. No manual selection is
    // announced, so that spy stays empty.
    EXPECT_EQ(Conf("SR0C2"), QString("1"));
    ASSERT_EQ(modes.count(), 1);
    EXPECT_EQ(modes.at(0).at(2).value<e_KVBackupAutoManualMode>(), KVSELECT_AUTOMATIC);
    EXPECT_EQ(manual.count(), 0);

    // Back to the stored selections: every category of both sides is told, backup side first.
    manual.clear();
    Selection().SetAllToDefault();
    // Two sides of seven categories make 14 answers. Answer 9, for example, has to be side 1 (9 /
    // 7) and category 2 (9 % 7).
    ASSERT_EQ(manual.count(), 14);
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(manual.at(i).at(0).value<e_KVBackupSelectMode>(), i / 7);
        EXPECT_EQ(manual.at(i).at(1).value<e_KVBackupCategory>(), i % 7);
    }

    QSignalSpy defaults(&Selection(), &C_KVBehaviorSelection::Ret_AskManualDefaultSelection);
    Selection().AskManualDefaultSelection(KVSELECTMODE_BACKUP, KVCATEGORY_FILES);
    ASSERT_EQ(defaults.count(), 1);
    EXPECT_EQ(defaults.at(0).at(1).value<e_KVBackupCategory>(), KVCATEGORY_FILES);
    // Still the value the first all-files call wrote: neither going back to the defaults nor
    // asking for one category's default changes it.
    EXPECT_EQ(Conf("SR0C4"), QString("2")) << "nothing is stored";
}

} // namespace
