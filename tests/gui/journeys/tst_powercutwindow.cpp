// The window itself over a HOME that loses what was not synced. After a sign-in through the
// first-install wizard, the hidden-files box of the Settings tab is flipped run after run, each run
// another process cut at a later change of the disk: the next window starts on the Backup tab without
// asking for the account again, and the setting reads as before or after the flip. And the wizard's
// first sign-in itself is cut at its steps: the next window is signed in with its set, or asks again
// and takes over the set the cut one made; its first run stores every file once.
#include "behavior/C_KVBehaviorManager.h"
#include "behavior/C_KVBehaviorSave.h"
#include "core/C_KVAppCenter.h"
#include "core/command/C_KVCommand.h"
#include "data/C_KVDataLoginInfo.h"
#include "data/KVDataTypes.h"
#include "foundation/KVCommandID.h"
#include "gui/install/C_KVBackupConfigPanel.h"
#include "gui/install/C_KVBackupInstallMultiPanel.h"
#include "gui/install/C_KVLineEdit.h"
#include "gui/install/C_KVSmallPanel.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVCheckBox.h"
#include "selection/C_KVBackupSelection.h"
#include "tests/engine/KVPowerCutRun.h"
#include "tests/gui/journeys/KVGuiJourneyKit.h"
#include "tests/gui/shell/KVShellHands.h"
#include "tests/support/KVCommandRecorder.h"
#include "tests/support/KVTestLayers.h"
#include "vault/C_KVMetaVaultInfo.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <functional>

#include <csignal>

using namespace kvjourneys;

namespace {

const QString kLogin = QStringLiteral("window.cut@example.org");
const QString kPassword = QStringLiteral("window-pass-3");
const char kAppVariable[] = "KV_POWERCUT_WINDOW_APP";
const char kStepVariable[] = "KV_POWERCUT_WINDOW_STEP";
const char kLoginVariable[] = "KV_POWERCUT_WINDOW_LOGIN";

void Say(const QString& line)
{
    std::cout << line.toStdString() << std::endl;
}

// The window as screenshots/journeys/powercut-<name>.png.
void Shot(C_KVBackupGUI* gui, const QString& name)
{
    QDir shots(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots/journeys"));
    shots.mkpath(QStringLiteral("."));
    EXPECT_TRUE(gui->grab().save(shots.absoluteFilePath("powercut-" + name + ".png")));
}

// A file the test's file system sees created: the change a cut is counted from.
void Mark(const QString& step)
{
    QFile mark(QDir::homePath() + "/.powercut-mark-" + step);
    EXPECT_TRUE(mark.open(QIODevice::WriteOnly));
}

// The computer's sign-in in the wizard, up to the Backup tab (or the Restore tab after a set that
// holds files was taken over): a new set for an account without one, else the one set it has.
void SignIn(C_KVBackupGUI* gui, const QString& login, bool* tookOver)
{
    auto* page = gui->GetMainPanel()->findChild<C_KVBackupInstallMultiPanel*>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(
        kvtest::WaitUntil([&] { return gui->isVisible() && page->isVisible() && page->isEnabled(); }, kStartMs));
    if (page->State() == KVINSTALLMULTI_LOGIN) {
        page->EmailField()->clear();
        page->PasswordField()->clear();
        QTest::keyClicks(page->EmailField(), login);
        QTest::keyClicks(page->PasswordField(), kPassword);
        Mark("login");
        QTest::mouseClick(page->ContinueButton(), Qt::LeftButton);
    }
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            return (page->State() == KVINSTALLMULTI_NEW || page->State() == KVINSTALLMULTI_LIST) && page->isEnabled();
        },
        kStartMs));
    std::unique_ptr<kvshell::C_KVBoxAnswer> warning;
    if (page->State() == KVINSTALLMULTI_LIST) {
        Say(QString("TAKEOVER of %1 sets").arg(page->Tiles().size()));
        *tookOver = true;
        ASSERT_EQ(page->Tiles().size(), 1);
        Shot(gui, "window-takeover");
        QTest::mouseClick(page->Tiles().first()->RestoreButton(), Qt::LeftButton);
        ASSERT_EQ(page->State(), KVINSTALLMULTI_TAKEOVER);
        // A set that holds files sends the window to the Restore tab with a word about it.
        if (page->BackupSets().first().nbFiles > 0)
            warning = std::make_unique<kvshell::C_KVBoxAnswer>(kvshell::Press(0));
    } else {
        Say("NEW SET");
    }
    Mark("set");
    QTest::mouseClick(page->ContinueButton(), Qt::LeftButton);
    if (warning) {
        ASSERT_TRUE(kvtest::WaitUntil([&] { return warning->Answered(); }, kStartMs));
    }
}

