// The main job as the README tells it: the shipped core options, the stand-in with the demo account
// that scripts/run.sh gives it, the README's e-mail and password on the sign-in page, the first
// backup of a file in HOME, and the quit the README names, through the window's own controls.
#include "foundation/KVCommandID.h"
#include "gui/backup/C_KVBackupEltPanel.h"
#include "gui/backup/C_KVBackupOptDlg.h"
#include "gui/backup/C_KVBackupRestoreFinishedDlg.h"
#include "gui/backup/C_KVBackupRestorePanel.h"
#include "gui/backup/C_KVBackupSavePanel.h"
#include "gui/install/C_KVBackupConfigPanel.h"
#include "gui/install/C_KVBackupInstallMultiPanel.h"
#include "gui/install/C_KVLineEdit.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVCheckBox.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVRadioButton.h"
#include "platform/C_KVLoginItemList.h"
#include "tests/gui/journeys/KVGuiJourneyKit.h"
#include "tests/gui/shell/KVShellHands.h"
#include "tests/support/KVRunScript.h"

#include <QEventLoop>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <signal.h>

using namespace kvjourneys;

namespace {

QString SourceText(const QString& relative)
{
    QFile file(QStringLiteral(KV_TEST_SOURCE_DIR "/") + relative);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The KEY=value lines of scripts/demo-account, which scripts/run.sh sources.
QMap<QString, QString> DemoAccount()
{
    QMap<QString, QString> values;
    for (const QString& line : SourceText("scripts/demo-account").split('\n')) {
        const int equal = line.indexOf('=');
        if (!line.startsWith('#') && equal > 0)
            values.insert(line.left(equal).trimmed(), line.mid(equal + 1).trimmed());
    }
    return values;
}

// What the README's main job says: the e-mail and password to type, and the menu and entry to quit.
struct s_Readme {
    QString login;
    QString password;
    QString quitMenu;
    QString quitEntry;
};

s_Readme ReadmeSteps()
{
    const QString readme = SourceText("README.md").simplified();
    s_Readme steps;
    const QRegularExpressionMatch signIn
        = QRegularExpression("type the e-mail `([^`]+)` and the password `([^`]+)`").match(readme);
    steps.login = signIn.captured(1);
    steps.password = signIn.captured(2);
    const QRegularExpressionMatch quit
        = QRegularExpression(R"(quitting the client \([^)]*?(\w+) > (\w+)[^)]*\))").match(readme);
    steps.quitMenu = quit.captured(1);
    steps.quitEntry = quit.captured(2);
    return steps;
}

// Widgets shown over the corner control, other than its own parents and children.
QStringList Covering(QWidget* control, QWidget* window)
{
    QStringList over;
    const QRect area(control->mapTo(window, QPoint(0, 0)), control->size());
    for (QWidget* other : window->findChildren<QWidget*>()) {
        if (other == control || !other->isVisible() || other->isAncestorOf(control) || control->isAncestorOf(other))
            continue;
        if (QRect(other->mapTo(window, QPoint(0, 0)), other->size()).intersects(area))
            over << other->metaObject()->className() + QString(" ") + other->objectName();
    }
    return over;
}

// The visible texts of the labels and buttons below root.
QStringList ShownTexts(QWidget* root)
{
    QStringList texts;
    for (QLabel* label : Visible<QLabel>(root))
        texts << label->text();
    for (QAbstractButton* button : Visible<QAbstractButton>(root))
        texts << button->text();
    return texts;
}

class MainJob : public GuiJourney
{
protected:
    void SetUp() override
    {
        m_account = DemoAccount();
        m_secrets << m_account.value("KV_DEMO_PASSWORD");
        GuiJourney::SetUp();
    }
    // As scripts/run.sh starts it.
    QStringList StandinArguments() const override
    {
        return { "--account", m_account.value("KV_DEMO_LOGIN") + ":" + m_account.value("KV_DEMO_PASSWORD") };
    }
    // A grab of the window in the build's screenshots/.
    void MainShot(const QString& name)
    {
        QDir().mkpath(QCoreApplication::applicationDirPath() + "/../screenshots");
        const QString path = QCoreApplication::applicationDirPath() + "/../screenshots/mainjob-" + name + ".png";
        EXPECT_TRUE(m_gui->grab().save(path)) << path.toStdString();
        C_KVShotList::Shots() << QDir::cleanPath(path);
    }

    QMap<QString, QString> m_account;
};

} // namespace

TEST(MainJobText, TheReadmeRunShAndTheDemoAccountNameTheSameAccount)
{
    const QMap<QString, QString> account = DemoAccount();
    ASSERT_FALSE(account.value("KV_DEMO_LOGIN").isEmpty());
    ASSERT_FALSE(account.value("KV_DEMO_PASSWORD").isEmpty());
    const s_Readme readme = ReadmeSteps();
    EXPECT_EQ(readme.login, account.value("KV_DEMO_LOGIN"));
    EXPECT_EQ(readme.password, account.value("KV_DEMO_PASSWORD"));
    EXPECT_EQ(readme.quitMenu, QString("Help"));
    EXPECT_EQ(readme.quitEntry, QString("Quit"));
    // run.sh reads the same file and gives the stand-in nothing else.
    const QString run = SourceText("scripts/run.sh");
    EXPECT_TRUE(run.contains("\n. scripts/demo-account\n"));
    EXPECT_TRUE(run.contains(R"(--account "$KV_DEMO_LOGIN:$KV_DEMO_PASSWORD")"));
    EXPECT_FALSE(run.contains(account.value("KV_DEMO_PASSWORD"))) << "one place for the password";
}

TEST_F(MainJob, TheReadmesAccountSignsInBacksUpAFileOfHomeAndQuitsThroughTheHelpMenu)
{
    const s_Readme readme = ReadmeSteps();
    ASSERT_FALSE(readme.login.isEmpty());
    ASSERT_TRUE(WriteFile(m_home.Sub("Documents/report.txt"), QByteArray(1200000, 'r')));
    StartClient();
    ASSERT_FALSE(HasFatalFailure());

    // The sign-in page, typed as the README says.
    ASSERT_TRUE(WaitForState(KVGUISTATE_INSTALL));
    auto* page = m_gui->GetMainPanel()->findChild<C_KVBackupInstallMultiPanel*>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return m_gui->isVisible() && page->isVisible(); }, kStartMs));
    MainShot("1-sign-in");
    QTest::keyClicks(page->EmailField(), readme.login);
    QTest::keyClicks(page->PasswordField(), readme.password);
    {
        // No check refuses the README's account; a box would be answered and named here.
        kvshell::C_KVBoxAnswer refused(kvshell::Press(0));
        QTest::mouseClick(page->ContinueButton(), Qt::LeftButton);
        ASSERT_TRUE(kvtest::WaitUntil(
            [&] { return refused.Answered() || (page->State() == KVINSTALLMULTI_NEW && page->isEnabled()); },
            kStartMs));
        ASSERT_FALSE(refused.Answered()) << refused.Texts().join(" ").toStdString();
    }
    QTest::mouseClick(page->ContinueButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitForState(KVGUISTATE_BACKUP));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return m_gui->m_ready; }, kStartMs));

    // The first backup takes the file of HOME.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Stored(readme.login, { "/report.txt" }); }, kBackupMs))
        << StoredNames(readme.login).toStdString();
    auto* backup = Find<C_KVBackupSavePanel>();
    ASSERT_NE(backup, nullptr);
    const QRegularExpression english(R"(\d (B|KB|MB|GB)\b)");
    const QRegularExpression french(R"(\d (o|Ko|Mo|Go)\b)");
    // The tab counts the file once its upload is over: 1,200,000 bytes.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return ShownTexts(backup).contains("1.14 MB"); }, kBackupMs))
        << ShownTexts(backup).join(" | ").toStdString();
    EXPECT_FALSE(ShownTexts(m_gui).join('\n').contains(french)) << ShownTexts(m_gui).join(" | ").toStdString();

    // The header's controls: shown, and nothing lies over them; on the tabs Help > Quit is the way out.
    QWidget* quit = m_gui->GetMainPanel()->QuitButton();
    QMenuBar* bar = m_gui->GetMenuBar();
    ASSERT_NE(quit, nullptr);
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(quit->isVisible());
    for (QWidget* control : QList<QWidget*>({ m_gui->GetMainPanel()->MinimizeButton(), bar })) {
        EXPECT_TRUE(control->isVisible()) << control->objectName().toStdString();
        EXPECT_EQ(Covering(control, m_gui), QStringList()) << control->objectName().toStdString();
    }
    MainShot("2-backup-tab");
    ASSERT_TRUE(OpenTab(KVGUISTATE_CONFIG));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return ShownTexts(m_gui).join('\n').contains(english); }, kStartMs))
        << ShownTexts(m_gui).join(" | ").toStdString();
    EXPECT_FALSE(ShownTexts(m_gui).join('\n').contains(french)) << ShownTexts(m_gui).join(" | ").toStdString();
    MainShot("3-settings-tab");
    // Launch at startup, on by default, is ticked because its entry was written in the fresh HOME.
    QList<C_KVLoginItemList::s_Item> items;
    ASSERT_TRUE(C_KVLoginItemList::Read(items));
    EXPECT_EQ(items.size(), 1);
    EXPECT_TRUE(Find<C_KVBackupConfigPanel>()->StartupBox()->isChecked());

    // The quit image asks first; No keeps the client.
    {
        kvshell::C_KVBoxAnswer no(kvshell::Press(1));
        QTest::mouseClick(quit, Qt::LeftButton);
        ASSERT_TRUE(no.Answered());
        EXPECT_EQ(no.Texts(), QStringList({ "Are you sure you want to quit KVBackup?" }));
        EXPECT_TRUE(m_gui->isVisible());
    }

    // The README's menu and entry, clicked, end the application's loop.
    QAction* menu = nullptr;
    for (QAction* one : bar->actions())
        if (one->text() == readme.quitMenu)
            menu = one;
    ASSERT_NE(menu, nullptr) << readme.quitMenu.toStdString();
    ASSERT_NE(menu->menu(), nullptr);
    QAction* entry = nullptr;
    for (QAction* one : menu->menu()->actions())
        if (one->text() == readme.quitEntry)
            entry = one;
    ASSERT_NE(entry, nullptr) << readme.quitEntry.toStdString();
    kvshell::C_KVBoxAnswer yes(kvshell::Press(0));
    QEventLoop application;
    bool opened = false;
    QTimer::singleShot(0, bar, [&] {
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu).center());
        opened = kvtest::WaitUntil([&] { return menu->menu()->isVisible(); }, kStartMs);
        if (opened)
            QTest::mouseClick(
                menu->menu(), Qt::LeftButton, Qt::NoModifier, menu->menu()->actionGeometry(entry).center());
        else
            application.exit(7);
    });
    EXPECT_EQ(application.exec(), 0);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(yes.Answered());
}

