// The engine's pause in the real window over a real engine: the Backup tab's pause button pauses
// the engine, whose report reaches the tabs, the footer and the tray balloon; the Restore tab then
// asks before it starts; the resume comes back the same way. A window minimised from its header
// comes back when the engine asks for it.
#include "core/C_KVAppCenter.h"
#include "core/command/C_KVCommand.h"
#include "core/command/I_KVCancel.h"
#include "core/command/I_KVCancelManager.h"
#include "core/command/I_KVCommandSwitch.h"
#include "foundation/KVCommandID.h"
#include "gui/backup/C_KVBackupCategoryConf.h"
#include "gui/backup/C_KVBackupRestorePanel.h"
#include "gui/backup/C_KVBackupRestorePanelBehavior.h"
#include "gui/backup/C_KVBackupSavePanel.h"
#include "gui/shell/C_KVActivityLabel.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/shell/C_KVBackupMainPanel.h"
#include "gui/shell/C_KVPauseButton.h"
#include "tests/gui/backup/KVTabEngineKit.h"
#include "tests/gui/shell/KVShellHands.h"
#include "tests/gui/widgets/KVWidgetShots.h"
#include "tests/support/KVWaitUntil.h"

#include <QApplication>
#include <QMenu>
#include <QtTest/QTest>

#include <atomic>

using namespace kvshell;

namespace {

// An engine object under a transaction: the cancel manager tells it whether the engine is paused.
class C_PauseProbe : public I_KVCancel
{
public:
    void Cancel(uint64_t) override { }
    void Resume(uint64_t) override { paused = false; }
    void Pause(uint64_t) override { paused = true; }
    std::atomic<bool> paused { false };
};

QStringList VisibleEntries(QMenu* menu)
{
    QStringList entries;
    for (QAction* action : menu->actions())
        if (action->isVisible())
            entries << action->text();
    return entries;
}

class EnginePause : public kvtabs::TabEngineTest
{
protected:
    // The engine initialised and the window over it, shown on the Backup tab.
    void Open()
    {
        ASSERT_TRUE(Init({ CMD_TOOL_PAUSE_ALL, CMD_TOOL_RESUME_ALL }));
        ASSERT_NE(GetKVBehaviorManager(), nullptr);
        BuildWindow();
        ASSERT_FALSE(HasFatalFailure());
        m_gui->m_started = true;
        m_gui->show();
        m_gui->Run();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_gui));
        m_save = m_gui->findChild<C_KVBackupSavePanel*>();
        m_restore = m_gui->findChild<C_KVBackupRestorePanel*>();
        ASSERT_NE(m_save, nullptr);
        ASSERT_NE(m_restore, nullptr);
        ASSERT_NE(m_save->PauseButton(), nullptr);
        ASSERT_NE(GetCancelManager(), nullptr);
    }
    C_KVBackupMainPanel* Main() const { return m_gui->GetMainPanel(); }
    // A click on the Backup tab's pause button and on the entry of its menu; the entries it offered.
    QStringList Choose(const QString& entry)
    {
        C_KVMenuHand hand(entry);
        QTest::mouseClick(m_save->PauseButton(), Qt::LeftButton);
        EXPECT_TRUE(kvtest::WaitUntil([&] { return hand.Clicked(); })) << entry.toStdString();
        return hand.Entries();
    }
    // Whether an engine object that starts a transaction now is held paused.
    bool EngineHolds()
    {
        C_PauseProbe probe;
        GetCancelManager()->StartTransaction(777, &probe);
        GetCancelManager()->EndTransaction(777, &probe);
        return probe.paused;
    }

    C_KVBackupSavePanel* m_save = nullptr;
    C_KVBackupRestorePanel* m_restore = nullptr;
};

} // namespace

