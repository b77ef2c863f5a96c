// The pause button on real widgets: the menu opened and chosen from as a user does, the countdown
// driven tick by tick, the switch between pause and resume choices, and the unlimited pause with its
// remembered state across a restart.
#include "gui/shell/C_KVPauseButton.h"
#include "tests/gui/shell/KVShellTrayKit.h"
#include "tests/gui/widgets/KVWidgetShots.h"
#include "tests/support/KVReportCapture.h"

#include <QSignalSpy>

using namespace kvshell;

namespace {

// Stands where the engine's restore or save behaviour stands: records its Pause()/Resume() calls.
class C_KVTransferRecorder : public QObject
{
    Q_OBJECT
public:
    // Both recorders get the same list, so it holds the calls of restore and save in the one order
    // they came in. The list is borrowed and must outlive the recorder.
    C_KVTransferRecorder(QString name, QStringList* calls)
        : m_name(std::move(name))
        , m_calls(calls)
    {
    }
public slots:
    // The recorder named "restore" adds "restore.Pause", the one named "save" adds "save.Pause";
    // the tests compare these exact words.
    void Pause() { *m_calls << m_name + ".Pause"; }
    void Resume() { *m_calls << m_name + ".Resume"; }

private:
    QString m_name;
    QStringList* m_calls;
};

// The menu gets a fourth entry with this switch, but the pause is not written to the settings.
const QByteArray kUnlimited = R"([{"name": "ENABLE_UNLIMITED_PAUSE", "description": "", "value": true}])";
// With both switches the unlimited pause is also stored: "1" when it is chosen, "0" when a resume
// choice ends it.
const QByteArray kRemember = R"([{"name": "ENABLE_UNLIMITED_PAUSE", "description": "", "value": true},
    {"name": "ENABLE_REMEMBER_UNLIMITED_PAUSE", "description": "", "value": true}])";
// Here a click toggles at once and opens no menu, so Choose() cannot be used with this skin.
const QByteArray kOnlyUnlimited = R"([{"name": "ENABLE_UNLIMITED_PAUSE", "description": "", "value": true},
    {"name": "UNLIMITED_PAUSE_ONLY", "description": "", "value": true}])";

// Each test loads its skin, and any stored setting, before Build(), because the button may already
// act on them while it is being started. The button's calls then land in m_calls, and the texts of
// the last menu in m_entries.
class PauseButton : public ShellTrayTest
{
protected:
    void Build()
    {
        m_button = std::make_unique<C_KVPauseButton>(&m_parent);
        m_button->setObjectName("IDBTN_PAUSE_FOOTER");
        // The targets come before Init(): a remembered unlimited pause is applied during the start
        // and has to reach both of them.
        m_button->SetTransferTargets(&m_restore, &m_save);
        m_button->setGeometry(10, 10, 75, 20);
        m_button->Init();
        m_parent.resize(200, 60);
        m_parent.show();
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_parent));
    }
    // Clicks the button and chooses the entry from the menu that opens.
    void Choose(const QString& entry, std::function<void(QMenu*)> onOpen = {})
    {
        // The hand has to wait before the click. Clicked() is checked right after mouseClick()
        // returns, with no further waiting, so the menu must have been answered within the click.
        C_KVMenuHand hand(entry, std::move(onOpen));
        QTest::mouseClick(m_button.get(), Qt::LeftButton);
        ASSERT_TRUE(hand.Clicked()) << entry.toStdString();
        m_entries = hand.Entries();
    }
    // One tick of the countdown timer, as the timer gives it.
    void Tick() { ASSERT_TRUE(QMetaObject::invokeMethod(m_button.get(), "CheckPauseResumeTimer")); }

    // Declared ahead of the recorders, which keep its address, so that it is destroyed after them.
    QStringList m_calls;
    C_KVTransferRecorder m_restore { "restore", &m_calls };
    C_KVTransferRecorder m_save { "save", &m_calls };
    QWidget m_parent;
    // The button has two owners, this pointer and its parent widget. Declared after m_parent, it
    // is destroyed first and takes itself off the parent's list; in the other order it would be
    // deleted twice.
    std::unique_ptr<C_KVPauseButton> m_button;
    QStringList m_entries;
};