namespace {

bool WriteProgram(const QString& path, const QByteArray& text)
{
    if (!WriteFile(path, text))
        return false;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool Alive(const QString& pidFile)
{
    QFile file(pidFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const pid_t pid = pid_t(file.readAll().trimmed().toInt());
    return pid > 0 && ::kill(pid, 0) == 0;
}

} // namespace

// scripts/run.sh itself over stand-ins of its programs: the client's end, however it comes, ends the
// stand-in service and the watcher daemon that the script started.
TEST(MainJobScript, TheClientsEndStopsTheStandinAndTheWatcher)
{
    QTemporaryDir tree;
    ASSERT_TRUE(tree.isValid());
    const QString root = tree.path() + "/";
    ASSERT_TRUE(WriteFile(root + "scripts/run.sh", SourceText("scripts/run.sh").toUtf8()));
    ASSERT_TRUE(WriteFile(root + "scripts/demo-account", SourceText("scripts/demo-account").toUtf8()));
    // Nothing to install or build: the programs below stand for the built ones.
    ASSERT_TRUE(WriteProgram(root + "scripts/setup.sh", "#!/usr/bin/env bash\ntrue\n"));
    ASSERT_TRUE(WriteProgram(root + "fake/cmake", "#!/usr/bin/env bash\ntrue\n"));
    const QByteArray service = "#!/usr/bin/env bash\necho $$ > \"$KV_FAKE_DIR/standin.pid\"\n"
                               "while [ $# -gt 0 ]; do\n"
                               "  [ \"$1\" = --port-file ] && echo 8711 > \"$2\"\n"
                               "  [ \"$1\" = --account ] && echo \"$2\" > \"$KV_FAKE_DIR/account\"\n"
                               "  shift\ndone\nexec sleep 600\n";
    ASSERT_TRUE(WriteProgram(root + "build/bin/kvstandin", service));
    ASSERT_TRUE(WriteProgram(root + "build/bin/KVMacFSWatcher",
        "#!/usr/bin/env bash\necho $$ > \"$KV_FAKE_DIR/watcher.pid\"\nexec sleep 600\n"));
    // The client ends as a quit through its window ends it.
    ASSERT_TRUE(WriteProgram(root + "build/bin/KVBackup",
        "#!/usr/bin/env bash\nfor _ in $(seq 1 600); do\n"
        "  [ -s \"$KV_FAKE_DIR/standin.pid\" ] && [ -s \"$KV_FAKE_DIR/watcher.pid\" ] && break\n  sleep 0.05\ndone\n"
        "[ -s \"$KV_FAKE_DIR/watcher.pid\" ] && touch \"$KV_FAKE_DIR/both-ran\"\nexit 0\n"));

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", root + "fake:" + env.value("PATH"));
    env.insert("KV_FAKE_DIR", root);
    // What run.sh keeps and its temporary folder land in the tree.
    env.insert("HOME", root + "home");
    env.insert("TMPDIR", root);
    env.remove("XDG_DATA_HOME");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start("bash", { root + "scripts/run.sh" });
    ASSERT_TRUE(run.waitForFinished(120000)) << run.readAll().toStdString();
    const QString output = QString::fromUtf8(run.readAll());
    EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(root + "both-ran")) << "the client ran while both were up";
    EXPECT_FALSE(Alive(root + "standin.pid")) << output.toStdString();
    EXPECT_FALSE(Alive(root + "watcher.pid")) << output.toStdString();
    EXPECT_TRUE(output.contains("stopped the stand-in service and the watcher daemon")) << output.toStdString();
    const QMap<QString, QString> account = DemoAccount();
    QFile given(root + "account");
    ASSERT_TRUE(given.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(given.readAll()).trimmed(),
        account.value("KV_DEMO_LOGIN") + ":" + account.value("KV_DEMO_PASSWORD"));
}

namespace {

using kvshell::C_KVModalHand;

// scripts/run.sh run twice on one HOME, with the real client driven in its program's place: the
// stand-in and its data folder are the script's own.
class MainJobTwice : public MainJob
{
protected:
    void SetUp() override
    {
        m_account = DemoAccount();
        m_secrets << m_account.value("KV_DEMO_PASSWORD");
        ASSERT_TRUE(m_run.IsValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, m_home.Sub("etc-xdg"));
        m_app = m_appDir.path() + "/";
        ASSERT_TRUE(WriteFile(m_app + "options.txt", "WaitBeforeCompare=0\n"));
        kvbackup::RegisterPanels();
        kvinstall::RegisterPanels();
    }
    void TearDown() override
    {
        if (HasFailure())
            std::cout << "---- run.sh ----\n" << m_run.Output().toStdString() << std::endl;
        GuiJourney::TearDown();
        m_run.Quit();
    }
    // run.sh started on the HOME, then the client over the shipped core options pointed at its stand-in.
    void StartRun()
    {
        ASSERT_TRUE(m_run.Start(m_home.Path(), m_port)) << m_run.Output().toStdString();
        m_port = QUrl(m_run.BaseUrl()).port();
        QFile shipped(QStringLiteral(KV_TEST_PROGRAM_DIR "/CoreConf.ini"));
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
        QByteArray options = shipped.readAll();
        options.replace("http://127.0.0.1:8711/", m_run.BaseUrl().toUtf8());
        ASSERT_TRUE(WriteFile(m_app + "CoreConf.ini", kvtest::WithComputerRoot(options, m_home.Path())));
        StartClient();
    }
    // Help > Quit answered Yes, the client ended as the program ends it, then run.sh's end.
    void QuitRun()
    {
        QMenuBar* bar = m_gui->GetMenuBar();
        ASSERT_NE(bar, nullptr);
        QAction* help = nullptr;
        for (QAction* one : bar->actions())
            if (one->text() == "Help")
                help = one;
        ASSERT_TRUE(help && help->menu());
        QAction* quit = nullptr;
        for (QAction* one : help->menu()->actions())
            if (one->text() == "Quit")
                quit = one;
        ASSERT_NE(quit, nullptr);
        kvshell::C_KVBoxAnswer yes(kvshell::Press(0));
        QEventLoop application;
        QTimer::singleShot(0, bar, [&] {
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(help).center());
            if (kvtest::WaitUntil([&] { return help->menu()->isVisible(); }, kStartMs))
                QTest::mouseClick(
                    help->menu(), Qt::LeftButton, Qt::NoModifier, help->menu()->actionGeometry(quit).center());
            else
                application.exit(7);
        });
        ASSERT_EQ(application.exec(), 0);
        ASSERT_TRUE(yes.Answered());
        m_capture.reset();
        KVEndRun(m_gui);
        m_gui = nullptr;
        // The client's end stops every event loop, as the program's end does: the next run starts afresh.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QApplication::exec();
        ASSERT_TRUE(m_run.Quit()) << m_run.Output().toStdString();
    }
    // How often each item was uploaded to the stand-in since run.sh started it; total -1: no answer.
    QMap<QString, int> Uploads(int* total)
    {
        long status = 0;
        const QByteArray text = C_KVStandinLauncher::Fetch(
            m_run.BaseUrl() + "standin/uploads?login=" + QUrl::toPercentEncoding(Login()), &status);
        const QList<QByteArray> lines = text.split('\n');
        QMap<QString, int> counts;
        *total = status == 200 && lines.first().startsWith("total ") ? lines.first().mid(6).toInt() : -1;
        for (int i = 1; i < lines.size(); ++i)
            if (const QList<QByteArray> fields = lines.at(i).split('\t'); fields.size() == 3)
                counts[QString::fromUtf8(fields.at(2))] += fields.at(0).toInt();
        return counts;
    }
    QString Login() const { return m_account.value("KV_DEMO_LOGIN"); }

