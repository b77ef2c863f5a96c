// The account options dialog in the real window over the real engine: OK hands the selection choice to
// the Backup tab's controller, Escape hands nothing over, and the bandwidth applies as it is chosen.
#include "gui/install/C_KVBackupOptionsDlg.h"
#include "gui/install/C_KVConfPanelCPUBandwidth.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/shell/C_KVBackupPanelBehavior.h"
#include "gui/shell/I_KVShellPanel.h"
#include "gui/shell/KVShellPanels.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVComboBox.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVPanel.h"
#include "tests/gui/install/KVSettingsTestKit.h"

#include <QRadioButton>

using namespace kvsettingstest;

// Runs the dialog modally in a real window whose Backup tab is replaced by an empty panel and a
// controller that only records. The fixture registers a maker for that pair before it builds the
// window. Run then opens the dialog and lets a step click in it from inside exec. Afterwards the
// tests read the recorded modes and the engine's live settings to see what the dialog handed over
// and when.
class C_RecordingTab : public C_KVPanel, public I_KVShellPanel
{
public:
    bool Init(C_KVBackupGUI*) override { return true; }
};

// The Backup tab's controller as far as the dialog reaches it.
class C_RecordingSaveBehavior : public QObject, public C_KVBackupPanelBehavior
{
    Q_OBJECT
public:
    // The list is borrowed from the fixture, so the record can still be read after the controller
    // is gone.
    explicit C_RecordingSaveBehavior(QList<bool>* modes)
        : C_KVBackupPanelBehavior(KVGUITYPE_SAVE)
        , m_modes(modes)
    {
    }
    void SetState(E_KVBackupGUIState) override { }
    bool Init() override { return true; }

public slots:
    // Appends instead of overwriting, so a test sees how many calls came and in which order.
    void SetGlobalAutomaticMode(bool automatic) { *m_modes << automatic; }

private:
    QList<bool>* m_modes;
};

namespace {

class AccountOptions : public SettingsRun
{
protected:
    void SetUp() override
    {
        SettingsRun::SetUp();
        // An ASSERT that fails in the base class only leaves the base's SetUp; without this check
        // the code would go on with a GUI centre that may be null.
        if (HasFatalFailure())
            return;
        GetGUICenter()->SetDefinedOption(KVGUIOPTION_BANDWIDTH);
        // The maker is registered outside the fixture and captures this, so TearDown has to take
        // it back before the fixture dies.
        kvshell::SetPanelMaker(KVGUITYPE_SAVE, [this](C_KVBackupBehaviorManager*) {
            s_KVShellPanelPair pair;
            pair.panel = new C_RecordingTab;
            pair.behavior = new C_RecordingSaveBehavior(&m_modes);
            return pair;
        });
        m_gui = new C_KVBackupGUI(qApp);
        ASSERT_TRUE(m_gui->Init());
    }
    void TearDown() override
    {
        // Null when SetUp stopped early or when a test has already deleted the window itself.
        if (m_gui) {
            m_gui->Shut();
            delete m_gui;
        }
        kvshell::SetPanelMaker(KVGUITYPE_SAVE, nullptr);
        // Comes last, as the base class shuts the engine down and deletes the GUI centre, which
        // the window should not outlive.
        SettingsRun::TearDown();
    }
    // Runs the dialog as the wizards do: no parent, exec once.
    int Run(std::function<void(C_KVBackupOptionsDlg&)> step, const char* shot = nullptr)
    {
        C_KVBackupOptionsDlg dialog(nullptr, m_gui);
        // Arranged before exec, which blocks until the dialog closes. The step therefore has to
        // close the dialog itself, or Run does not return.
        kvtest::WhenShown(dialog, [&] {
            if (shot) {
                EXPECT_TRUE(kvtest::SaveShot(dialog, shot));
            }
            step(dialog);
        });
        return dialog.exec();
    }

    C_KVBackupGUI* m_gui = nullptr;
    QList<bool> m_modes;
};

TEST_F(AccountOptions, OkAppliesTheChosenSelectionMode)
{
    const int automatic = Run(
        [](C_KVBackupOptionsDlg& dialog) {
            EXPECT_EQ(dialog.size(), QSize(500, 380));
            EXPECT_EQ(dialog.windowTitle(), QString("Account options"));
            EXPECT_TRUE(dialog.AutomaticChoice()->isChecked());
            EXPECT_EQ(dialog.SelectionCaption()->text(), QString("File selection:"));
            EXPECT_EQ(dialog.SelectionCaption()->geometry(), QRect(20, 100, 480, 20));
            EXPECT_EQ(dialog.Bandwidth()->geometry(), QRect(20, 220, 460, 60));
            QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        },
        "settings_account_options");
    EXPECT_EQ(automatic, 0);
    // The automatic choice was already checked, so OK hands over the current choice even when the
    // user changed nothing.
    EXPECT_EQ(m_modes, QList<bool> { true });
    const int manual = Run([](C_KVBackupOptionsDlg& dialog) {
        // Clicks 6 pixels from the left and 10 from the top of the button, not at its centre,
        // which is QTest's default.
        QTest::mouseClick(dialog.ManualChoice(), Qt::LeftButton, {}, QPoint(6, 10));
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    });
    EXPECT_EQ(manual, 0);
    // The list runs on over both dialogs: true from the first, false from the second. The outer
    // brackets keep the comma from splitting the macro's arguments.
    EXPECT_EQ(m_modes, (QList<bool> { true, false }));
}

TEST_F(AccountOptions, EscapeKeepsTheBandwidthAndAppliesNoSelectionMode)
{
    const int result = Run([](C_KVBackupOptionsDlg& dialog) {
        QTest::mouseClick(dialog.ManualChoice(), Qt::LeftButton, {}, QPoint(6, 10));
        dialog.Bandwidth()->LimitList()->setCurrentIndex(3);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    // The result is 0 after OK as well as after Escape, so only the recorded modes tell the two
    // apart.
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(m_modes.isEmpty());
    // Read after Escape: the value chosen at index 3 was stored at once and is not taken back.
    EXPECT_EQ(Live("bandwith"), QString("30"));
}

TEST_F(AccountOptions, WithoutABackupTabTheDialogStillCloses)
{
    // The window goes first and the pointer is cleared, so that TearDown does not delete it again;
    // the dialog then has neither a parent nor a window.
    m_gui->Shut();
    delete m_gui;
    m_gui = nullptr;
    kvshell::SetPanelMaker(KVGUITYPE_SAVE, nullptr);
    C_KVBackupOptionsDlg dialog(nullptr, nullptr);
    kvtest::WhenShown(dialog, [&] { QTest::mouseClick(dialog.OkButton(), Qt::LeftButton); });
    EXPECT_EQ(dialog.exec(), 0);
    EXPECT_TRUE(m_modes.isEmpty());
}

} // namespace

#include "tst_accountoptions.moc"