TEST_F(PauseButton, AnHourPauseCountsDownEverySecondAndResumesAtTheLastTick)
{
    LoadSkin();
    Build();
    QSignalSpy resumeIn(m_button.get(), &C_KVPauseButton::ResumeIn);
    C_KVReportCapture capture;
    // The entry is looked up through tr(), since the menu shows "Pause for 1 hour" and not the
    // source text "1 hour Pause".
    Choose(C_KVPauseButton::tr("1 hour Pause"),
        [](QMenu* menu) { EXPECT_TRUE(kvtest::SaveShot(*menu, "pausebutton_menu_pause")); });
    EXPECT_EQ(m_entries, QStringList({ "Pause for 1 hour", "Pause for 3 hours", "Pause for 24 hours" }))
        << "three entries without the unlimited switch, in the skin's words";
    EXPECT_EQ(m_calls, QStringList({ "restore.Pause", "save.Pause" })) << "restore paused before backup";
    const QStringList logged = capture.Texts().filter("C_KVPauseButton::");
    EXPECT_EQ(logged,
        QStringList({ " C_KVPauseButton::PauseResumeClicked() > user click on Pause/Resume Button",
            " C_KVPauseButton::PauseResumeMenuTriggered() > user choose 1 hour pause" }));
    ASSERT_TRUE(m_button->CountdownTimer()->isActive());
    // The real timer is only checked for its period; the hour itself is played by calling the
    // timer's slot directly.
    EXPECT_EQ(m_button->CountdownTimer()->interval(), 1000);

    m_calls.clear();
    // An hour is 3600 ticks. The first leaves 3599 and reports it, the 3599th leaves 1, and the
    // 3600th, made on its own below, reaches 0 and resumes instead of reporting.
    for (int i = 0; i < 3599; ++i)
        Tick();
    ASSERT_EQ(resumeIn.size(), 3599);
    EXPECT_EQ(resumeIn.first().at(0).toInt(), 3599);
    EXPECT_EQ(resumeIn.last().at(0).toInt(), 1);
    EXPECT_TRUE(m_calls.isEmpty());
    Tick();
    EXPECT_EQ(resumeIn.size(), 3599) << "no ResumeIn(0)";
    EXPECT_EQ(m_calls, QStringList({ "restore.Resume", "save.Resume" }));
    EXPECT_FALSE(m_button->CountdownTimer()->isActive());
}

TEST_F(PauseButton, ResumeChoicesRestartTheCountdownAndSetToPauseSwitchesTheTexts)
{
    LoadSkin();
    Build();
    QSignalSpy resumeIn(m_button.get(), &C_KVPauseButton::ResumeIn);
    Choose(C_KVPauseButton::tr("Pause 3 hours"));
    // 3 x 3600 seconds.
    EXPECT_EQ(m_button->SecondsLeft(), 10800);
    m_button->SetToPause(true);
    EXPECT_EQ(m_button->text(), "Resume");
    EXPECT_TRUE(m_button->CountdownTimer()->isActive()) << "the engine's confirmation keeps the countdown";
    // One tick takes the count to 10799, so the 600 expected next can only come from a restart.
    Tick();

    // During the countdown the user asks to resume in 10 minutes: it starts again at 600.
    Choose(C_KVPauseButton::tr("Resume in 10 mins"),
        [](QMenu* menu) { EXPECT_TRUE(kvtest::SaveShot(*menu, "pausebutton_menu_resume")); });
    EXPECT_EQ(m_entries, QStringList({ "Resume", "Resume in 10 minutes", "Resume in 1 hour" }));
    m_calls.clear();
    resumeIn.clear();
    // 600 ticks give 599 reports, from 599 down to 1; the last tick resumes.
    for (int i = 0; i < 600; ++i)
        Tick();
    EXPECT_EQ(resumeIn.size(), 599);
    EXPECT_EQ(resumeIn.first().at(0).toInt(), 599);
    EXPECT_EQ(m_calls, QStringList({ "restore.Resume", "save.Resume" }));

    // "Resume" acts after one tick, without any ResumeIn.
    m_calls.clear();
    resumeIn.clear();
    Choose(C_KVPauseButton::tr("Resume"));
    EXPECT_TRUE(m_calls.isEmpty()) << "nothing before the tick";
    // The plain "Resume" behaves as a countdown of one second: its only tick reaches 0, so there
    // is nothing to report.
    Tick();
    EXPECT_EQ(resumeIn.size(), 0);
    EXPECT_EQ(m_calls, QStringList({ "restore.Resume", "save.Resume" }));

    // Resumed by the engine in the middle of a timed pause: the countdown stops, no resume follows.
    m_button->SetToPause(false);
    Choose(C_KVPauseButton::tr("24 Hours pause"));
    // 24 x 3600 seconds.
    EXPECT_EQ(m_button->SecondsLeft(), 86400);
    m_button->SetToPause(false);
    EXPECT_EQ(m_button->text(), "Pause");
    EXPECT_FALSE(m_button->CountdownTimer()->isActive());
}

