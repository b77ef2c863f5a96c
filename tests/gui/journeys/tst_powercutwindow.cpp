// The window itself over a HOME that loses what was not synced: after a sign-in through the
// first-install wizard, the hidden-files box of the Settings tab is flipped run after run, each run
// another process cut at a later change of the disk. After every cut the next window starts on the
// Backup tab without asking for the account again, and the setting reads as before or after the flip.
#include "core/C_KVAppCenter.h"
#include "data/C_KVDataLoginInfo.h"
#include "foundation/KVCommandID.h"
#include "gui/install/C_KVBackupConfigPanel.h"
#include "gui/install/C_KVBackupInstallMultiPanel.h"
#include "gui/install/C_KVLineEdit.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVCheckBox.h"
#include "tests/engine/KVPowerCutRun.h"
#include "tests/gui/journeys/KVGuiJourneyKit.h"
#include "tests/support/KVCommandRecorder.h"
#include "tests/support/KVTestLayers.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>

using namespace kvjourneys;

namespace {

const QString kLogin = QStringLiteral("window.cut@example.org");
const QString kPassword = QStringLiteral("window-pass-3");
const char kAppVariable[] = "KV_POWERCUT_WINDOW_APP";
const char kStepVariable[] = "KV_POWERCUT_WINDOW_STEP";

void Say(const QString& line)
{
    std::cout << line.toStdString() << std::endl;
}

// The new computer's sign-in in the wizard, up to the Backup tab.
void SignIn(C_KVBackupGUI* gui)
{
    auto* page = gui->GetMainPanel()->findChild<C_KVBackupInstallMultiPanel*>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return gui->isVisible() && page->isVisible(); }, kStartMs));
    QTest::keyClicks(page->EmailField(), kLogin);
    QTest::keyClicks(page->PasswordField(), kPassword);
    QTest::mouseClick(page->ContinueButton(), Qt::LeftButton);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return page->State() == KVINSTALLMULTI_NEW && page->isEnabled(); }, kStartMs));
    QTest::mouseClick(page->ContinueButton(), Qt::LeftButton);
}

// The hidden-files box flipped through the Settings tab, once the service's copy of the settings was
// read (a change made before may be overwritten by it).
void FlipHidden(C_KVBackupGUI* gui, C_KVBackupBehaviorManager* manager, C_KVCommandRecorder& recorder)
{
    ASSERT_TRUE(kvtest::WaitUntil([&] { return recorder.Count(CMD_TOOL_SERVER_CONF_LOADED) > 0; }, kStartMs));
    QWidget* button = gui->GetMainPanel()->TabButton(KVGUISTATE_CONFIG);
    ASSERT_TRUE(button && button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    ASSERT_TRUE(kvtest::WaitUntil([&] { return manager->GetState() == KVGUISTATE_CONFIG; }, kStartMs));
    auto* tab = gui->findChild<C_KVBackupConfigPanel*>();
    ASSERT_NE(tab, nullptr);
    const QString before = GetAppCenter()->GetConf("hidden");
    const QString after = tab->HiddenBox()->isChecked() ? "0" : "1";
    QTest::mouseClick(tab->HiddenBox(), Qt::LeftButton, Qt::NoModifier, QPoint(6, tab->HiddenBox()->height() / 2));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return GetAppCenter()->GetConf("hidden") == after; }, kStartMs));
    Say("HIDDEN " + before + " " + after);
}

