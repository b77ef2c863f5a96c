// The online cleanup dialog and its controller over the real Cleanup behaviour of an initialised
// engine: the request comes first, the figures follow the purge's counts, the go-ahead (also an early
// one) and the cancel reach the engine, and the dialog ends with the purge; the switches and the
// account's kind decide which lines show.
#include "foundation/KVStringUtils.h"
#include "gui/backup/C_KVBackupCleanupBehavior.h"
#include "gui/backup/C_KVBackupCleanupDlg.h"
#include "gui/backup/C_KVBackupSaveRestoPanelBehavior.h"
#include "gui/widgets/C_KVAnimatedLabel.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"
#include "tests/gui/backup/KVTilesTestKit.h"

#include <QProgressBar>
#include <QSignalSpy>

using namespace kvtiles;

namespace {

// 5,242,880 bytes, the free space from which the expected figures are worked out.
constexpr quint64 kFree = 5 * 1024 * 1024;

// Plays the engine's part by hand: the tests send the purge's events themselves and check both the
// dialog's widgets and the commands that reach the engine. Events are handled later, so each is
// followed by a wait before its effect is checked.
class Cleanup : public CleanupGuiTest
{
protected:
    void SetUp() override
    {
        CleanupGuiTest::SetUp();
        // A fatal failure in the base's set-up only leaves that function, so it has to be looked
        // for here before the engine is used.
        if (HasFatalFailure())
            return;
        // Made anew for each test, so its counts start at zero, but they add up over the cases
        // inside one test.
        m_recorder = std::make_unique<C_KVCommandRecorder>(Switch(),
            QList<uint32_t> { CMD_TOOL_PAUSE_ALL, CMD_ACTION_PURGE_CLEANUP, CMD_TOOL_PURGE_CONFIRMED,
                CMD_TOOL_CANCEL_PURGE, CMD_TOOL_RESUME_ALL });
        SetAccount(true);
    }
    // Used and free add up to the quota: 1,024 + 5,242,880 = 5,243,904. Only the limited flag
    // varies between tests.
    void SetAccount(bool limited)
    {
        s_KVBackupInfo info;
        info.used = 1024;
        info.free = kFree;
        info.quota = kFree + 1024;
        info.limited = limited;
        MainController()->SetAccountInfo(info);
    }
    std::unique_ptr<C_KVBackupCleanupDlg> Open()
    {
        auto* save = dynamic_cast<C_KVBackupSaveRestoPanelBehavior*>(Manager()->GetBehaviorByType(KVGUITYPE_SAVE));
        auto dialog = std::make_unique<C_KVBackupCleanupDlg>(nullptr, m_gui, save);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }
    // Tells whether the dialog hid the line itself, whatever the state of the window around it.
    bool Visible(QWidget* widget) const { return !widget->isHidden(); }
};

TEST_F(Cleanup, TheDialogAsksFirstShowsThePurgesFiguresAndEndsWithIt)
{
    auto dialog = Open();
    // The engine is asked before the user sees anything: paused, then the purge in confirmation mode.
    ASSERT_TRUE(m_recorder->WaitFor(CMD_ACTION_PURGE_CLEANUP, 1));
    // Checks the order, not just the presence: the pause has to come before the purge.
    EXPECT_EQ(m_recorder->Sequence({ CMD_TOOL_PAUSE_ALL, CMD_ACTION_PURGE_CLEANUP }),
        std::vector<uint32_t>({ CMD_TOOL_PAUSE_ALL, CMD_ACTION_PURGE_CLEANUP }));
    EXPECT_EQ(dialog->size(), QSize(550, 320));
    EXPECT_EQ(dialog->windowTitle(), QString("Remove"));
    EXPECT_FALSE(dialog->testAttribute(Qt::WA_QuitOnClose));
    EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dialog->SelectedValue()->text(), QString("Monitoring files"));
    EXPECT_EQ(dialog->FreeValue()->text(), QString("Monitoring files"));
    EXPECT_EQ(dialog->PendingValue()->text(), SizeToString(0, 3) + ", 0 files");
    EXPECT_TRUE(dialog->Spinner()->IsAnimating());
    // Enabled although nothing is computed yet, which is what allows an early go-ahead.
    EXPECT_TRUE(dialog->RemoveButton()->isEnabled());
    // 100 is the range before the number of files is known; it becomes 4 further down.
    EXPECT_EQ(dialog->Progress()->maximum(), 100);
    // The spinner's first picture comes after it has started, so the screenshot waits for it.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !dialog->Spinner()->pixmap(Qt::ReturnByValue).isNull(); }));
    kvtest::SaveShot(*dialog, "cleanup_1_computing");