// Every file below the folder is live on the service once for the account, below the root the
// folder is on the service.
bool EachOnceOnService(const QString& folder, const QString& dataDir, const QString& login)
{
    const QMap<QString, QList<qint64>> live = kvpowercut::LiveOnService(dataDir, login);
    const QMap<QString, qint64> files = kvpowercut::Sizes(folder);
    for (auto it = files.begin(); it != files.end(); ++it)
        if (live.value("/" + QDir(folder).relativeFilePath(it.key())).size() != 1)
            return false;
    return true;
}

// The first run, until every document is on the service. A set taken over leaves the user time to
// restore before its first run: once that wait is set, the user asks for the run now.
void WaitForFirstRun(const QString& login, bool tookOver, C_KVCommandRecorder& recorder)
{
    if (tookOver) {
        ASSERT_TRUE(kvtest::WaitUntil([&] { return recorder.Count(CMD_TOOL_SCHEDULE_NEXT) > 0; }, kStartMs));
        GetKVBehaviorManager()->GetBehaviorSave()->Start();
    }
    const QString documents = QDir::homePath() + "/Documents";
    const QString service = qEnvironmentVariable(kvpowercut::ServiceDataVariable());
    ASSERT_TRUE(kvtest::WaitUntil([&] { return EachOnceOnService(documents, service, login); }, kBackupMs, 250))
        << "live: " << QStringList(kvpowercut::LiveOnService(service, login).keys()).join(", ").toStdString();
    // The run then waits for the next change; it is stopped first, its queues kept, so that the quit
    // does not wait for it.
    if (recorder.Count(CMD_TOOL_BACKUP_STARTED) > recorder.Count(CMD_TOOL_BACKUP_ENDED)) {
        C_KVCommand cancel(CMD_TOOL_CANCEL_BACKUP);
        GetAppCenter()->GetCmdSwitch()->SendCommand(&cancel);
        ASSERT_TRUE(kvtest::WaitUntil(
            [&] { return recorder.Count(CMD_TOOL_BACKUP_STARTED) == recorder.Count(CMD_TOOL_BACKUP_ENDED); },
            kStartMs));
    }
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

// Not a test of its own: the client that the tests below start as another process and cut. The
// step: "signin" (the wizard), "firstrun" (the wizard, then the first run until every document is
// stored), "settings" (the flip), "check" (the start only).
TEST(PowerCutWindowChild, Run)
{
    const QString app = qEnvironmentVariable(kAppVariable);
    if (app.isEmpty())
        GTEST_SKIP() << "runs only as the client another test starts";
    const QString step = qEnvironmentVariable(kStepVariable);
    const QString login = qEnvironmentVariable(kLoginVariable);
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, QDir::homePath() + "/etc-xdg");
    kvbackup::RegisterPanels();
    kvinstall::RegisterPanels();
    KVSetShellStartHooks({ {}, app });
    ASSERT_TRUE(KVStartShell(qApp, {}));
    auto recorder = std::make_unique<C_KVCommandRecorder>(GetAppCenter()->GetCmdSwitch(),
        QList<uint32_t> {
            CMD_TOOL_SERVER_CONF_LOADED, CMD_TOOL_SCHEDULE_NEXT, CMD_TOOL_BACKUP_STARTED, CMD_TOOL_BACKUP_ENDED });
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
    bool tookOver = false;
    if (asked && (step == "signin" || step == "firstrun"))
        SignIn(gui, login, &tookOver);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            return (manager->GetState() == KVGUISTATE_BACKUP || manager->GetState() == KVGUISTATE_RESTORE)
                && gui->m_ready && gui->isVisible();
        },
        kStartMs));
    Say("ON TAB " + QString::number(manager->GetState()));
    if (step == "firstrun")
        WaitForFirstRun(login, tookOver, *recorder);
    Say("HIDDEN NOW " + GetAppCenter()->GetConf("hidden"));
    if (step == "settings")
        FlipHidden(gui, manager, *recorder);
    ASSERT_FALSE(HasFatalFailure());
    if (step == "check")
        Shot(gui, "window-restarted");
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
        env.insert(kLoginVariable, m_login);
        env.insert(kvpowercut::ServiceDataVariable(), m_standin.DataDir());
        child->setProcessEnvironment(env);
        child->setProcessChannelMode(QProcess::MergedChannels);
        child->start();
        return child;
    }

    // One run of the step, cut at the change given (0: none); its output. Cut says whether it was.
    QByteArray Run(const QString& step, uint64_t at, bool* cut)
    {
        m_fs.FreezeAfter(at);
        return RunArmed(step, QString("change %1").arg(at), cut);
    }
    // The same, cut where the freeze armed before says; where is its name in the printed line.
    QByteArray RunArmed(const QString& step, const QString& where, bool* cut)
    {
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
        Say(QString("cut %1 (window %2, %3, %4): %5\n  lost: %6")
                .arg(m_cuts)
                .arg(step, where, random ? "random subset" : "all unsynced", change,
                    lost.isEmpty() ? QString("nothing") : lost.join("; ")));
        EXPECT_TRUE(m_fs.Mount());
        return output;
    }

    // What is stored, read through a centre of this process over the HOME.
    void WithStored(const std::function<void(C_KVAppCenter*)>& look)
    {
        ASSERT_TRUE(kvtest::InstallSelectionLayer());
        RegisterDataTypes();
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, Home() + "/etc-xdg");
        const QByteArray home = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(Home()));
        CreateAppCenter(15, 0x27, m_app);
        C_KVAppCenter* centre = GetAppCenter();
        ASSERT_NE(centre, nullptr);
        centre->LoadConf(true);
        look(centre);
        centre->DiscardConfOnClose();
        delete centre;
        qputenv("HOME", home);
    }

    // The account and the hidden-files setting as stored.
    void CheckStored(const QStringList& allowed)
    {
        WithStored([&](C_KVAppCenter* centre) {
            C_KVDataLoginInfo login;
            QString text = centre->GetConf("LoginInfo");
            EXPECT_TRUE(login.DeSerialize(text)) << "the account survives every cut";
            EXPECT_EQ(login.GetLogin(), kLogin);
            const QString hidden = centre->ConfExists("hidden") ? centre->GetConf("hidden") : QString("<absent>");
            EXPECT_TRUE(allowed.contains(hidden)) << hidden.toStdString();
        });
    }

    C_KVPowerCutFs m_fs;
    C_KVStandinLauncher m_standin;
    QTemporaryDir m_appDir;
    QString m_app;
    QString m_login = kLogin;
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