// Not a test of its own: the client that the test below starts as another process and cuts. The
// step: "signin" (the wizard), "settings" (the flip), "check" (the start only).
TEST(PowerCutWindowChild, Run)
{
    const QString app = qEnvironmentVariable(kAppVariable);
    if (app.isEmpty())
        GTEST_SKIP() << "runs only as the client another test starts";
    const QString step = qEnvironmentVariable(kStepVariable);
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, QDir::homePath() + "/etc-xdg");
    kvbackup::RegisterPanels();
    kvinstall::RegisterPanels();
    KVSetShellStartHooks({ {}, app });
    ASSERT_TRUE(KVStartShell(qApp, {}));
    auto recorder = std::make_unique<C_KVCommandRecorder>(
        GetAppCenter()->GetCmdSwitch(), QList<uint32_t> { CMD_TOOL_SERVER_CONF_LOADED });
    auto* gui = new C_KVBackupGUI(qApp);
    KVBeginRun(gui);
    C_KVBackupBehaviorManager* manager = gui->GetBehaviorManager();
    // The wizard, or the Backup tab of a client that signed in by itself.
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            return manager->GetState() == KVGUISTATE_INSTALL
                || (manager->GetState() == KVGUISTATE_BACKUP && gui->m_ready && gui->isVisible());
        },
        kStartMs));
    const bool asked = manager->GetState() == KVGUISTATE_INSTALL;
    Say(asked ? "ASKED" : "STRAIGHT");
    if (asked && step == "signin")
        SignIn(gui);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] { return manager->GetState() == KVGUISTATE_BACKUP && gui->m_ready && gui->isVisible(); }, kStartMs));
    Say("HIDDEN NOW " + GetAppCenter()->GetConf("hidden"));
    if (step == "settings")
        FlipHidden(gui, manager, *recorder);
    ASSERT_FALSE(HasFatalFailure());
    if (step == "check") {
        QDir shots(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots/journeys"));
        shots.mkpath(QStringLiteral("."));
        EXPECT_TRUE(gui->grab().save(shots.absoluteFilePath("powercut-window-restarted.png")));
    }
    Say(kvpowercut::Done());
    recorder.reset();
    KVEndRun(gui);
}

class PowerCutWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString why = C_KVPowerCutFs::Unavailable();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(m_fs.Mount());
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, Home() + "/etc-xdg");
        ASSERT_TRUE(m_standin.Start()) << m_standin.Output().toStdString();
        ASSERT_TRUE(m_standin.AddAccount(kLogin, kPassword));
        QFile shipped(QStringLiteral(KV_TEST_PROGRAM_DIR "/CoreConf.ini"));
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly)) << shipped.fileName().toStdString();
        QByteArray options = shipped.readAll();
        options.replace("http://127.0.0.1:8711/", m_standin.BaseUrl().toUtf8());
        m_app = m_appDir.path() + "/";
        ASSERT_TRUE(WriteFile(m_app + "CoreConf.ini", kvtest::WithComputerRoot(options, Home())));
        ASSERT_TRUE(WriteFile(m_app + "options.txt", "WaitBeforeCompare=0\n"));
        ASSERT_TRUE(WriteFile(Home() + "/Documents/letter.doc", "Dear user"));
        Settle();
    }
    void TearDown() override
    {
        if (m_fs.IsMounted())
            m_fs.Unmount();
    }

    QString Home() const { return m_fs.MountPoint(); }
    void Settle()
    {
        ASSERT_TRUE(m_fs.Unmount());
        ASSERT_TRUE(m_fs.Mount());
    }

    // The client as another process, every folder it derives from HOME inside the mount.
    std::unique_ptr<QProcess> StartClient(const QString& step)
    {
        auto child = std::make_unique<QProcess>();
        child->setProgram(QCoreApplication::applicationFilePath());
        child->setArguments({ "--gtest_filter=PowerCutWindowChild.Run" });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" })
            env.remove(name);
        env.insert("HOME", Home());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert(kAppVariable, m_app);
        env.insert(kStepVariable, step);
        child->setProcessEnvironment(env);
        child->setProcessChannelMode(QProcess::MergedChannels);
        child->start();
        return child;
    }

    // One run of the step, cut at the change given (0: none); its output. Cut says whether it was.
    QByteArray Run(const QString& step, uint64_t at, bool* cut)
    {
        m_fs.FreezeAfter(at);
        std::unique_ptr<QProcess> child = StartClient(step);
        QByteArray output;
        EXPECT_TRUE(kvtest::WaitUntil(
            [&] {
                output += child->readAll();
                return m_fs.Frozen() || child->state() == QProcess::NotRunning;
            },
            kvpowercut::kRunMs))
            << output.right(4000).toStdString();
        *cut = m_fs.Frozen();
        if (!*cut) {
            output += child->readAll();
            EXPECT_EQ(child->exitCode(), 0) << output.toStdString();
            return output;
        }
        const QString change = m_fs.FrozenChange();
        const bool random = m_cuts % 2 == 1;
        ::kill(static_cast<pid_t>(child->processId()), SIGKILL);
        const QStringList lost = m_fs.Cut(
            random ? C_KVPowerCutFs::CUT_RANDOM_SUBSET : C_KVPowerCutFs::CUT_ALL_UNSYNCED, uint32_t(++m_cuts));
        EXPECT_TRUE(child->waitForFinished(60000));
        Say(QString("cut %1 (window %2, change %3, %4): %5\n  lost: %6")
                .arg(m_cuts)
                .arg(step)
                .arg(at)
                .arg(random ? "random subset" : "all unsynced", change,
                    lost.isEmpty() ? QString("nothing") : lost.join("; ")));
        EXPECT_TRUE(m_fs.Mount());
        return output;
    }

    // The account and the hidden-files setting as stored, read through a centre of this process.
    void CheckStored(const QStringList& allowed)
    {
        ASSERT_TRUE(kvtest::InstallCoreLayer());
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, Home() + "/etc-xdg");
        const QByteArray home = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(Home()));
        CreateAppCenter(15, 0x27, m_app);
        C_KVAppCenter* centre = GetAppCenter();
        ASSERT_NE(centre, nullptr);
        centre->LoadConf(true);
        C_KVDataLoginInfo login;
        QString text = centre->GetConf("LoginInfo");
        EXPECT_TRUE(login.DeSerialize(text)) << "the account survives every cut";
        EXPECT_EQ(login.GetLogin(), kLogin);
        const QString hidden = centre->ConfExists("hidden") ? centre->GetConf("hidden") : QString("<absent>");
        EXPECT_TRUE(allowed.contains(hidden)) << hidden.toStdString();
        centre->DiscardConfOnClose();
        delete centre;
        qputenv("HOME", home);
    }

    C_KVPowerCutFs m_fs;
    C_KVStandinLauncher m_standin;
    QTemporaryDir m_appDir;
    QString m_app;
    int m_cuts = 0;
};