TEST_F(EnginePause, APauseChosenInTheTabReachesTheEngineAndTheWholeWindowAndTheResumeComesBack)
{
    Open();
    ASSERT_FALSE(HasFatalFailure());
    Main()->SetFooterLabelText("Backing up");
    EXPECT_EQ(Choose("1 hour Pause"), QStringList({ "1 hour Pause", "Pause 3 hours", "24 Hours pause" }));

    // The engine's report, not the button, turns the window to the pause.
    ASSERT_TRUE(m_recorder->WaitFor(CMD_TOOL_PAUSE_ALL, 1));
    ASSERT_TRUE(kvtest::WaitUntil([this] { return m_gui->m_backupPaused; }));
    EXPECT_TRUE(EngineHolds());
    EXPECT_EQ(m_save->PauseButton()->text(), QString("Resume"));
    EXPECT_EQ(m_restore->PauseButton()->text(), QString("Resume"));
    EXPECT_EQ(Main()->PauseButton()->text(), QString("Resume"));
    EXPECT_EQ(VisibleEntries(Main()->PauseButton()->Menu()),
        QStringList({ "Resume", "Resume in 10 mins", "Resume in 1 Hour" }));
    EXPECT_TRUE(Main()->FooterText().startsWith("Paused")) << Main()->FooterText().toStdString();
    EXPECT_EQ(m_save->ActivityLabel()->text(), QString("Paused"));
    EXPECT_EQ(m_save->ActivityAnimState(), 1);
    EXPECT_TRUE(Main()->Balloons().contains("KVBackup: Pause"));
    EXPECT_TRUE(kvtest::SaveShot(*m_gui, "engine_pause_backup_tab"));

    // The Restore tab asks before it starts while the engine is paused; No keeps the pause.
    auto* controller = dynamic_cast<C_KVBackupRestorePanelBehavior*>(
        m_gui->GetBehaviorManager()->GetBehaviorByType(KVGUITYPE_RESTORE));
    ASSERT_NE(controller, nullptr);
    C_KVBackupCategoryConf* files = controller->m_categoryConf.value(KVCATEGORY_FILES);
    ASSERT_NE(files, nullptr);
    files->SetAutoManualMode(KVSELECT_AUTOMATIC);
    files->Save();
    ASSERT_TRUE(Main()->TabButton(KVGUISTATE_RESTORE)->isVisible());
    QTest::mouseClick(Main()->TabButton(KVGUISTATE_RESTORE), Qt::LeftButton);
    ASSERT_TRUE(kvtest::WaitUntil([this] { return m_restore->isVisible(); }));
    m_restore->EnableRestoreButton();
    ASSERT_TRUE(m_restore->RestoreButton()->isEnabled());
    EXPECT_TRUE(kvtest::SaveShot(*m_gui, "engine_pause_restore_tab"));
    C_KVBoxAnswer no([&](QDialog* dialog) {
        EXPECT_TRUE(kvtest::SaveShot(*dialog, "engine_pause_restore_question"));
        Press(1)(dialog);
    });
    QTest::mouseClick(m_restore->RestoreButton(), Qt::LeftButton);
    ASSERT_TRUE(no.Answered());
    EXPECT_EQ(
        no.Texts(), QStringList({ "KVBackup is currently paused.\nDo you want to start recovering your files ?" }));
    EXPECT_EQ(m_recorder->Count(CMD_TOOL_RESUME_ALL), 0) << "No leaves the engine paused";
    EXPECT_TRUE(m_gui->m_backupPaused);
    EXPECT_TRUE(EngineHolds());

    // Back on the Backup tab, its pause button now offers the resume, which comes back through the
    // engine as well.
    QTest::mouseClick(Main()->TabButton(KVGUISTATE_BACKUP), Qt::LeftButton);
    ASSERT_TRUE(kvtest::WaitUntil([this] { return m_save->isVisible(); }));
    EXPECT_EQ(Choose("Resume"), QStringList({ "Resume", "Resume in 10 mins", "Resume in 1 Hour" }));
    ASSERT_TRUE(kvtest::WaitUntil([this] { return !m_gui->m_backupPaused; }));
    EXPECT_FALSE(EngineHolds());
    EXPECT_EQ(m_save->PauseButton()->text(), QString("Pause"));
    EXPECT_EQ(m_restore->PauseButton()->text(), QString("Pause"));
    EXPECT_EQ(Main()->FooterText(), QString("Backing up"));
    EXPECT_EQ(m_save->ActivityLabel()->text(), QString("Backing up"));
    EXPECT_EQ(Main()->Balloons().last(), QString("KVBackup: Resume"));
}

TEST_F(EnginePause, AWindowMinimisedFromItsHeaderComesBackWhenTheEngineAsksForIt)
{
    Open();
    ASSERT_FALSE(HasFatalFailure());
    QTest::mouseClick(Main()->MinimizeButton(), Qt::LeftButton);
    ASSERT_TRUE(m_gui->isMinimized());
    EXPECT_EQ(m_centre->GetConf("hided"), QString("1"));

    C_KVCommand show(CMD_TOOL_GUI_NOTIFY);
    show.AddParam(int16_t(3));
    ASSERT_TRUE(GetAppCenter()->GetCmdSwitch()->SendCommand(&show));
    ASSERT_TRUE(kvtest::WaitUntil([this] { return !m_gui->isMinimized(); }));
    EXPECT_TRUE(m_gui->isVisible());
    EXPECT_EQ(m_centre->GetConf("hided"), QString("0"));
}