    C_KVRunScript m_run;
    int m_port = 0;
};

} // namespace

// The README's main job twice: the first run signs in, backs up and quits; the second signs in with
// the stored login on the same service data, shows the first run's files backed up, uploads none of
// them again and restores them.
TEST_F(MainJobTwice, TheSecondRunKeepsTheFirstRunsBackupAndRestoresIt)
{
    const QMap<QString, QByteArray> files
        = { { "report.txt", QByteArray(1200000, 'r') }, { "notes.txt", QByteArray("two lines\nof notes\n") } };
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        ASSERT_TRUE(WriteFile(m_home.Sub("Documents/" + it.key()), it.value()));
    StartRun();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForState(KVGUISTATE_INSTALL));
    auto* page = m_gui->GetMainPanel()->findChild<C_KVBackupInstallMultiPanel*>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return m_gui->isVisible() && page->isVisible(); }, kStartMs));
    QTest::keyClicks(page->EmailField(), Login());
    QTest::keyClicks(page->PasswordField(), m_account.value("KV_DEMO_PASSWORD"));
    QTest::mouseClick(page->ContinueButton(), Qt::LeftButton);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return page->State() == KVINSTALLMULTI_NEW && page->isEnabled(); }, kStartMs));
    QTest::mouseClick(page->ContinueButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitForState(KVGUISTATE_BACKUP));
    int total = 0;
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            const QMap<QString, int> uploads = Uploads(&total);
            return uploads.value("/report.txt") == 1 && uploads.value("/notes.txt") == 1;
        },
        kBackupMs))
        << QStringList(Uploads(&total).keys()).join(", ").toStdString();
    auto* backup = Find<C_KVBackupSavePanel>();
    ASSERT_NE(backup, nullptr);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return ShownTexts(backup).contains("1.14 MB"); }, kBackupMs))
        << ShownTexts(backup).join(" | ").toStdString();
    QuitRun();
    ASSERT_FALSE(HasFatalFailure());

    // The second run: straight to the Backup tab with the stored login, the first run's files shown.
    StartRun();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForState(KVGUISTATE_BACKUP)) << "state " << Manager()->GetState();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return m_gui->m_ready && m_gui->isVisible(); }, kStartMs));
    backup = Find<C_KVBackupSavePanel>();
    ASSERT_NE(backup, nullptr);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return ShownTexts(backup).contains("1.14 MB"); }, kBackupMs))
        << ShownTexts(backup).join(" | ").toStdString();
    MainShot("twice-1-second-run");
    // Its backup run scans, the compare asks the service about the files it found, and nothing is
    // sent again; the run then watches for changes.
    const auto heard = [&](uint32_t id) { return m_capture->Contains(QString("ID:%1 ").arg(id)); };
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] { return heard(CMD_TOOL_SCAN_PHASE_DONE) && heard(CMD_TOOL_RET_VAULT_EXIST_LIST_PTR); }, kBackupMs));
    EXPECT_EQ(Uploads(&total), (QMap<QString, int>()));
    EXPECT_EQ(total, 0);

    // Both files deleted, then restored through the documents tile of the Restore tab.
    for (const QString& name : files.keys())
        ASSERT_TRUE(QFile::remove(m_home.Sub("Documents/" + name)));
    ASSERT_TRUE(OpenTab(KVGUISTATE_RESTORE));
    auto* restore = Find<C_KVBackupRestorePanel>();
    ASSERT_NE(restore, nullptr);
    C_KVBackupEltPanel* tile = restore->GetRestoreEltPanel(KVCATEGORY_DOCUMENTS);
    ASSERT_NE(tile, nullptr);
    {
        C_KVModalHand<C_KVBackupOptDlg> choose([&](C_KVBackupOptDlg* dialog) {
            QTest::mouseClick(dialog->AutomaticOption(), Qt::LeftButton, Qt::NoModifier,
                QPoint(6, dialog->AutomaticOption()->height() / 2));
            QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        });
        QTest::mouseClick(tile->Button(), Qt::LeftButton);
        ASSERT_TRUE(kvtest::WaitUntil([&] { return choose.Answered() && !tile->IsBusy(); }, kStartMs));
    }
    ASSERT_TRUE(restore->RestoreButton()->isEnabled());
    QString heading;
    C_KVModalHand<C_KVBackupRestoreFinishedDlg> report([&](C_KVBackupRestoreFinishedDlg* dialog) {
        heading = dialog->TitleLabel()->text();
        Shot("twice", "2-restore-report", dialog);
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    QTest::mouseClick(restore->RestoreButton(), Qt::LeftButton);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return report.Answered(); }, kBackupMs));
    EXPECT_EQ(heading.toStdString(),
        QCoreApplication::translate("C_KVBackupRestoreFinishedDlg", "Restore completed").toStdString());
    // Nothing was sent again meanwhile either.
    EXPECT_EQ(Uploads(&total), (QMap<QString, int>()));
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        QFile file(m_home.Sub("Documents/" + it.key()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << it.key().toStdString();
        EXPECT_TRUE(file.readAll() == it.value()) << it.key().toStdString();
    }
}