// The hidden-files setting the last whole run left, from its "HIDDEN before after" line.
QString FlippedTo(const QByteArray& output)
{
    const int at = output.lastIndexOf("HIDDEN ");
    return at < 0 ? QString() : QString::fromUtf8(output.mid(at).split('\n').first()).section(' ', 2, 2);
}

TEST_F(PowerCutWindow, ASettingsChangeInTheWindowCutAnywhereStartsAgainSignedInWithTheOldOrTheNewSetting)
{
    bool cut = false;
    const QByteArray signedIn = Run("signin", 0, &cut);
    ASSERT_FALSE(cut);
    ASSERT_TRUE(signedIn.contains("ASKED")) << signedIn.toStdString();
    ASSERT_TRUE(signedIn.contains(kvpowercut::Done())) << signedIn.toStdString();
    Settle();

    // Two interleaved series: a start of the window makes a few hundred changes before the flip.
    std::vector<uint64_t> schedule = kvpowercut::Schedule(30, 4);
    for (const uint64_t at : kvpowercut::Schedule(50, 3))
        schedule.push_back(at);
    for (const uint64_t at : schedule) {
        const QByteArray output = Run("settings", at, &cut);
        EXPECT_FALSE(output.contains("ASKED")) << "asked again: " << output.toStdString();
        if (!cut) {
            ASSERT_TRUE(output.contains(kvpowercut::Done())) << output.toStdString();
            continue;
        }
        CheckStored({ "<absent>", "0", "1" });
        ASSERT_FALSE(HasFatalFailure());
    }
    // A last flip runs whole; the next window starts on the Backup tab with it.
    const QByteArray flipped = Run("settings", 0, &cut);
    ASSERT_TRUE(flipped.contains(kvpowercut::Done())) << flipped.toStdString();
    const QString last = FlippedTo(flipped);
    ASSERT_FALSE(last.isEmpty()) << flipped.toStdString();
    const QByteArray checked = Run("check", 0, &cut);
    EXPECT_TRUE(checked.contains("STRAIGHT")) << checked.toStdString();
    EXPECT_TRUE(checked.contains("HIDDEN NOW " + last.toUtf8())) << checked.toStdString();
    CheckStored({ last });
    Say(QString("%1 cuts").arg(m_cuts));
}

} // namespace