TEST_F(PauseButton, TheUnlimitedEntryPausesWithoutEndAndIsRememberedOnlyWithItsSwitch)
{
    struct Case {
        const char* name;
        QByteArray skin;
        // What the setting holds after the pause; empty means that nothing was written, and then a
        // later resume must write nothing either.
        QString storedAfterPause;
    };
    const Case cases[] = { { "unlimited", kUnlimited, QString() }, { "remembered", kRemember, "1" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old centre is destroyed first. The assignment alone would build the new one while
        // the old still lives.
        m_centre.reset();
        m_centre = std::make_unique<C_KVGUICenter>();
        LoadSkin(c.skin);
        m_calls.clear();
        Build();
        Choose(C_KVPauseButton::tr("Unlimited pause"));
        // The three timed pauses and the unlimited one.
        EXPECT_EQ(m_entries.size(), 4);
        EXPECT_EQ(m_calls, QStringList({ "restore.Pause", "save.Pause" }));
        EXPECT_FALSE(m_button->CountdownTimer()->isActive()) << "no end";
        EXPECT_EQ(m_centre->GetConf("unlimited_pause_active"), c.storedAfterPause);

        // Paused: the unlimited entry is hidden; a resume choice forgets the remembered pause.
        m_button->SetToPause(true);
        Choose(C_KVPauseButton::tr("Resume"));
        EXPECT_EQ(m_entries.size(), 3);
        EXPECT_EQ(m_centre->GetConf("unlimited_pause_active"), c.storedAfterPause.isEmpty() ? "" : "0");
        // The button goes before the next round replaces the centre it was built under.
        m_button.reset();
    }
}

TEST_F(PauseButton, ARememberedUnlimitedPauseIsAppliedAtInitAndOnceMoreAtTheFirstStartupTick)
{
    LoadSkin(kRemember);
    // Stored before Build(), as a former run would have left it.
    m_centre->SetConf("unlimited_pause_active", "1");
    Build();
    EXPECT_EQ(m_calls, QStringList({ "restore.Pause", "save.Pause" })) << "paused at once";
    QList<QTimer*> timers = m_button->findChildren<QTimer*>();
    QTimer* startupTimer = nullptr;
    // The start-up timer has no accessor, so it is found as the child timer that is not the
    // countdown's.
    for (QTimer* timer : timers)
        if (timer != m_button->CountdownTimer())
            startupTimer = timer;
    ASSERT_NE(startupTimer, nullptr);
    EXPECT_EQ(startupTimer->interval(), 2500);
    // A QPointer turns null when its object is deleted, which lets the test see the timer go
    // without touching freed memory.
    QPointer<QTimer> watched(startupTimer);
    // Two pairs of calls: one made during Build(), one at the start-up timer's tick.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return m_calls.size() == 4; }));
    EXPECT_EQ(m_calls, QStringList({ "restore.Pause", "save.Pause", "restore.Pause", "save.Pause" }));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return watched.isNull(); })) << "the start-up timer goes";
    // Applying the remembered pause does not use it up: it would hold for the next start too.
    EXPECT_EQ(m_centre->GetConf("unlimited_pause_active"), "1");
}

TEST_F(PauseButton, WithUnlimitedPauseOnlyTheButtonTogglesWithoutAMenu)
{
    LoadSkin(kOnlyUnlimited);
    Build();
    QTest::mouseClick(m_button.get(), Qt::LeftButton);
    EXPECT_EQ(m_calls, QStringList({ "restore.Pause", "save.Pause" }));
    // The click itself changes the text here; no SetToPause() from the engine's side is needed.
    EXPECT_EQ(m_button->text(), "Resume");
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    m_calls.clear();
    QTest::mouseClick(m_button.get(), Qt::LeftButton);
    EXPECT_EQ(m_button->text(), "Pause");
    EXPECT_TRUE(m_calls.isEmpty());
    // The pause acted on the click, but the resume runs through the countdown and needs this tick.
    Tick();
    EXPECT_EQ(m_calls, QStringList({ "restore.Resume", "save.Resume" })) << "resumed one second later";
}

} // namespace

#include "tst_pausebutton.moc"