    PurgeStarted();
    // The arguments are category, files, bytes. A later count for a category replaces the earlier
    // one: 3,000 + 500 gives 3,500 bytes, where adding all three calls up would give 4,500 bytes
    // and 6 files.
    Counted(1, 2, 1000);
    Counted(1, 3, 3000);
    Counted(0, 1, 500);
    Ready();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return dialog->IsValidated(); }));
    // Each category's last count: 3 pictures and 1 document.
    EXPECT_EQ(dialog->SelectedValue()->text(), SizeToString(3500, 3) + ", 4 files");
    // Shows the space there will be after the purge: 5,242,880 + 3,500 = 5,246,380 bytes.
    EXPECT_EQ(dialog->FreeValue()->text(), SizeToString(kFree + 3500, 3));
    EXPECT_TRUE(Visible(dialog->FreeValue()));
    EXPECT_EQ(dialog->Progress()->maximum(), 4);
    EXPECT_EQ(dialog->Behavior()->TotalCount(), 4u);
    EXPECT_FALSE(Visible(dialog->Spinner()));
    EXPECT_EQ(m_recorder->Count(CMD_TOOL_PURGE_CONFIRMED), 0) << "nothing is deleted without the go-ahead";
    kvtest::SaveShot(*dialog, "cleanup_2_waiting");

    QTest::mouseClick(dialog->RemoveButton(), Qt::LeftButton);
    ASSERT_TRUE(m_recorder->WaitFor(CMD_TOOL_PURGE_CONFIRMED, 1));
    // Blocks a second go-ahead, while Cancel stays usable during the deletion.
    EXPECT_FALSE(dialog->RemoveButton()->isEnabled());
    EXPECT_TRUE(dialog->CancelButton()->isEnabled());

    // Here the bytes come before the number of files, the other way round from Counted. Three
    // calls of one file each bring the bar to 3 of 4.
    Deleted(1, 1000, 1);
    Deleted(0, 500, 1);
    Deleted(1, 1000, 1);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return dialog->Progress()->value() == 3; }));
    kvtest::SaveShot(*dialog, "cleanup_3_deleting");

    QSignalSpy finished(dialog.get(), &QDialog::finished);
    // Sent with the bar at 3 of 4: the dialog closes on the end of the purge, not on a full bar.
    PurgeEnded();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_TRUE(m_recorder->WaitFor(CMD_TOOL_RESUME_ALL, 1)) << "backups resume";
    // Closing by itself must not be taken for a cancel.
    EXPECT_EQ(m_recorder->Count(CMD_TOOL_CANCEL_PURGE), 0);
}

TEST_F(Cleanup, EscapeOrCancelAtAnyPhaseCancelsThePurgeAndEndsWithZero)
{
    struct Case {
        const char* name;
        bool validated;
        bool escape;
    };
    const Case cases[] = {
        { "escape while computing", false, true },
        { "cancel button while computing", false, false },
        { "escape while waiting for the go-ahead", true, true },
    };
    // Number of purges cancelled so far. The recorder keeps counting across the cases, so the
    // third one waits for 3 cancels and 3 resumes.
    int cancels = 0;
    for (const Case& one : cases) {
        auto dialog = Open();
        if (one.validated) {
            PurgeStarted();
            Ready();
            ASSERT_TRUE(kvtest::WaitUntil([&] { return dialog->IsValidated(); })) << one.name;
        }
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        if (one.escape)
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
        else
            QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
        // No wait is needed: the key or the click closes the dialog before it returns.
        ASSERT_EQ(finished.count(), 1) << one.name;
        EXPECT_EQ(finished.at(0).at(0).toInt(), 0) << one.name;
        ASSERT_TRUE(m_recorder->WaitFor(CMD_TOOL_CANCEL_PURGE, ++cancels)) << one.name;
        EXPECT_EQ(m_recorder->Count(CMD_TOOL_PURGE_CONFIRMED), 0) << one.name;
        // The engine's end of the cancelled purge resumes the backups; the closed dialog takes no notice.
        PurgeEnded();
        // Waiting here also makes sure that this purge is over before the next case opens a new
        // dialog.
        ASSERT_TRUE(m_recorder->WaitFor(CMD_TOOL_RESUME_ALL, cancels)) << one.name;
    }
}

