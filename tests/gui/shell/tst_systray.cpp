// The tray icon over the shipped skin and real widgets: its states and tool tips as the engine's
// signals and the connection status arrive, its frame lists and period, the upload-speed submenu
// opened and chosen from as a user does, the balloon, the click that brings the window up, and Quit.
// There is no tray under the offscreen platform: the tests read the icon, the tool tip and the menu.
#include "gui/shell/C_KVBackupSystray.h"
#include "tests/gui/shell/KVShellTestKit.h"
#include "tests/gui/shell/KVShellTrayKit.h"

#include <QEventLoop>
#include <QSignalSpy>

using namespace kvshell;

namespace {

// Stands where the engine's behaviours stand: the signals the tray listens to, and the Conf request
// that answers the way the configuration behaviour does.
class C_KVEngineSignals : public QObject
{
    Q_OBJECT
public:
    // Upload and download limit of each request, in the order they came.
    QList<QPair<int, int>> bandwidthRequests;

signals:
    void BackupStarted();
    void StartUpload(quint64 id);
    void BackupEnded();
    void BackupPaused();
    void BackupResumed();
    void RestorationStarted();
    void RestorationEnded(bool cancelled);
    void RestorationPaused();
    void RestorationResumed();
    void GUINotify(e_KVGUINotify code);
    void ConfUpdate_Bandwith(int upload, int download);

public slots:
    // Answers within the call. The tray takes its new limit from this answer, so without the emit
    // a choice would leave the old entry marked.
    void SetConf_Bandwith(int upload, int download)
    {
        bandwidthRequests << qMakePair(upload, download);
        emit ConfUpdate_Bandwith(upload, download);
    }
};

// Tests with m_tray open the window first and then call MakeTray(). That tray is separate from the
// one the window's main panel has, so it is activated and given its window by hand where a test
// needs it.
class Systray : public ShellWindowTest
{
protected:
    void MakeTray(bool bandwidth = true)
    {
        // Set before the tray is made: without this option it has no bandwidth submenu and
        // BandwidthMenu() is null.
        if (bandwidth)
            m_centre->SetDefinedOption(KVGUIOPTION_BANDWIDTH);
        m_tray = std::make_unique<C_KVBackupSystray>();
        // One object plays the four behaviours, so a test can emit any engine signal from the same
        // place.
        m_tray->ConnectBehaviors(&m_engine, &m_engine, &m_engine, &m_engine);
    }
    // Icon() and Image() both go through a QIcon at 22 x 22, so that equal pictures come out with
    // equal pixels.
    QImage Icon() const { return m_tray->icon().pixmap(22, 22).toImage(); }
    QImage Image(const char* id) const { return QIcon(m_centre->GetPixmapByID(id)).pixmap(22, 22).toImage(); }
    // Opens the context menu as the system does on a right click, enters the bandwidth submenu and
    // chooses the entry; returns the marked entries the submenu showed.
    QStringList ChooseBandwidth(const QString& entry, const QString& shot = QString())
    {
        QStringList marked;
        // Two hands for two menus: this one picks the submenu's title in the context menu, the
        // next picks the entry once the submenu is open. Both must be waiting before the popup.
        C_KVMenuHand open(m_tray->BandwidthMenu()->title());
        // The marks are read as the submenu opens, before the entry is chosen, so they show the
        // limit from before this choice.
        C_KVMenuHand choose(entry, [&](QMenu* menu) {
            for (QAction* action : menu->actions())
                if (action->isChecked())
                    marked << action->text();
            if (!shot.isEmpty()) {
                EXPECT_TRUE(kvtest::SaveShot(*menu, shot));
            }
        });
        // popup() returns at once, so the choices are made while the waits below run the event
        // loop.
        m_tray->ContextMenu()->popup(QPoint(100, 100));
        EXPECT_TRUE(kvtest::WaitUntil([&] { return choose.Clicked(); })) << entry.toStdString();
        // A menu still open would get in the way of the next popup.
        EXPECT_TRUE(kvtest::WaitUntil([] { return !QApplication::activePopupWidget(); }));
        return marked;
    }