// The wizard's first sign-in of this computer, each cut point from the same HOME before it with an
// account of its own.
class PowerCutFirstSignIn : public PowerCutWindow
{
protected:
    void SetUp() override
    {
        PowerCutWindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (int i = 0; i < 6; ++i)
            ASSERT_TRUE(WriteFile(
                Home() + QString("/Documents/notes/note %1.txt").arg(i), QByteArray(3000 + i * 700, char('a' + i))));
        ASSERT_TRUE(m_fs.Unmount());
        ASSERT_EQ(QProcess::execute("cp", { "-a", m_fs.Backing() + "/.", m_pristine.path() }), 0);
        ASSERT_TRUE(m_fs.Mount());
    }

    // The HOME as it was before any sign-in.
    void Reset()
    {
        ASSERT_TRUE(m_fs.Unmount());
        const QDir backing(m_fs.Backing());
        for (const QFileInfo& entry : backing.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            ASSERT_TRUE(entry.isDir() ? QDir(entry.filePath()).removeRecursively() : QFile::remove(entry.filePath()));
        ASSERT_EQ(QProcess::execute("cp", { "-a", m_pristine.path() + "/.", m_fs.Backing() }), 0);
        ASSERT_TRUE(m_fs.Mount());
    }

    // Every stored file reads: the settings with the account of this login when it is there (and its
    // set when one must be), the selection and the vault registry.
    void CheckWhatIsLeft(bool withSet)
    {
        WithStored([&](C_KVAppCenter* centre) {
            QString text = centre->GetConf("LoginInfo");
            C_KVDataLoginInfo login;
            if (!text.isEmpty() || withSet) {
                EXPECT_TRUE(login.DeSerialize(text)) << "a whole account or none";
                EXPECT_EQ(login.GetLogin(), m_login);
            }
            if (withSet) {
                EXPECT_TRUE(login.GetBackupInfo() && !login.GetBackupInfo()->m_name.isEmpty()) << "knows its set";
            }
            EXPECT_TRUE(CreateBackupSelection());
            EXPECT_TRUE(InitBackupSelection());
            EXPECT_FALSE(GetBackupSelection() && GetBackupSelection()->LoadFailed()) << "the selection reads";
            DeleteBackupSelection();
            ValueList registry(C_KVMetaVaultInfo::RegistryFileName());
            if (QFile::exists(registry.GetFileName())) {
                EXPECT_TRUE(registry.Load(true) && registry.Exists("LastID")) << "the vault registry reads";
            }
        });
    }

    QTemporaryDir m_pristine;
};

// Where the first sign-in is cut: after the changes matching each pattern in turn (the marks are
// the child's, made just before its clicks), that many changes more; and what the next window does.
struct s_SignInCut {
    const char* what;
    QStringList after;
    uint64_t count;
    const char* next;
};

TEST_F(PowerCutFirstSignIn, CutAnywhereTheNextWindowIsSignedInOrTakesOverTheSetAndStoresEveryFileOnce)
{
    const QString settings = QStringLiteral("LocalConfig\\.cfg");
    const QString selection = QStringLiteral("/Selection/");
    const char* made = "asked again and made the set";
    const char* taken = "asked again and took over the set";
    const char* straight = "signed in by itself";
    // The set is made on the service, then the selection stored; the start-up with the set resets the
    // listing caches, signs in and stores the login with the set before the first run.
    const std::vector<s_SignInCut> points = {
        { "before the account is stored", { "mark-login$", settings }, 0, made },
        { "the set made, its login not yet stored", { "mark-set$", settings }, 0, taken },
        { "after the selection is stored", { "mark-set$", "^rename .*" + selection, "^(?!.*" + selection + ")" }, 0,
            taken },
        { "after the login is stored", { "mark-set$", "^mkdir .*/cache/#", "^rename .*" + settings + "$", "^fsyncdir" },
            1, straight },
        { "before the first run", { "mark-set$", "^create .*/GlobalFilter\\." }, 0, straight },
    };
    const int documents = int(kvpowercut::Sizes(Home() + "/Documents").size());
    // The long pass cuts each point a second time, in the other mode.
    const size_t rounds = qEnvironmentVariable("KV_POWERCUT_LONG") == QLatin1String("1") ? 2 : 1;
    for (size_t run = 0; run < rounds * points.size(); ++run) {
        const size_t i = run % points.size();
        SCOPED_TRACE(points[i].what);
        if (run > 0)
            Reset();
        ASSERT_FALSE(HasFatalFailure());
        m_login = QString("first.%1@example.org").arg(run);
        ASSERT_TRUE(m_standin.AddAccount(m_login, kPassword));
        m_fs.FreezeAfterMatches(points[i].after, points[i].count);
        bool cut = false;
        const QByteArray first = RunArmed("firstrun", points[i].what, &cut);
        ASSERT_TRUE(cut) << "the cut point never came: " << first.toStdString();
        const int sets = kvpowercut::SetsOnService(m_standin.DataDir(), m_login);
        CheckWhatIsLeft(false);
        // Made at the start, before the sign-in: what starts the client after the power comes back.
        EXPECT_FALSE(QDir(Home() + "/.config/autostart").entryList({ "*.desktop" }, QDir::Files).isEmpty())
            << "the autostart entry is gone";

        const QByteArray again = RunArmed("firstrun", "uncut", &cut);
        ASSERT_FALSE(cut);
        ASSERT_TRUE(again.contains(kvpowercut::Done())) << again.toStdString();
        const QString next = !again.contains("ASKED") ? straight : again.contains("TAKEOVER") ? taken : made;
        Say(QString("  sets on the service after the cut: %1; the next window %2").arg(sets).arg(next));
        EXPECT_EQ(next, QString(points[i].next)) << again.toStdString();
        if (sets > 0) {
            EXPECT_FALSE(again.contains("NEW SET")) << "a second set: " << again.toStdString();
        }
        EXPECT_EQ(kvpowercut::SetsOnService(m_standin.DataDir(), m_login), 1);
        EXPECT_TRUE(EachOnceOnService(Home() + "/Documents", m_standin.DataDir(), m_login));
        const QMap<QString, int> uploads = m_standin.Uploads(m_login);
        EXPECT_EQ(uploads.size(), documents) << QStringList(uploads.keys()).join(", ").toStdString();
        for (auto it = uploads.begin(); it != uploads.end(); ++it)
            EXPECT_EQ(it.value(), 1) << "sent once: " << it.key().toStdString();
        CheckWhatIsLeft(true);
        QStringList temporaries;
        QDirIterator it(Home(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            if (it.next().contains(QLatin1String(".kvtmp-")))
                temporaries << it.filePath();
        EXPECT_EQ(temporaries, QStringList()) << "what cut saves left stays no longer than a start";
    }
    Say(QString("%1 cuts").arg(m_cuts));
}

} // namespace