TEST_F(Cleanup, NothingToCleanUpKeepsTheBarsRangeAndShowsZero)
{
    auto dialog = Open();
    PurgeStarted();
    Ready();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return dialog->IsValidated(); }));
    // A maximum of 0 would turn a QProgressBar into its endless busy display, so the range must
    // stay at 100 when there are no files.
    EXPECT_EQ(dialog->Progress()->maximum(), 100);
    EXPECT_EQ(dialog->SelectedValue()->text(), SizeToString(0, 3) + ", 0 files");
    EXPECT_EQ(dialog->FreeValue()->text(), SizeToString(kFree, 3));
    kvtest::SaveShot(*dialog, "cleanup_4_nothing");
}

TEST_F(Cleanup, AnEarlyGoAheadIsSentWhenTheComputationEnds)
{
    auto dialog = Open();
    PurgeStarted();
    Counted(2, 1, 100);
    // The purge has begun (its start clears any earlier go-ahead) when its first count arrives.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return dialog->Behavior()->ComputedCount() == 1; }));
    // Clicked before Ready, so the go-ahead has to be remembered: the button is disabled at once,
    // but the confirmation is not sent yet.
    QTest::mouseClick(dialog->RemoveButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->RemoveButton()->isEnabled());
    ASSERT_TRUE(m_recorder->WaitFor(CMD_ACTION_PURGE_CLEANUP, 1));
    EXPECT_EQ(m_recorder->Count(CMD_TOOL_PURGE_CONFIRMED), 0);
    Ready();
    ASSERT_TRUE(m_recorder->WaitFor(CMD_TOOL_PURGE_CONFIRMED, 1)) << "confirmed without a second click";
    ASSERT_TRUE(kvtest::WaitUntil([&] { return dialog->IsValidated(); }));
    // The single file counted above, of 100 bytes, moves the bar to 1.
    Deleted(2, 100, 1);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return dialog->Progress()->value() == 1; }));
}

TEST_F(Cleanup, SwitchesAndTheAccountsKindDecideWhichLinesShow)
{
    // One row is a set of switches and an account kind, with the lines they should leave visible.
    struct Case {
        const char* name;
        QMap<QString, bool> switches;
        bool limited;
        bool freeShown;
        bool pendingShown;
        bool removeWhileComputing;
        const char* waitingText;
    };
    // The free space line is missing for two separate reasons: the account has no limit, or a
    // switch masks it.
    const QList<Case> cases = {
        { "shipped", {}, true, true, true, true, "Monitoring files" },
        { "unlimited account", {}, false, false, true, true, "Monitoring files" },
        { "masked limits", { { "MASK_LIMITED_INFOS", true } }, true, false, true, true, "Monitoring files" },
        { "masked queue", { { "MASK_BACKUP_REMAINING_LABEL", true } }, true, true, false, true, "Monitoring files" },
        { "no remove while scanning", { { "DISABLE_REMOVE_FROM_BACKUP_BUTTON_WHILE_SCANNING", true } }, true, true,
            true, false, "Monitoring files" },
        { "other wording", { { "VERSION_PALVEX", true } }, true, true, true, true, "Checking files" },
    };
    for (const Case& one : cases) {
        UseSwitches(one.switches);
        SetAccount(one.limited);
        auto dialog = Open();
        EXPECT_EQ(dialog->SelectedValue()->text(), QString(one.waitingText)) << one.name;
        EXPECT_EQ(Visible(dialog->FreeValue()), one.freeShown) << one.name;
        EXPECT_EQ(Visible(dialog->FreeCaption()), one.freeShown) << one.name;
        EXPECT_EQ(Visible(dialog->PendingValue()), one.pendingShown) << one.name;
        EXPECT_EQ(Visible(dialog->PendingCaption()), one.pendingShown) << one.name;
        EXPECT_EQ(dialog->RemoveButton()->isEnabled(), one.removeWhileComputing) << one.name;
        PurgeStarted();
        Ready();
        ASSERT_TRUE(kvtest::WaitUntil([&] { return dialog->IsValidated(); })) << one.name;
        // Even the row that disables the button during the computation must enable it once the
        // figures are in.
        EXPECT_TRUE(dialog->RemoveButton()->isEnabled()) << one.name;
        // Checked a second time because the arriving figures must not bring a hidden line back.
        EXPECT_EQ(Visible(dialog->FreeValue()), one.freeShown) << one.name;
        if (!one.limited)
            kvtest::SaveShot(*dialog, "cleanup_5_unlimited");
        QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
        // Ends the cancelled purge, so the next row does not start on top of it.
        PurgeEnded();
    }
}

} // namespace