    C_KVInstalledTranslator m_translator;
    // Declared before the tray, so the sender of the signals outlives their receiver.
    C_KVEngineSignals m_engine;
    std::unique_ptr<C_KVBackupSystray> m_tray;
};

TEST_F(Systray, WithoutItsOwnImagesEachStateShowsOneFixedImageAtAHundredMilliseconds)
{
    OpenWindow();
    MakeTray();
    // One frame list for each state from 0 to 5, each with a single image here.
    ASSERT_EQ(m_tray->Animations().size(), 6);
    for (const QList<QPixmap>& frames : m_tray->Animations())
        EXPECT_EQ(frames.size(), 1);
    EXPECT_EQ(m_tray->TimeInterval(), 100);
    EXPECT_TRUE(m_tray->IsAnimating());
    EXPECT_EQ(m_tray->AnimationState(), 0);
    EXPECT_FALSE(Image("IDRSC_img_taskbar").isNull());
    EXPECT_EQ(Icon(), Image("IDRSC_img_taskbar")) << "state 0 at once";
    // If the two images were the same, the comparisons in the loop below would prove nothing.
    EXPECT_NE(Image("IDRSC_img_taskbar"), Image("IDRSC_img_taskbar_nonet"));
    EXPECT_EQ(m_tray->toolTip(), m_centre->GetApplicationName());
    EXPECT_TRUE(m_tray->BandwidthMenu() != nullptr);
    EXPECT_EQ(m_centre->GetConf("hided"), "0") << "an empty value is written";
    EXPECT_EQ(m_tray->HideShowAction()->text(), "Hide");
    EXPECT_FALSE(m_tray->HideShowAction()->isVisible());
    m_tray->SetHideShowActionText("Show");
    EXPECT_EQ(m_tray->HideShowAction()->text(), "Hide") << "not before activation";
    // Until this call a new text for the hide/show entry is ignored; the same text is set again to
    // show the difference.
    m_tray->Activate();
    m_tray->SetHideShowActionText("Show");
    EXPECT_EQ(m_tray->HideShowAction()->text(), "Show");

    // State 1, no connection, is the only one with an image of its own; the other five share the
    // normal one.
    for (int state = 0; state < 6; ++state) {
        m_tray->SetAnimationState(state);
        EXPECT_EQ(Icon(), Image(state == 1 ? "IDRSC_img_taskbar_nonet" : "IDRSC_img_taskbar")) << state;
        EXPECT_TRUE(m_tray->icon().pixmap(64, 64).save(kvtest::ScreenshotPath(QString("systray_state%1").arg(state))));
    }
    EXPECT_TRUE(QIcon(m_centre->GetPixmapByID("IDRSC_icon_512"))
                    .pixmap(128, 128)
                    .save(kvtest::ScreenshotPath("systray_icon_512")));
}

TEST_F(Systray, ItsOwnFrameListsAnimateAtTheirPeriodWhenThereAreMoreThanFour)
{
    const QString tree = m_home.Path() + "/custom/";
    const QColor colours[] = { Qt::red, Qt::green, Qt::blue };
    // Each frame is one plain colour, so a single pixel tells which frame is shown: f0 red, f1
    // green, f2 blue.
    for (int i = 0; i < 3; ++i)
        kvgui::WriteImage(tree + QString("All/All/Resources/f%1.png").arg(i), colours[i], 22);
    // The position in SYSTRAY_IMAGES is the state: S0 for idle, S2 for a running backup. Only S2
    // has several frames, so the movement is tested there.
    kvgui::WriteText(tree + "All/All/var.ini", R"([
        {"name": "SYSTRAY_IMAGES", "description": "", "value": {"strlist": ["S0", "S1", "S2", "S3", "S4"]}},
        {"name": "S0", "description": "", "value": {"strlist": ["f0.png"]}},
        {"name": "S1", "description": "", "value": {"strlist": ["f1.png"]}},
        {"name": "S2", "description": "", "value": {"strlist": ["f0.png", "f1.png", "f2.png"]}},
        {"name": "S3", "description": "", "value": {"strlist": ["f2.png"]}},
        {"name": "S4", "description": "", "value": {"strlist": ["f2.png"]}},
        {"name": "SYSTRAY_ANIM_FRAME_RATE", "description": "", "value": 40}])");
    // The folder is set before the window and the tray are made, so they start with its images.
    m_centre->SetCustomizable(true, tree);
    OpenWindow();
    MakeTray();
    ASSERT_EQ(m_tray->Animations().size(), 5) << "no fixed images after five lists";
    EXPECT_EQ(m_tray->TimeInterval(), 40);
    EXPECT_EQ(Icon().pixelColor(5, 5), QColor(Qt::red));
    // The backup moves the tray from state 0 to state 2, whose list starts with the red f0 again.
    emit m_engine.BackupStarted();
    EXPECT_EQ(m_tray->AnimationState(), 2);
    QList<QColor> seen;
    // Each call steps to the next frame: from f0 to green, then blue, then round to red. No event
    // loop runs between the calls, so the 40 ms timer cannot slip in a step of its own.
    m_tray->Animate();
    seen << Icon().pixelColor(5, 5);
    m_tray->Animate();
    seen << Icon().pixelColor(5, 5);
    m_tray->Animate();
    seen << Icon().pixelColor(5, 5);
    EXPECT_EQ(seen, QList<QColor>({ Qt::green, Qt::blue, Qt::red })) << "round the three frames";
    const QImage before = Icon();
    // Nothing calls Animate() here: only the timer can change the picture while the wait runs the
    // event loop.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Icon() != before; })) << "the timer moves it too";
}

TEST_F(Systray, StatesFollowTheEngineAndComeBackWhenTheConnectionReturns)
{
    OpenWindow();
    MakeTray();
    // An action, then the state and tool tip that must hold right after it.
    struct Step {
        std::function<void()> act;
        int state;
        QString tip;
    };
    // The status is captured by value, because the step runs long after this helper has returned.
    auto status = [this](e_KVNetworkStatus s) { return [this, s] { m_tray->SetConnected(s); }; };
    // Turns each lambda into the same function type, so that signals and status changes can stand
    // side by side in the table.
    auto sig = [](std::function<void()> f) { return f; };
    const QString app = m_centre->GetApplicationName();
    // The numbers are 0 idle, 1 no connection, 2 backup, 3 backup paused, 4 restore and 5 restore
    // paused. In "two problems in a row" the restore's 4 is kept at the first problem; the next
    // two must not overwrite it with 1, or the return of the connection would end at 1 instead of
    // 4.
    const struct {
        const char* name;
        QList<Step> steps;
    } cases[] = {
        { "backup, pause, resume, end",
            { { sig([this] { emit m_engine.StartUpload(7); }), 2, app },
                { sig([this] { emit m_engine.BackupPaused(); }), 3, app },
                { sig([this] { emit m_engine.BackupResumed(); }), 2, app },
                { sig([this] { emit m_engine.BackupEnded(); }), 0, app } } },
        { "restore, pause, end",
            { { sig([this] { emit m_engine.RestorationStarted(); }), 4, app },
                { sig([this] { emit m_engine.RestorationPaused(); }), 5, app },
                { sig([this] { emit m_engine.RestorationResumed(); }), 4, app },
                { sig([this] { emit m_engine.RestorationEnded(false); }), 0, app } } },
        { "offline, then a backup ends, then online",
            { { sig([this] { emit m_engine.BackupStarted(); }), 2, app },
                { status(KVNETSTATUS_OFFLINE), 1, C_KVBackupSystray::tr("Network error") },
                { sig([this] { emit m_engine.BackupEnded(); }), 1, C_KVBackupSystray::tr("Network error") },
                { status(KVNETSTATUS_ONLINE), 2, app } } },
        { "two problems in a row keep the state from before the first",
            { { sig([this] { emit m_engine.RestorationStarted(); }), 4, app },
                { status(KVNETSTATUS_UNUSABLE), 1, C_KVBackupSystray::tr("Server under maintenance") },
                { status(KVNETSTATUS_VERSION_REFUSED), 1, C_KVBackupSystray::tr("Unsupported version") },
                { status(KVNETSTATUS_NO_ANSWER), 1, C_KVBackupSystray::tr("Network error") },
                { status(KVNETSTATUS_ONLINE), 4, app } } },
        { "while offline a backup start shows at once, a restore is only remembered",
            { { status(KVNETSTATUS_OFFLINE), 1, C_KVBackupSystray::tr("Network error") },
                { sig([this] { emit m_engine.RestorationStarted(); }), 1, C_KVBackupSystray::tr("Network error") },
                { status(KVNETSTATUS_ONLINE), 4, app },
                { sig([this] { emit m_engine.RestorationEnded(true); }), 0, app },
                { status(KVNETSTATUS_OFFLINE), 1, C_KVBackupSystray::tr("Network error") },
                { sig([this] { emit m_engine.BackupStarted(); }), 2, C_KVBackupSystray::tr("Network error") } } },
        { "nothing left to upload",
            { { sig([this] { emit m_engine.BackupStarted(); }), 2, app },
                { sig([this] { emit m_engine.GUINotify(e_KVGUINotify(6)); }), 0, app } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case may end offline. Going online first may bring a remembered state back, so state 0
        // is set after it; the other way round the case could start from that old state.
        m_tray->SetConnected(KVNETSTATUS_ONLINE);
        m_tray->SetAnimationState(0);
        int index = 0;
        for (const Step& step : c.steps) {
            step.act();
            EXPECT_EQ(m_tray->AnimationState(), step.state) << "step " << index;
            EXPECT_EQ(m_tray->toolTip(), step.tip) << "step " << index;
            ++index;
        }
    }
}

TEST_F(Systray, TheBandwidthSubmenuMarksTheLimitOrTheFirstEntryAboveAndSendsTheChoice)
{
    OpenWindow();
    MakeTray();
    QStringList texts;
    for (QAction* action : m_tray->BandwidthActions())
        texts << action->text();
    // The steps are uneven: 10 up to 40, then 5 up to 70, then 10 again. An entry therefore cannot
    // be worked out from its position.
    EXPECT_EQ(texts,
        QStringList({ "unlimited", "10 KB/s", "20 KB/s", "30 KB/s", "40 KB/s", "45 KB/s", "50 KB/s", "55 KB/s",
            "60 KB/s", "65 KB/s", "70 KB/s", "80 KB/s", "90 KB/s", "100 KB/s", "110 KB/s", "120 KB/s" }));

    EXPECT_EQ(ChooseBandwidth("unlimited"), QStringList({ "unlimited" })) << "limit 0 at first";
    EXPECT_EQ(m_engine.bandwidthRequests, (QList<QPair<int, int>>({ { 0, 0 } })));

    // 25 lies between two entries and marks the next higher, 30; 45 and 120 match exactly; 500 is
    // above the highest entry, so none is marked.
    const struct {
        int limit;
        QStringList marked;
    } limits[] = { { 25, { "30 KB/s" } }, { 45, { "45 KB/s" } }, { 120, { "120 KB/s" } }, { 500, {} } };
    for (const auto& l : limits) {
        // A limit that comes from the configuration and not from the menu; it replaces the 55
        // chosen in the round before.
        emit m_engine.ConfUpdate_Bandwith(l.limit, 0);
        EXPECT_EQ(ChooseBandwidth("55 KB/s", l.limit == 25 ? "systray_menu_bandwidth" : QString()), l.marked)
            << l.limit;
    }
    EXPECT_EQ(m_engine.bandwidthRequests.last(), qMakePair(55, 0));
    EXPECT_EQ(m_tray->UploadLimit(), 55) << "the configuration's answer is the new limit";
    EXPECT_EQ(ChooseBandwidth("unlimited"), QStringList({ "55 KB/s" }));
}

TEST_F(Systray, WithoutTheBandwidthOptionTheMenuHoldsOnlyQuit)
{
    OpenWindow();
    MakeTray(false);
    EXPECT_EQ(m_tray->BandwidthMenu(), nullptr);
    QStringList visible;
    // The hide/show entry may be in the menu but hidden, so only what the user can see is
    // compared.
    for (QAction* action : m_tray->ContextMenu()->actions())
        if (action->isVisible())
            visible << action->text();
    EXPECT_EQ(visible, QStringList({ "Quit" }));
}

TEST_F(Systray, NotEnoughLocalSpaceShowsAWarningBalloonAndAClickBringsTheWindowUp)
{
    OpenWindow();
    MakeTray();
    QSignalSpy balloons(m_tray.get(), &C_KVBackupSystray::BalloonShown);
    emit m_engine.GUINotify(e_KVGUINotify(7));
    emit m_engine.GUINotify(e_KVGUINotify(3));
    // Two notices were sent and only one of them may raise a balloon.
    ASSERT_EQ(balloons.size(), 1);
    EXPECT_EQ(balloons[0][0].toString(), m_centre->GetString("IDTS_NotEnoughLocalSpace"));
    EXPECT_EQ(balloons[0][1].toString(), m_centre->GetString("IDTS_NotEnoughLocalSpaceDescription"));
    // If the text were missing, both sides of the comparison above would be empty and still equal.
    EXPECT_FALSE(balloons[0][0].toString().isEmpty());

    m_gui->m_started = true;
    // This tray was not made by the window, so it has to be told which one to bring up.
    m_tray->SetMainWindow(m_gui);
    m_gui->hide();
    // There is no tray to click on offscreen, so the icon's own signal is sent instead.
    emit m_tray->activated(QSystemTrayIcon::Context);
    EXPECT_FALSE(m_gui->isVisible()) << "a right click only opens the menu";
    emit m_tray->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(m_gui->isVisible());

    // Minimised from its header, the window still counts as visible: the click brings it back all
    // the same.
    QTest::mouseClick(m_gui->GetMainPanel()->MinimizeButton(), Qt::LeftButton);
    ASSERT_TRUE(m_gui->isMinimized());
    emit m_tray->activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(m_gui->isMinimized());
    EXPECT_TRUE(m_gui->isVisible());
    EXPECT_EQ(m_centre->GetConf("hided"), QString("0"));
}

TEST_F(Systray, QuitFromTheMenuAsksAndOnlyYesLeaves)
{
    OpenWindow();
    MakeTray();
    m_tray->SetMainWindow(m_gui);
    // Chooses Quit in the open menu inside a loop: 0 when Quit ended the loop, 7 when it ran on.
    auto quit = [this] {
        // Leaving the application ends the running event loops with 0, so this inner loop takes
        // the exit in place of the test program.
        QEventLoop loop;
        C_KVMenuHand hand("Quit");
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            // The loop ends with 7 only once the choice is made and neither a menu nor a message
            // box is open. Without the check for a modal window it could end while the question
            // still waits for its answer.
            if (hand.Clicked() && !QApplication::activePopupWidget() && !QApplication::activeModalWidget())
                loop.exit(7);
        });
        check.start(20);
        // Runs once the loop has started, so that the menu opens inside it.
        QTimer::singleShot(0, &loop, [this] { m_tray->ContextMenu()->popup(QPoint(100, 100)); });
        const int result = loop.exec();
        EXPECT_TRUE(hand.Clicked());
        return result;
    };
    {
        // Would press the first button, yes, if a question came; that it stays unused shows that
        // none was asked.
        C_KVBoxAnswer none(Press(0));
        EXPECT_EQ(quit(), 7);
        EXPECT_FALSE(none.Answered()) << "before activation Quit does nothing";
    }
    m_tray->Activate();
    {
        // The second button is no: the question appears, and the loop runs on until the check ends
        // it with 7.
        C_KVBoxAnswer no(Press(1));
        EXPECT_EQ(quit(), 7);
        EXPECT_TRUE(no.Answered());
        EXPECT_EQ(no.Texts(), QStringList({ C_KVBackupGUI::tr("Are you sure you want to exit the application ?") }));
    }
    C_KVBoxAnswer yes(Press(0));
    EXPECT_EQ(quit(), 0);
    EXPECT_TRUE(yes.Answered());
}

TEST_F(Systray, TheRunningWindowShowsItsStateAndBalloonsThroughTheTray)
{
    OpenWindow();
    // The tray under test is the one the window made and set up; MakeTray() is not used here.
    C_KVBackupSystray* tray = m_gui->GetMainPanel()->Tray();
    ASSERT_NE(tray, nullptr);
    // The text changes only on an activated tray, so this shows that the window has activated its
    // own.
    tray->SetHideShowActionText("Show");
    EXPECT_EQ(tray->HideShowAction()->text(), QString("Show")) << "the window's tray is active";
    EXPECT_EQ(tray->AnimationState(), int(C_KVBackupSystray::STATE_IDLE));

    // The status is given to the main panel, not to the tray, to show that the panel passes it on.
    m_gui->GetMainPanel()->SetConnected(KVNETSTATUS_OFFLINE);
    EXPECT_EQ(tray->AnimationState(), int(C_KVBackupSystray::STATE_NO_CONNECTION));
    EXPECT_EQ(tray->toolTip(), C_KVBackupSystray::tr("Network error"));
    m_gui->GetMainPanel()->SetConnected(KVNETSTATUS_ONLINE);
    EXPECT_EQ(tray->AnimationState(), int(C_KVBackupSystray::STATE_IDLE));
    EXPECT_EQ(tray->toolTip(), m_centre->GetApplicationName());

    QSignalSpy balloons(tray, &C_KVBackupSystray::BalloonShown);
    m_gui->GetMainPanel()->showSystrayBalloon("KVBackup", "one");
    ASSERT_EQ(balloons.size(), 1);
    EXPECT_EQ(balloons[0][1].toString(), QString("one"));

    // The window's Shut takes the tray with it.
    QPointer<C_KVBackupSystray> gone(tray);
    CloseWindow();
    EXPECT_TRUE(gone.isNull());
}

} // namespace

#include "tst_systray.moc"
