// The user's journeys through the whole client, one test each, in the order they build on each other:
// every step through real widgets, checked on the stand-in and on disk, with a screenshot.
#include "core/C_KVAppCenter.h"
#include "core/command/C_KVCommand.h"
#include "core/command/I_KVCommandSwitch.h"
#include "data/C_KVDataUtils.h"
#include "foundation/C_KVToolCrypt.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVStringUtils.h"
#include "gui/backup/C_KVActivityLog.h"
#include "gui/backup/C_KVBackupCategoryConf.h"
#include "gui/backup/C_KVBackupCleanupDlg.h"
#include "gui/backup/C_KVBackupEltPanel.h"
#include "gui/backup/C_KVBackupOptDlg.h"
#include "gui/backup/C_KVBackupRestoreConfDlg.h"
#include "gui/backup/C_KVBackupRestoreFinishedDlg.h"
#include "gui/backup/C_KVBackupRestoreLog.h"
#include "gui/backup/C_KVBackupRestorePanel.h"
#include "gui/backup/C_KVBackupRestorePopup.h"
#include "gui/backup/C_KVBackupSavePanel.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/install/C_KVBackupConfigPanel.h"
#include "gui/install/C_KVBackupConfigWirelessPanel.h"
#include "gui/install/C_KVBackupInstallMultiPanel.h"
#include "gui/install/C_KVBackupInstallTovelPanel.h"
#include "gui/install/C_KVBackupOptionsDlg.h"
#include "gui/install/C_KVConfPanelCPUBandwidth.h"
#include "gui/install/C_KVLineEdit.h"
#include "gui/shell/C_KVBackupSystray.h"
#include "gui/widgets/C_KVBackupTree.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVCheckBox.h"
#include "gui/widgets/C_KVComboBox.h"
#include "gui/widgets/C_KVDataInfoTree.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVLinkLabel.h"
#include "gui/widgets/C_KVRadioButton.h"
#include "platform/C_KVLoginItemList.h"
#include "platform/C_KVProcProcessTable.h"
#include "platform/I_KVProcessTable.h"
#include "selection/C_KVBackupSelection.h"
#include "selection/C_KVDirectoryWatcher.h"
#include "tests/engine/KVStandinStore.h"
#include "tests/gui/journeys/KVGuiJourneyKit.h"
#include "tests/gui/shell/KVShellHands.h"
#include "tests/gui/trees/KVTreeTestKit.h"
#include "tests/support/KVDaemonNamedTable.h"
#include "tests/support/KVShippedSkin.h"

#include <QDateTime>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSet>
#include <QTableWidget>
#include <QTimer>

#include <unistd.h>

using namespace kvjourneys;

namespace {

const QString kLogin = QStringLiteral("first.user@example.org");
const QString kPassword = QStringLiteral("first-pass-7");
// The service's root of the documents category, under which it keeps each document by its name.
constexpr int32_t kRemoteDocuments = 13000;

using kvshell::C_KVModalHand;

// A file's bytes and modification date, to the second as the service keeps it.
struct s_OnDisk {
    QByteArray bytes;
    QDateTime modified;
    bool operator==(const s_OnDisk& other) const { return bytes == other.bytes && modified == other.modified; }
};
s_OnDisk OnDisk(const QString& path)
{
    QFile file(path);
    s_OnDisk found;
    if (file.open(QIODevice::ReadOnly))
        found.bytes = file.readAll();
    const QDateTime modified = QFileInfo(path).lastModified();
    found.modified = QDateTime::fromSecsSinceEpoch(modified.toSecsSinceEpoch());
    return found;
}

class Journeys : public GuiJourney
{
protected:
    void TearDown() override
    {
        GuiJourney::TearDown();
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.kill();
            m_daemon.waitForFinished(10000);
        }
        if (m_table) {
            SetProcessTable(nullptr);
            C_KVDirectoryWatcher::SetPipeFolder(m_previousPipeFolder);
        }
    }

    // The watcher daemon over the kernel's events of HOME, as a copy of its own name, with its pipes
    // in a folder of this journey; before the client starts.
    void StartDaemon()
    {
        ASSERT_TRUE(m_pipeDir.isValid());
        const QString pipes = m_pipeDir.path() + "/KVFSWatcher";
        m_previousPipeFolder = C_KVDirectoryWatcher::GetPipeFolder();
        C_KVDirectoryWatcher::SetPipeFolder(pipes);
        const QString program = m_pipeDir.path() + QString("/kvw%1").arg(::getpid());
        ASSERT_TRUE(QFile::copy(QStringLiteral(KV_TEST_PROGRAM_DIR "/KVMacFSWatcher"), program));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", m_home.Path());
        m_daemon.setProcessEnvironment(environment);
        m_daemon.setProgram(program);
        m_daemon.setArguments({ "--pipe-folder", pipes, "--events", "inotify" });
        m_daemon.start();
        ASSERT_TRUE(m_daemon.waitForStarted(10000));
        m_table = std::make_unique<C_KVDaemonNamedTable>(static_cast<qint32>(m_daemon.processId()));
        SetProcessTable(m_table.get());
    }
    // Runs follow each other at once: the one after the first full scan is the one that watches.
    void BackToBackRuns()
    {
        QFile options(m_app + "CoreConf.ini");
        ASSERT_TRUE(options.open(QIODevice::ReadOnly));
        QByteArray text = options.readAll();
        options.close();
        const QByteArray wait
            = R"("WAIT_BETWEEN_BACKUP", "description": "Minutes between two backup runs", "value": 60})";
        ASSERT_TRUE(text.contains(wait));
        text.replace(wait, R"("WAIT_BETWEEN_BACKUP", "description": "Minutes between two backup runs", "value": 0})");
        ASSERT_TRUE(WriteFile(m_app + "CoreConf.ini", text));
    }

    // The shipped skin copied as a deployment's customisation folder, these switches over it; the
    // arguments that start the client on it.
    QStringList SkinWith(const QMap<QString, bool>& switches)
    {
        const QString folder = m_appDir.path() + "/skin/";
        EXPECT_TRUE(kvtest::CopyShippedSkin(folder)) << folder.toStdString();
        QStringList entries;
        for (auto one = switches.constBegin(); one != switches.constEnd(); ++one)
            entries << QString(R"({"name": "%1", "description": "", "value": %2})")
                           .arg(one.key(), one.value() ? "true" : "false");
        if (!entries.isEmpty()) {
            EXPECT_TRUE(WriteFile(folder + "Mac/All/var.ini", ("[\n" + entries.join(",\n") + "\n]\n").toUtf8()));
        }
        return { "-custom", folder };
    }

    QTemporaryDir m_pipeDir;
    QString m_previousPipeFolder;
    QProcess m_daemon;
    std::unique_ptr<C_KVDaemonNamedTable> m_table;

    // The sign-in of a new computer: a refused password first, then the right one, the new backup
    // named after the computer, up to the Backup tab.
    void SignIn(const QString& journey)
    {
        ASSERT_TRUE(WaitForState(KVGUISTATE_INSTALL));
        auto* page = m_gui->GetMainPanel()->findChild<C_KVBackupInstallMultiPanel*>();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(kvtest::WaitUntil([&] { return m_gui->isVisible() && page->isVisible(); }, kStartMs));
        Shot(journey, "1-wizard");

        const QString refused = QStringLiteral("not-the-password");
        AddSecret(refused);
        QTest::keyClicks(page->EmailField(), kLogin);
        QTest::keyClicks(page->PasswordField(), refused);
        {
            kvshell::C_KVBoxAnswer answer(kvshell::Press(0));
            QTest::mouseClick(page->ContinueButton(), Qt::LeftButton);
            ASSERT_TRUE(kvtest::WaitUntil([&] { return answer.Answered() && page->isEnabled(); }, kStartMs));
            EXPECT_EQ(answer.Texts(), QStringList({ "This is an invalid Login." }));
        }
        EXPECT_EQ(Manager()->GetState(), KVGUISTATE_INSTALL);
        EXPECT_EQ(page->State(), KVINSTALLMULTI_LOGIN);
        Shot(journey, "2-refused");

        page->PasswordField()->clear();
        QTest::keyClicks(page->PasswordField(), kPassword);
        QTest::mouseClick(page->ContinueButton(), Qt::LeftButton);
        ASSERT_TRUE(
            kvtest::WaitUntil([&] { return page->State() == KVINSTALLMULTI_NEW && page->isEnabled(); }, kStartMs));
        EXPECT_FALSE(page->NameField()->text().isEmpty()) << "the new backup is named after the computer";
        Shot(journey, "3-new-backup");
        QTest::mouseClick(page->ContinueButton(), Qt::LeftButton);
        ASSERT_TRUE(WaitForState(KVGUISTATE_BACKUP));
        ASSERT_TRUE(kvtest::WaitUntil([&] { return m_gui->m_ready; }, kStartMs));
        EXPECT_TRUE(m_gui->GetMainPanel()->TabButton(KVGUISTATE_BACKUP)->IsTabActivated());
        EXPECT_FALSE(m_gui->GetMainPanel()->TabButton(KVGUISTATE_BACKUP)->isHidden());
        Shot(journey, "4-backup-tab");
    }

    C_KVBackupSavePanel* BackupTab() const { return Find<C_KVBackupSavePanel>(); }
    C_KVBackupConfigPanel* SettingsTab() const { return Find<C_KVBackupConfigPanel>(); }
    QString Setting(const QString& key) const { return GetAppCenter()->GetConf(key); }

    // Files of these names and sizes in Documents, each of its own bytes.
    QMap<QString, QByteArray> MakeDocuments(const QMap<QString, int>& sizes)
    {
        QMap<QString, QByteArray> made;
        int n = 0;
        for (auto it = sizes.constBegin(); it != sizes.constEnd(); ++it, ++n) {
            QByteArray bytes(it.value(), char('a' + n % 26));
            bytes.replace(0, std::min(bytes.size(), 12), it.key().toUtf8().left(12));
            EXPECT_TRUE(WriteFile(m_home.Sub("Documents/" + it.key()), bytes)) << it.key().toStdString();
            made.insert(it.key(), bytes);
        }
        return made;
    }

    // The name of each document the service holds whose plain bytes differ from the file's.
    QStringList DifferentOnService(const QMap<QString, QByteArray>& documents)
    {
        QStringList different;
        for (auto it = documents.constBegin(); it != documents.constEnd(); ++it) {
            const kvstore::s_Stored stored = kvstore::StoredFile(m_standin.DataDir(), kRemoteDocuments, "/" + it.key());
            const QByteArray plain = stored.found ? kvstore::OpenSslDecrypt(stored.content, C_KVToolCrypt::kHeaderSize,
                                         "3a915ce708b46fd2", m_appDir.path())
                                                  : QByteArray();
            // The cipher pads the last block.
            if (!stored.found || plain.left(it.value().size()) != it.value() || plain.size() - it.value().size() >= 8)
                different << it.key();
        }
        return different;
    }

    // The state texts of the Backup tab's upload log, by the file name of each row.
    QMap<QString, QString> Rows() const
    {
        QMap<QString, QString> rows;
        QTableWidget* table = BackupTab()->LogTable();
        for (int row = 0; row < table->rowCount(); ++row) {
            QTableWidgetItem* name = table->item(row, 0);
            if (!name)
                continue;
            QString state;
            if (auto* bar = qobject_cast<QProgressBar*>(table->cellWidget(row, 3)))
                state = bar->format();
            else if (QTableWidgetItem* action = table->item(row, 3))
                state = action->text();
            rows.insert(name->text().mid(name->text().lastIndexOf('/') + 1), state);
        }
        return rows;
    }
};

TEST_F(Journeys, FirstInstallAndSignInLeadToTheBackupTabAndTheDocumentsReachTheService)
{
    AddAccount(kLogin, kPassword);
    ASSERT_TRUE(WriteFile(m_home.Sub("Documents/letter.doc"), "Dear user"));
    ASSERT_TRUE(WriteFile(m_home.Sub("Documents/notes.txt"), QByteArray(70000, 'n')));
    StartClient();
    ASSERT_FALSE(HasFatalFailure());
    SignIn("1");
    ASSERT_FALSE(HasFatalFailure());

    // The new set takes the documents, chosen automatically.
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            return Stored(kLogin, { "/letter.doc", "/notes.txt" });
        },
        kBackupMs))
        << StoredNames(kLogin).toStdString();
    Shot("1", "4-backed-up");

    // A second client of the same user ends at once, with 0, and leaves this one running.
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", m_home.Path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QStringLiteral(KV_TEST_PROGRAM_DIR "/KVBackup"), QStringList());
    ASSERT_TRUE(second.waitForStarted(30000));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return second.state() == QProcess::NotRunning; }, 60000))
        << second.readAll().toStdString();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
    EXPECT_EQ(Manager()->GetState(), KVGUISTATE_BACKUP);

    // The password typed is nowhere in the client's files.
    QDirIterator files(m_home.Path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.size() > 8 * 1024 * 1024 || !file.open(QIODevice::ReadOnly))
            continue;
        EXPECT_FALSE(file.readAll().contains(kPassword.toUtf8())) << file.fileName().toStdString();
    }
}

// The deployment's install mode, written into the client's core options before it starts.
void SetInstallMode(const QString& app, const QByteArray& mode)
{
    QFile file(app + "CoreConf.ini");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray options = file.readAll();
    file.close();
    const int list = options.indexOf("\n[");
    ASSERT_GE(list, 0);
    options.insert(list + 2, "\n    {\"name\": \"INSTALL_MODE\", \"description\": \"\", \"value\": " + mode + "},");
    ASSERT_TRUE(WriteFile(app + "CoreConf.ini", options));
}

TEST_F(Journeys, AccountCreationLeadsThroughTheAccountOptionsToTheBackupTabAndTheFirstBackupGoesIntoTheNewAccount)
{
    const QString login = QStringLiteral("second.user");
    const QString password = QStringLiteral("second-pass-8");
    AddSecret(password);
    SetInstallMode(m_app, "0");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WriteFile(m_home.Sub("Documents/report.txt"), "Quarterly figures"));
    StartClient();
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_TRUE(WaitForState(KVGUISTATE_INSTALL));
    auto* wizard = m_gui->GetMainPanel()->findChild<C_KVBackupInstallTovelPanel*>();
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return m_gui->isVisible() && wizard->isVisible(); }, kStartMs));
    EXPECT_TRUE(LabelTexts(wizard).contains("Welcome to " + GetGUICenter()->GetApplicationName()))
        << LabelTexts(wizard).join(" | ").toStdString();
    Shot("2", "1-choice");

    const QList<QAbstractButton*> create = Visible<QAbstractButton>(
        wizard, [](QAbstractButton* button) { return button->text() == "Create a new account"; });
    ASSERT_EQ(create.size(), 1);
    QTest::mouseClick(create[0], Qt::LeftButton);
    ASSERT_EQ(wizard->Page(), KVINSTALLTOVEL_CREATE);
    QTest::keyClicks(wizard->NewLoginField(), login);
    QTest::keyClicks(wizard->NewPasswordField(), password);
    QTest::keyClicks(wizard->ConfirmField(), password);
    QTest::keyClicks(wizard->EmailField(), "second.user@example.org");
    Shot("2", "2-create-account");

    kvshell::C_KVBoxAnswer options([this](QDialog* dialog) {
        auto* shown = dynamic_cast<C_KVBackupOptionsDlg*>(dialog);
        ASSERT_NE(shown, nullptr) << dialog->metaObject()->className();
        EXPECT_EQ(shown->windowTitle(), QString("Account options"));
        QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots/journeys"));
        dir.mkpath(QStringLiteral("."));
        const QString path = dir.absoluteFilePath("2-3-account-options.png");
        EXPECT_TRUE(shown->grab().save(path));
        C_KVShotList::Shots() << QDir::cleanPath(path);
        QTest::mouseClick(shown->OkButton(), Qt::LeftButton);
    });
    QTest::mouseClick(wizard->CreateSubmit(), Qt::LeftButton);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return options.Answered(); }, kStartMs));
    ASSERT_TRUE(WaitForState(KVGUISTATE_BACKUP));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return m_gui->m_ready; }, kStartMs));
    EXPECT_TRUE(m_gui->GetMainPanel()->TabButton(KVGUISTATE_BACKUP)->IsTabActivated());
    EXPECT_FALSE(wizard->isVisible());
    Shot("2", "4-backup-tab");

    // The stand-in holds the new account, and the first backup goes into it.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Stored(login, { "/report.txt" }); }, kBackupMs))
        << StoredNames(login).toStdString();
    EXPECT_FALSE(m_standin.AddAccount(login, "any-other-9")) << "the login is taken on the service";
    Shot("2", "5-backed-up");
}

} // namespace

namespace {

// The wizard's automatic choice, read on the tiles and in the "SR0C*" settings, then the pictures
// switched off and on again on their tile: the next backup takes the picture added meanwhile.
TEST_F(Journeys, TheAutomaticChoiceAndThePicturesSwitchShowOnTheTilesAndInTheUploads)
{
    AddAccount(kLogin, kPassword);
    MakeDocuments({ { "letter.doc", 1200 } });
    ASSERT_TRUE(WriteFile(m_home.Sub("Pictures/first.jpg"), QByteArray(4000, 'p')));
    ASSERT_TRUE(WriteFile(m_home.Sub("Music/song.mp3"), QByteArray(3000, 'm')));
    ASSERT_TRUE(WriteFile(m_home.Sub("Projects/plan.txt"), "the project's plan"));
    // Of no category: the documents of the whole computer would take it in.
    ASSERT_TRUE(WriteFile(m_home.Sub("Elsewhere/skip.dat"), "not chosen"));
    StartClient();
    ASSERT_FALSE(HasFatalFailure());
    SignIn("3");
    ASSERT_FALSE(HasFatalFailure());
    C_KVBackupSavePanel* tab = BackupTab();
    const auto key = [](e_KVBackupCategory category) {
        return C_KVBackupSelection::GetConfKeyForMode(KVSELECTMODE_BACKUP, category);
    };
    const QMap<e_KVBackupCategory, int> automatic
        = { { KVCATEGORY_DOCUMENTS, KVSELECT_AUTOMATIC }, { KVCATEGORY_PICTURES, KVSELECT_AUTOMATIC },
              { KVCATEGORY_MUSIC, 0 }, { KVCATEGORY_MAIL, KVSELECT_MANUAL }, { KVCATEGORY_FILES, KVSELECT_MANUAL } };
    // The choice reaches the engine's settings behind the wizard's end.
    const auto modes = [&] {
        QStringList seen;
        for (auto it = automatic.constBegin(); it != automatic.constEnd(); ++it)
            seen << QString("%1:%2/%3")
                        .arg(it.key())
                        .arg(Setting(key(it.key())))
                        .arg(int(tab->GetSaveEltPanel(it.key())->Conf()->GetAutoManualMode()));
        return seen;
    };
    QStringList expected;
    for (auto it = automatic.constBegin(); it != automatic.constEnd(); ++it)
        expected << QString("%1:%2/%2").arg(it.key()).arg(it.value());
    EXPECT_TRUE(kvtest::WaitUntil([&] { return modes() == expected; }, kStartMs)) << modes().join(", ").toStdString();
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            return Stored(kLogin, { "/letter.doc", "/first.jpg" });
        },
        kBackupMs))
        << StoredNames(kLogin).toStdString();
    EXPECT_FALSE(Stored(kLogin, { "/song.mp3" })) << "music is off";
    Shot("3", "5-automatic");

    // Pictures off on their tile, then on again: the next backup takes the new picture.
    C_KVBackupEltPanel* pictures = tab->GetSaveEltPanel(KVCATEGORY_PICTURES);
    QTest::mouseClick(pictures->Button(), Qt::LeftButton);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !pictures->IsBusy(); }, kStartMs));
    EXPECT_EQ(Setting(key(KVCATEGORY_PICTURES)), "0");
    EXPECT_EQ(int(pictures->Conf()->GetAutoManualMode()), 0);
    Shot("3", "6-pictures-off");
    ASSERT_TRUE(WriteFile(m_home.Sub("Pictures/second.jpg"), QByteArray(5000, 'q')));
    QTest::mouseClick(pictures->Button(), Qt::LeftButton);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !pictures->IsBusy(); }, kStartMs));
    EXPECT_EQ(Setting(key(KVCATEGORY_PICTURES)), QString::number(KVSELECT_AUTOMATIC));
    EXPECT_EQ(int(pictures->Conf()->GetAutoManualMode()), int(KVSELECT_AUTOMATIC));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Stored(kLogin, { "/second.jpg" }); }, kBackupMs))
        << StoredNames(kLogin).toStdString();
    Shot("3", "7-pictures-on");
    EXPECT_FALSE(Stored(kLogin, { "/song.mp3" })) << "music is still off";
    EXPECT_TRUE(Stored(kLogin, { "/first.jpg" }, 1));

    // One folder ticked in the other files' tree: its file goes up, the folder beside it does not.
    C_KVBackupEltPanel* files = tab->GetSaveEltPanel(KVCATEGORY_FILES);
    ASSERT_NE(files, nullptr);
    const QStringList steps = QDir::cleanPath(m_home.Path()).split('/', Qt::SkipEmptyParts) << "Projects";
    QStringList seen;
    bool ticked = false;
    {
        C_KVModalHand<C_KVBackupOptDlg> choose([&](C_KVBackupOptDlg* dialog) {
            QTest::mouseClick(dialog->CustomOption(), Qt::LeftButton, Qt::NoModifier,
                QPoint(6, dialog->CustomOption()->height() / 2));
            QTreeWidget* tree = dialog->Tree()->GetTree();
            QTreeWidgetItem* row = nullptr;
            // Down from the computer's root, one folder of the HOME's path at a time, as a user opens them.
            const auto child = [&](QTreeWidgetItem* parent, const QString& name) -> QTreeWidgetItem* {
                const int count = parent ? parent->childCount() : tree->topLevelItemCount();
                for (int i = 0; i < count; ++i) {
                    QTreeWidgetItem* one = parent ? parent->child(i) : tree->topLevelItem(i);
                    if (one->text(0) == name || one->text(0) == "/" + name)
                        return one;
                }
                return nullptr;
            };
            // A click on the expander; a row whose expander the click misses opens with the right arrow key.
            const auto open = [&](QTreeWidgetItem* item) {
                kvtest::ClickExpander(*tree, item);
                if (!item->isExpanded()) {
                    tree->scrollToItem(item);
                    QTest::mouseClick(
                        tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(item).center());
                    QTest::keyClick(tree, Qt::Key_Right);
                }
            };
            QTreeWidgetItem* parent = nullptr;
            // The tree starts with the category's root and the computer's disk under it.
            while (
                parent ? parent->childCount() == 1 && !child(parent, steps.first()) : tree->topLevelItemCount() == 1) {
                parent = parent ? parent->child(0) : tree->topLevelItem(0);
                kvtest::ClickExpander(*tree, parent);
                kvtest::WaitUntil([&] { return parent->childCount() > 0; }, 30000);
            }
            // The whole computer's disk, and on it the HOME's path.
            if (QTreeWidgetItem* disk = child(parent, C_KVDataUtils::GetDisplayVaultName(100000))) {
                open(disk);
                parent = disk;
                // Its drive "/", then the folders on it.
                kvtest::WaitUntil([&] { return disk->childCount() > 0; }, 30000);
                if (disk->childCount() == 1 && (disk->child(0)->text(0).isEmpty() || disk->child(0)->text(0) == "/")) {
                    parent = disk->child(0);
                    open(parent);
                }
            }
            for (const QString& step : steps) {
                if (!kvtest::WaitUntil([&] { return (row = child(parent, step)) != nullptr; }, 30000)) {
                    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
                    for (int i = 0; i < count; ++i)
                        seen << (parent ? parent->child(i) : tree->topLevelItem(i))->text(0);
                    seen << QString("(below %1, %2)")
                                .arg(parent ? parent->text(0) : "the top",
                                    parent && parent->isExpanded() ? "open" : "closed");
                    break;
                }
                if (step == steps.last()) {
                    kvtest::ClickCheck(*tree, row);
                    ticked = dialog->Tree()->IsSelectionChanged();
                } else {
                    open(row);
                    parent = row;
                }
            }
            Shot("3", "8-one-folder", dialog);
            QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        });
        QTest::mouseClick(files->Button(), Qt::LeftButton);
        ASSERT_TRUE(kvtest::WaitUntil([&] { return choose.Answered() && !files->IsBusy(); }, kStartMs));
    }
    ASSERT_TRUE(ticked) << "not found below: " << seen.join(", ").toStdString();
    EXPECT_EQ(Setting(key(KVCATEGORY_FILES)), QString::number(KVSELECT_MANUAL));
    QStringList chosen;
    for (const s_KVData& item : files->Conf()->GetSelection().included)
        chosen << QDir::cleanPath(item.path + item.caption);
    EXPECT_TRUE(chosen.contains(QDir::cleanPath(m_home.Sub("Projects")))) << chosen.join(", ").toStdString();
    const auto uploaded = [&](const QString& end) {
        for (const QString& name : m_standin.Uploads(kLogin).keys())
            if (name.endsWith(end))
                return true;
        return false;
    };
    ASSERT_TRUE(kvtest::WaitUntil([&] { return uploaded("/Projects/plan.txt"); }, kBackupMs))
        << StoredNames(kLogin).toStdString();
    EXPECT_FALSE(uploaded("/Elsewhere/skip.dat"));
    Shot("3", "9-one-folder-saved");
}

} // namespace

namespace {

// The user chooses an upload limit before the first backup begins, watches it go through the upload
// log with a moving bar, lifts the limit, and finds every document on the service as it is on disk.
TEST_F(Journeys, TheFirstBackupShowsItsProgressUnderALimitChosenInTheSettings)
{
    AddAccount(kLogin, kPassword);
    QMap<QString, int> sizes;
    // Few and small enough for the gentle mode's pace: the large one still spans many chunks of the
    // upload, so its bar moves under the limit and the limit holds it back.
    for (int i = 0; i < 9; ++i)
        sizes.insert(QString("note %1.txt").arg(i, 2, 10, QChar('0')), 500 + 397 * i);
    const QString big = QStringLiteral("zz large.doc");
    sizes.insert(big, 2 << 20);
    const QMap<QString, QByteArray> documents = MakeDocuments(sizes);
    ASSERT_FALSE(HasFailure());
    // The engine's first compare waits long enough for the user to reach the Settings tab first.
    ASSERT_TRUE(WriteFile(m_app + "options.txt", "WaitBeforeCompare=15000\n"));
    StartClient();
    ASSERT_FALSE(HasFatalFailure());
    SignIn("4");
    ASSERT_FALSE(HasFatalFailure());

    // The limit, chosen in the Settings tab, is held in the settings store.
    ASSERT_TRUE(OpenTab(KVGUISTATE_CONFIG));
    C_KVComboBox* limits = SettingsTab()->Bandwidth()->LimitList();
    ASSERT_NE(limits, nullptr);
    ASSERT_TRUE(limits->isVisible());
    const QString limit = QString::number(C_KVConfPanelCPUBandwidth::LimitOfIndex(limits->count() - 1));
    ASSERT_TRUE(Choose(limits, limit + " KB/s"));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Setting("bandwith") == limit; }, kStartMs))
        << Setting("bandwith").toStdString();
    EXPECT_EQ(m_standin.Uploads(kLogin).size(), 0) << "the limit was chosen before the first upload";
    Shot("4", "5-limit");

    // The Backup tab's log: every document pending, then the large one uploading with its bar moving.
    ASSERT_TRUE(OpenTab(KVGUISTATE_BACKUP));
    C_KVBackupSavePanel* tab = BackupTab();
    QTest::mouseClick(tab->ShowLogButton(), Qt::LeftButton);
    ASSERT_FALSE(tab->IsTilesMode());
    QSet<QString> pendingSeen;
    QSet<int> barValues;
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            const QMap<QString, QString> rows = Rows();
            for (auto it = rows.constBegin(); it != rows.constEnd(); ++it)
                if (it.value() == "Pending")
                    pendingSeen << it.key();
            if (rows.value(big) == "Uploading..." && tab->LogBar())
                barValues << tab->LogBar()->value();
            return barValues.size() >= 3;
        },
        kBackupMs))
        << QStringList(Rows().keys()).join(", ").toStdString();
    Shot("4", "6-uploading");
    EXPECT_TRUE(pendingSeen.contains(big)) << "the large document waited its turn";
    EXPECT_GE(pendingSeen.size(), 2);
    EXPECT_TRUE(m_gui->GetMainPanel()->Balloons().join("|").contains("Backup started"))
        << m_gui->GetMainPanel()->Balloons().join("|").toStdString();
    EXPECT_EQ(m_gui->GetMainPanel()->FooterText(), "Backup in progress");
    EXPECT_FALSE(Stored(kLogin, { "/" + big })) << "the limit holds the large document back";

    // The limit lifted and the full speed ticked, the rest goes at once; every row ends "Added".
    ASSERT_TRUE(OpenTab(KVGUISTATE_CONFIG));
    ASSERT_TRUE(Choose(limits, "unlimited"));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Setting("bandwith") == "0"; }, kStartMs))
        << Setting("bandwith").toStdString();
    C_KVCheckBox* fullSpeed = SettingsTab()->Bandwidth()->FullSpeedBox();
    ASSERT_NE(fullSpeed, nullptr);
    ASSERT_FALSE(fullSpeed->isChecked());
    QTest::mouseClick(fullSpeed, Qt::LeftButton, Qt::NoModifier, QPoint(6, fullSpeed->height() / 2));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Setting("normal_speed") == "0"; }, kStartMs))
        << Setting("normal_speed").toStdString();
    Shot("4", "7-full-speed");
    ASSERT_TRUE(OpenTab(KVGUISTATE_BACKUP));
    // The log first: asking the stand-in at every turn of the wait would slow its uploads down.
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            const QMap<QString, QString> rows = Rows();
            for (const QString& name : documents.keys())
                if (rows.value(name) != "Added")
                    return false;
            return true;
        },
        kBackupMs));
    QStringList names;
    for (const QString& name : documents.keys())
        names << "/" + name;
    EXPECT_TRUE(Stored(kLogin, names)) << StoredNames(kLogin).toStdString();
    Shot("4", "8-added");

    // The day's activity log has a line for each; the documents tile counts them as saved.
    QFile log(C_KVActivityLog::BackupFile(GetGUICenter()->GetUserPath(), QDateTime::currentDateTime()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
    const QString lines = QString::fromLocal8Bit(log.readAll());
    for (const QString& name : documents.keys())
        EXPECT_TRUE(lines.contains(
            QRegularExpression("=>  Added    [^\n]*File name = [^\n]*/" + QRegularExpression::escape(name) + "\n")))
            << name.toStdString() << "\n"
            << lines.toStdString();
    quint64 total = 0;
    for (const QByteArray& bytes : documents)
        total += quint64(bytes.size());
    C_KVBackupEltPanel* tile = tab->GetSaveEltPanel(KVCATEGORY_DOCUMENTS);
    ASSERT_NE(tile, nullptr);
    QTest::mouseClick(tab->ShowLogButton(), Qt::LeftButton);
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            return tile->CountAndSize()->text()
                == QCoreApplication::translate("C_KVBackupEltPanel", "%n files", nullptr, int(documents.size())) + ", "
                + SizeToString(total, KVSIZE_DIGIT_3);
        },
        kBackupMs))
        << tile->CountAndSize()->text().toStdString();
    EXPECT_EQ(tile->Status()->text(), QCoreApplication::translate("C_KVBackupEltPanel", "Already Saved"));
    Shot("4", "9-tiles");
    EXPECT_EQ(DifferentOnService(documents), QStringList());
    EXPECT_FALSE(m_capture->Contains("realtime notification disabled")) << "the daemon's notices were heard";
}

} // namespace

namespace {

// While the client runs, with the start at log-in on and the watcher daemon up, the user edits one
// document and adds another: both become new rows of the upload log and reach the service.
TEST_F(Journeys, AChangedAndAnAddedDocumentAreBackedUpWhileTheClientRuns)
{
    AddAccount(kLogin, kPassword);
    QMap<QString, QByteArray> documents = MakeDocuments({ { "letter.doc", 3000 }, { "plan.txt", 5000 } });
    ASSERT_FALSE(HasFailure());
    BackToBackRuns();
    StartDaemon();
    ASSERT_FALSE(HasFatalFailure());
    StartClient();
    ASSERT_FALSE(HasFatalFailure());
    SignIn("5");
    ASSERT_FALSE(HasFatalFailure());
    // The watching runs are those of a client that starts at log-in.
    ASSERT_TRUE(OpenTab(KVGUISTATE_CONFIG));
    C_KVCheckBox* startup = SettingsTab()->StartupBox();
    ASSERT_NE(startup, nullptr);
    if (!startup->isChecked())
        QTest::mouseClick(startup, Qt::LeftButton, Qt::NoModifier, QPoint(6, startup->height() / 2));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Setting("auto_start") == "1"; }, kStartMs))
        << Setting("auto_start").toStdString();
    ASSERT_TRUE(OpenTab(KVGUISTATE_BACKUP));
    C_KVBackupSavePanel* tab = BackupTab();
    QTest::mouseClick(tab->ShowLogButton(), Qt::LeftButton);
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] { return Rows().value("letter.doc") == "Added" && Rows().value("plan.txt") == "Added"; }, kBackupMs));
    ASSERT_TRUE(Stored(kLogin, { "/letter.doc", "/plan.txt" })) << StoredNames(kLogin).toStdString();
    const int rowsBefore = tab->LogTable()->rowCount();
    // The chain from the kernel to the engine is up once the watching run's reader holds the pipe.
    const QString fifo = C_KVDirectoryWatcher::GetPipeFile() + ".dat";
    ASSERT_TRUE(kvtest::WaitUntil([&] { return QFileInfo::exists(fifo); }, kBackupMs)) << fifo.toStdString();
    Shot("5", "5-first-backup");

    documents["letter.doc"] = "Dear user, the second draft";
    documents["added.txt"] = "a new document";
    ASSERT_TRUE(WriteFile(m_home.Sub("Documents/letter.doc"), documents["letter.doc"]));
    ASSERT_TRUE(WriteFile(m_home.Sub("Documents/added.txt"), documents["added.txt"]));
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            QTableWidget* table = tab->LogTable();
            int added = 0;
            for (int row = 0; row < table->rowCount(); ++row) {
                QTableWidgetItem* name = table->item(row, 0);
                QTableWidgetItem* action = table->item(row, 3);
                if (!name || !action)
                    continue;
                // The changed letter's new row says "Updated", the new document's "Added".
                if ((action->text() == "Updated" && name->text().endsWith("/letter.doc"))
                    || (action->text() == "Added" && name->text().endsWith("/added.txt")))
                    ++added;
            }
            return added >= 2 && table->rowCount() >= rowsBefore + 2;
        },
        kBackupMs))
        << QStringList(Rows().keys()).join(", ").toStdString();
    Shot("5", "6-changes-added");
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] { return Stored(kLogin, { "/letter.doc" }, 2) && Stored(kLogin, { "/added.txt" }); }, kBackupMs))
        << StoredNames(kLogin).toStdString();
    EXPECT_EQ(DifferentOnService(documents), QStringList());
    EXPECT_FALSE(m_capture->Contains("realtime notification disabled")) << "the daemon's notices were heard";
}

} // namespace

namespace {

// Two documents deleted here come back to their places through the Restore tab: the documents tile's
// automatic choice, "START RESTORATION", rows "Downloading..." then "Restored", and the report.
TEST_F(Journeys, TwoDeletedDocumentsAreRestoredToTheirPlaceWithTheirDates)
{
    AddAccount(kLogin, kPassword);
    const QMap<QString, QByteArray> documents
        = MakeDocuments({ { "kept.doc", 2000 }, { "lost one.doc", 7000 }, { "lost two.txt", 90000 } });
    ASSERT_FALSE(HasFailure());
    QMap<QString, s_OnDisk> before;
    int n = 0;
    for (const QString& name : documents.keys()) {
        QFile file(m_home.Sub("Documents/" + name));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(
            QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7)).addSecs(3600 * ++n), QFileDevice::FileModificationTime));
        file.close();
        before.insert(name, OnDisk(file.fileName()));
    }
    StartClient();
    ASSERT_FALSE(HasFatalFailure());
    SignIn("6");
    ASSERT_FALSE(HasFatalFailure());
    C_KVBackupSavePanel* backup = BackupTab();
    QTest::mouseClick(backup->ShowLogButton(), Qt::LeftButton);
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            const QMap<QString, QString> rows = Rows();
            for (const QString& name : documents.keys())
                if (rows.value(name) != "Added")
                    return false;
            return true;
        },
        kBackupMs));
    ASSERT_TRUE(Stored(kLogin, { "/kept.doc", "/lost one.doc", "/lost two.txt" })) << StoredNames(kLogin).toStdString();
    ASSERT_TRUE(QFile::remove(m_home.Sub("Documents/lost one.doc")));
    ASSERT_TRUE(QFile::remove(m_home.Sub("Documents/lost two.txt")));

    // The documents tile of the Restore tab takes the automatic choice.
    ASSERT_TRUE(OpenTab(KVGUISTATE_RESTORE));
    auto* restore = Find<C_KVBackupRestorePanel>();
    ASSERT_NE(restore, nullptr);
    C_KVBackupEltPanel* tile = restore->GetRestoreEltPanel(KVCATEGORY_DOCUMENTS);
    ASSERT_NE(tile, nullptr);
    Shot("6", "5-restore-tab");
    {
        C_KVModalHand<C_KVBackupOptDlg> choose([&](C_KVBackupOptDlg* dialog) {
            QTest::mouseClick(dialog->AutomaticOption(), Qt::LeftButton, Qt::NoModifier,
                QPoint(6, dialog->AutomaticOption()->height() / 2));
            EXPECT_TRUE(dialog->AutomaticOption()->isChecked());
            Shot("6", "6-documents-choice", dialog);
            QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        });
        QTest::mouseClick(tile->Button(), Qt::LeftButton);
        ASSERT_TRUE(kvtest::WaitUntil([&] { return choose.Answered() && !tile->IsBusy(); }, kStartMs));
    }
    EXPECT_EQ(tile->Conf()->GetAutoManualMode(), KVSELECT_AUTOMATIC);
    EXPECT_EQ(Setting(C_KVBackupSelection::GetConfKeyForMode(KVSELECTMODE_RESTORE, KVCATEGORY_DOCUMENTS)),
        QString::number(KVSELECT_AUTOMATIC));
    ASSERT_TRUE(restore->RestoreButton()->isEnabled());
    // The texts as the skin shows them.
    EXPECT_EQ(restore->RestoreButton()->text().toStdString(),
        QCoreApplication::translate("C_KVBackupRestorePanel", "START RESTORATION").toStdString());

    // Each download waits a little on the service, so that its row is seen downloading.
    ASSERT_TRUE(m_standin.SetFault("get", { { "stall_ms", "700" } }));
    ASSERT_TRUE(m_standin.SetFault("download", { { "stall_ms", "700" } }));
    QString heading;
    C_KVModalHand<C_KVBackupRestoreFinishedDlg> report([&](C_KVBackupRestoreFinishedDlg* dialog) {
        heading = dialog->TitleLabel()->text();
        Shot("6", "8-report", dialog);
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    QTest::mouseClick(restore->RestoreButton(), Qt::LeftButton);
    QMap<QString, QSet<int>> states;
    bool shotDownloading = false;
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            for (const s_KVRestoreLogEntry& entry : restore->Log()->Entries()) {
                const QString name = entry.name.mid(entry.name.lastIndexOf('/') + 1);
                states[name] << int(entry.state);
                if (entry.state == KVRESTORESTATE_DOWNLOADING && !shotDownloading) {
                    shotDownloading = true;
                    Shot("6", "7-downloading");
                }
            }
            return report.Answered();
        },
        kBackupMs));
    ASSERT_TRUE(m_standin.ClearFaults());
    EXPECT_EQ(heading.toStdString(),
        QCoreApplication::translate("C_KVBackupRestoreFinishedDlg", "Restore completed").toStdString());
    for (const QString& name : { QString("lost one.doc"), QString("lost two.txt") }) {
        EXPECT_TRUE(states.value(name).contains(KVRESTORESTATE_DOWNLOADING)) << name.toStdString();
        EXPECT_TRUE(states.value(name).contains(KVRESTORESTATE_RESTORED)) << name.toStdString();
    }
    QStringList tableStates;
    QTableWidget* table = restore->Log()->Table();
    for (int row = 0; row < table->rowCount(); ++row)
        if (QTableWidgetItem* name = table->item(row, 0); name && name->text().contains("lost"))
            tableStates << (table->item(row, 3) ? table->item(row, 3)->text() : QString());
    const QString restored = QCoreApplication::translate("C_KVBackupRestoreLog", "Restored");
    EXPECT_EQ(tableStates, QStringList({ restored, restored }));
    Shot("6", "9-restored");

    // The documents are back as they were, dates included.
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        const s_OnDisk now = OnDisk(m_home.Sub("Documents/" + it.key()));
        EXPECT_TRUE(now == it.value()) << it.key().toStdString() << ": " << now.bytes.size() << " bytes, "
                                       << now.modified.toString(Qt::ISODate).toStdString();
    }
}

} // namespace

namespace {

// Restored into another folder under "Do not overwrite existing files": the document already there
// is kept and reported, the others arrive under the folder's layout, the report offers the folder,
// and once the run is over the destination reads "Original Path" again.
TEST_F(Journeys, DocumentsRestoredIntoAnotherFolderKeepTheOneAlreadyThere)
{
    AddAccount(kLogin, kPassword);
    const QMap<QString, QByteArray> documents
        = MakeDocuments({ { "kept.doc", 2000 }, { "new one.doc", 6000 }, { "new two.txt", 9000 } });
    ASSERT_FALSE(HasFailure());
    StartClient();
    ASSERT_FALSE(HasFatalFailure());
    SignIn("7");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            const QMap<QString, QString> rows = Rows();
            for (const QString& name : documents.keys())
                if (rows.value(name) != "Added")
                    return false;
            return true;
        },
        kBackupMs));
    ASSERT_TRUE(Stored(kLogin, { "/kept.doc", "/new one.doc", "/new two.txt" })) << StoredNames(kLogin).toStdString();

    // In the folder the documents take their category's folder; one of them is there already.
    const QString folder = m_home.Sub("restored here");
    const QString placed = folder + "/" + QCoreApplication::translate("C_KVActionRestore", "My Documents") + "/";
    ASSERT_TRUE(WriteFile(placed + "kept.doc", "the copy already here"));

    ASSERT_TRUE(OpenTab(KVGUISTATE_RESTORE));
    auto* restore = Find<C_KVBackupRestorePanel>();
    ASSERT_NE(restore, nullptr);
    C_KVBackupEltPanel* tile = restore->GetRestoreEltPanel(KVCATEGORY_DOCUMENTS);
    {
        C_KVModalHand<C_KVBackupOptDlg> choose([&](C_KVBackupOptDlg* dialog) {
            QTest::mouseClick(dialog->AutomaticOption(), Qt::LeftButton, Qt::NoModifier,
                QPoint(6, dialog->AutomaticOption()->height() / 2));
            QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        });
        QTest::mouseClick(tile->Button(), Qt::LeftButton);
        ASSERT_TRUE(kvtest::WaitUntil([&] { return choose.Answered() && !tile->IsBusy(); }, kStartMs));
    }

    // "Options": the folder radio, "Browse..." (the chooser answers the folder), the rule, OK.
    const kvrestore::FolderChooser previous
        = kvrestore::SetFolderChooser([&](QWidget*, const QString&, const QString&) { return folder; });
    {
        C_KVModalHand<C_KVBackupRestoreConfDlg> options([&](C_KVBackupRestoreConfDlg* dialog) {
            const auto tick = [](QAbstractButton* radio) {
                QTest::mouseClick(radio, Qt::LeftButton, Qt::NoModifier, QPoint(6, radio->height() / 2));
            };
            tick(dialog->CustomRadio());
            QTest::mouseClick(dialog->BrowseButton(), Qt::LeftButton);
            EXPECT_EQ(QDir::cleanPath(dialog->FolderEdit()->text()), QDir::cleanPath(folder));
            tick(dialog->RuleRadio(2));
            EXPECT_TRUE(dialog->RuleRadio(2)->isChecked());
            Shot("7", "5-options", dialog);
            QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        });
        QTest::mouseClick(restore->ConfigureButton(), Qt::LeftButton);
        ASSERT_TRUE(
            kvtest::WaitUntil([&] { return options.Answered() && !QApplication::activeModalWidget(); }, kStartMs));
    }
    kvrestore::SetFolderChooser(previous);
    // A path too long for its label is cut and ends in "...".
    const QString shown = restore->DestinationValue()->text();
    EXPECT_TRUE(shown == folder || (shown.endsWith("...") && folder.startsWith(shown.chopped(3))))
        << shown.toStdString();
    EXPECT_EQ(restore->RuleValue()->text(),
        QCoreApplication::translate("C_KVBackupRestoreConfDlg", "Do not overwrite existing files"));
    Shot("7", "6-destination");

    QString presentLabel;
    QString presentValue;
    bool offersFolder = false;
    C_KVModalHand<C_KVBackupRestoreFinishedDlg> report([&](C_KVBackupRestoreFinishedDlg* dialog) {
        presentLabel = dialog->PresentLabel()->text();
        presentValue = dialog->PresentValue()->text();
        offersFolder = dialog->ShowFilesLink() && dialog->ShowFilesLink()->isVisible();
        Shot("7", "7-report", dialog);
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    QTest::mouseClick(restore->RestoreButton(), Qt::LeftButton);
    QMap<QString, QSet<int>> states;
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            for (const s_KVRestoreLogEntry& entry : restore->Log()->Entries())
                states[entry.name.mid(entry.name.lastIndexOf('/') + 1)] << int(entry.state);
            return report.Answered();
        },
        kBackupMs));
    EXPECT_TRUE(states.value("kept.doc").contains(KVRESTORESTATE_PRESENT));
    EXPECT_EQ(presentLabel.toStdString(),
        (QCoreApplication::translate("C_KVBackupRestoreFinishedDlg", "Already present") + ":").toStdString());
    EXPECT_TRUE(presentValue.startsWith("1 ")) << presentValue.toStdString();
    EXPECT_TRUE(offersFolder) << "the report offers the restored files' folder";

    // The copy already there is kept; the others arrive as they are in the backup.
    EXPECT_EQ(OnDisk(placed + "kept.doc").bytes, QByteArray("the copy already here"));
    for (const QString& name : { QString("new one.doc"), QString("new two.txt") })
        EXPECT_EQ(OnDisk(placed + name).bytes, documents.value(name)) << (placed + name).toStdString();
    // After the clean run the destination is the original place again.
    EXPECT_TRUE(kvtest::WaitUntil(
        [&] {
            return restore->DestinationValue()->text()
                == QCoreApplication::translate("C_KVBackupRestorePanel", "Original Path");
        },
        kStartMs))
        << restore->DestinationValue()->text().toStdString();
    Shot("7", "8-after");
}

} // namespace

namespace {

// What the Settings tab shows, control by control, and the settings store's values behind it.
struct s_SettingsShown {
    bool hidden = false;
    bool versions = false;
    QString maxVersions;
    bool keep = false;
    QString days;
    QList<bool> types;
    bool startup = false;
    bool operator==(const s_SettingsShown& other) const
    {
        return hidden == other.hidden && versions == other.versions && maxVersions == other.maxVersions
            && keep == other.keep && days == other.days && types == other.types && startup == other.startup;
    }
};
std::ostream& operator<<(std::ostream& out, const s_SettingsShown& shown)
{
    out << "hidden " << shown.hidden << ", versions " << shown.versions << " " << shown.maxVersions.toStdString()
        << ", keep " << shown.keep << " " << shown.days.toStdString() << ", types";
    for (bool type : shown.types)
        out << " " << type;
    return out << ", startup " << shown.startup;
}

const QStringList kKeptKeys = { "hidden", "versioning_enable", "max_versioning", "purge_min_days", "upload_type1",
    "upload_type2", "upload_type3", "upload_type4", "auto_start" };

class JourneysSettings : public Journeys
{
protected:
    // The shipped skin as a deployment's customisation folder, with the connection types' button shown
    // (the shipped skin hides it); the arguments that start the client on it.
    QStringList SkinShowingConnectionTypes()
    {
        const QStringList arguments = SkinWith({});
        const QString folder = arguments.last();
        QFile widgets(folder + "All/All/widget.ini");
        EXPECT_TRUE(widgets.open(QIODevice::ReadOnly)) << widgets.fileName().toStdString();
        QByteArray text = widgets.readAll();
        widgets.close();
        const QByteArray hidden = R"("font": "IDFONT_KVFONT_NORMAL", "visible": false, "text": "IDTS_Configure ...")";
        const int at = text.indexOf("IDBTN_SETTING_WIRELESS_BUTTON");
        EXPECT_GE(at, 0);
        EXPECT_EQ(text.indexOf(hidden, at), text.indexOf('\n', at) - hidden.size() - 4) << "the button's own line";
        text.replace(text.indexOf(hidden, at), hidden.size(),
            R"("font": "IDFONT_KVFONT_NORMAL", "visible": true, "text": "IDTS_Configure ...")");
        EXPECT_TRUE(WriteFile(folder + "All/All/widget.ini", text));
        return arguments;
    }
    // The connection types the dialog's boxes show; with a step, the step's clicks are made and OK taken.
    QList<bool> ConnectionTypes(const std::function<void(C_KVBackupConfigWirelessPanel*)>& clicks = {})
    {
        QList<bool> shown;
        C_KVModalHand<C_KVBackupConfigWirelessPanel> hand([&](C_KVBackupConfigWirelessPanel* dialog) {
            if (clicks)
                clicks(dialog);
            for (int type = 1; type <= 4; ++type)
                shown << dialog->Box(e_KVNetworkType(type))->isChecked();
            Shot("8", clicks ? "6-connection-types" : "10-connection-types-kept", dialog);
            QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        });
        EXPECT_TRUE(SettingsTab()->WirelessButton()->isVisible());
        QTest::mouseClick(SettingsTab()->WirelessButton(), Qt::LeftButton);
        EXPECT_TRUE(kvtest::WaitUntil([&] { return hand.Answered() && !QApplication::activeModalWidget(); }, kStartMs));
        return shown;
    }
    s_SettingsShown Shown(const QList<bool>& types)
    {
        C_KVBackupConfigPanel* tab = SettingsTab();
        s_SettingsShown shown;
        shown.hidden = tab->HiddenBox()->isChecked();
        shown.versions = tab->VersionsBox()->isChecked();
        shown.maxVersions = tab->VersionsList()->currentText();
        shown.keep = tab->KeepRadio()->isChecked();
        shown.days = tab->DaysList()->currentText();
        shown.types = types;
        shown.startup = tab->StartupBox()->isChecked();
        return shown;
    }
    QMap<QString, QString> Kept() const
    {
        QMap<QString, QString> kept;
        for (const QString& key : kKeptKeys)
            kept.insert(key, Setting(key));
        return kept;
    }
    static void Tick(QAbstractButton* box)
    {
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
    }
    // "Quit" from the tray's menu, answered "Yes": the application's run ends, as the program runs
    // it (an event loop of its own would leave every later dialog's loop ending at once).
    ::testing::AssertionResult QuitWithYes()
    {
        C_KVBackupSystray* tray = m_gui->GetMainPanel()->Tray();
        if (!tray || !tray->ContextMenu())
            return ::testing::AssertionFailure() << "no tray menu";
        kvshell::C_KVMenuHand hand("Quit");
        kvshell::C_KVBoxAnswer yes(kvshell::Press(0));
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (hand.Clicked() && yes.Answered() && !QApplication::activeModalWidget())
                QCoreApplication::exit(7);
        });
        check.start(20);
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(9); });
        deadline.start(kStartMs);
        QTimer::singleShot(0, tray, [tray] { tray->ContextMenu()->popup(QPoint(100, 100)); });
        const int code = QApplication::exec();
        if (code != 0)
            return ::testing::AssertionFailure() << "the run went on (" << code << ")";
        if (yes.Texts() != QStringList({ C_KVBackupGUI::tr("Are you sure you want to exit the application ?") }))
            return ::testing::AssertionFailure() << yes.Texts().join("|").toStdString();
        return ::testing::AssertionSuccess();
    }
};

// Hidden files, versions, the deleted-files delay, the connection types and the start at log-in are
// changed in the Settings tab; after Quit a new client in the same HOME starts on the Backup tab and
// its Settings tab shows every one as it was left, the settings store holding them.
TEST_F(JourneysSettings, SettingsChangedInTheSettingsTabAreKeptByTheNextClient)
{
    AddAccount(kLogin, kPassword);
    ASSERT_TRUE(WriteFile(m_home.Sub("Documents/letter.doc"), "Dear user"));
    ASSERT_TRUE(QDir().mkpath(C_KVLoginItemList::Folder()));
    const QStringList skin = SkinShowingConnectionTypes();
    ASSERT_FALSE(HasFailure());
    StartClient(skin);
    ASSERT_FALSE(HasFatalFailure());
    SignIn("8");
    ASSERT_FALSE(HasFatalFailure());
    // The changes follow the service's copy of the settings, read and answered with the local copy
    // (the first settings sent): one made before that copy is read may be overwritten by it.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return m_capture->Contains("ID:10189 CHAR:"); }, kStartMs));
    ASSERT_TRUE(OpenTab(KVGUISTATE_CONFIG));
    C_KVBackupConfigPanel* tab = SettingsTab();
    ASSERT_NE(tab, nullptr);
    Shot("8", "5-settings");

    // Hidden files taken too.
    ASSERT_FALSE(tab->HiddenBox()->isChecked());
    Tick(tab->HiddenBox());
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Setting("hidden") == "1"; }, kStartMs));
    // Versions on, five kept.
    if (!tab->VersionsBox()->isChecked())
        Tick(tab->VersionsBox());
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Setting("versioning_enable") == "1"; }, kStartMs));
    ASSERT_TRUE(tab->VersionsList()->isVisible());
    ASSERT_NE(tab->VersionsList()->currentText(), QString("5"));
    ASSERT_TRUE(Choose(tab->VersionsList(), "5"));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Setting("max_versioning") == "5"; }, kStartMs))
        << Setting("max_versioning").toStdString();
    // Deleted files kept 15 days.
    if (!tab->KeepRadio()->isChecked())
        Tick(tab->KeepRadio());
    ASSERT_NE(tab->DaysList()->currentText(), QString("15"));
    ASSERT_TRUE(Choose(tab->DaysList(), "15"));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Setting("purge_min_days") == "15"; }, kStartMs))
        << Setting("purge_min_days").toStdString();
    // The connection types: the two mobile data ones turned round.
    QList<bool> before;
    const QList<bool> types = ConnectionTypes([&](C_KVBackupConfigWirelessPanel* dialog) {
        for (int type = 1; type <= 4; ++type)
            before << dialog->Box(e_KVNetworkType(type))->isChecked();
        Tick(dialog->Box(KVNETTYPE_2G));
        Tick(dialog->Box(KVNETTYPE_3G));
    });
    ASSERT_EQ(types.size(), 4);
    ASSERT_EQ(before.size(), 4);
    EXPECT_NE(types, before);
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            for (int type = 1; type <= 4; ++type)
                if (Setting(QString("upload_type%1").arg(type)) != (types.at(type - 1) ? "1" : "0"))
                    return false;
            return true;
        },
        kStartMs));
    // The start at log-in, on by default: off, then on again, and its autostart entry appears.
    QList<C_KVLoginItemList::s_Item> items;
    if (tab->StartupBox()->isChecked()) {
        Tick(tab->StartupBox());
        ASSERT_TRUE(kvtest::WaitUntil([&] { return Setting("auto_start") == "0"; }, kStartMs));
        ASSERT_TRUE(C_KVLoginItemList::Read(items));
        ASSERT_TRUE(items.isEmpty());
    }
    Tick(tab->StartupBox());
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Setting("auto_start") == "1"; }, kStartMs));
    ASSERT_TRUE(C_KVLoginItemList::Read(items));
    ASSERT_EQ(items.size(), 1);
    EXPECT_TRUE(items.first().path.endsWith("KVBackup") || QFileInfo(items.first().path).isExecutable())
        << items.first().path.toStdString();
    EXPECT_TRUE(C_KVLoginItemList::Folder().startsWith(m_home.Path())) << C_KVLoginItemList::Folder().toStdString();
    const s_SettingsShown changed = Shown(types);
    const QMap<QString, QString> kept = Kept();
    Shot("8", "7-changed");

    // Quit, then a new client in the same HOME: straight to the Backup tab, no wizard.
    ASSERT_TRUE(QuitWithYes());
    m_capture.reset();
    KVEndRun(m_gui);
    m_gui = nullptr;
    // The client's end stops every event loop, as the program's end does: the next run starts afresh.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QApplication::exec();
    StartClient(skin);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForState(KVGUISTATE_BACKUP)) << "state " << Manager()->GetState();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return m_gui->m_ready && m_gui->isVisible(); }, kStartMs));
    EXPECT_FALSE(m_capture->Contains("No BackupInfo in config")) << "the stored login names its set";
    Shot("8", "8-restarted");

    ASSERT_TRUE(OpenTab(KVGUISTATE_CONFIG));
    EXPECT_TRUE(kvtest::WaitUntil([&] { return Shown(types) == changed; }, 30000)) << Shown(types);
    Shot("8", "9-settings-kept");
    EXPECT_EQ(ConnectionTypes(), types);
    EXPECT_EQ(Kept(), kept);
    items.clear();
    ASSERT_TRUE(C_KVLoginItemList::Read(items));
    EXPECT_EQ(items.size(), 1) << "the entry stays, once";
}

} // namespace

namespace {

constexpr int32_t kRemoteMusic = 15000;

// The deleted-files delay: a purge at once, then one after 15 days by the service's clock, while the
// music switched off keeps its days too, until the online cleanup removes it. A run watches until
// something starts the next one, and every run begins with the purge: here the new runs come from a
// tile and from the hidden-files box.
TEST_F(Journeys, DeletedDocumentsLeaveTheServiceAfterTheirDelayAndTheMusicSwitchedOffStays)
{
    AddAccount(kLogin, kPassword);
    MakeDocuments({ { "kept.doc", 1500 }, { "gone now.doc", 2500 }, { "gone later.doc", 3500 } });
    ASSERT_TRUE(WriteFile(m_home.Sub("Music/song.mp3"), QByteArray(3000, 'm')));
    ASSERT_TRUE(WriteFile(m_home.Sub("Music/tune.mp3"), QByteArray(4000, 't')));
    ASSERT_FALSE(HasFailure());
    // The shipped skin hides the Cleanup button.
    const QStringList skin = SkinWith({ { "HIDE_REMOVE_BUTTON", false } });
    ASSERT_FALSE(HasFailure());
    StartClient(skin);
    ASSERT_FALSE(HasFatalFailure());
    SignIn("9");
    ASSERT_FALSE(HasFatalFailure());
    const auto held
        = [&](int32_t root, const QString& name) { return kvstore::StoredFile(m_standin.DataDir(), root, name).found; };
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            return held(kRemoteDocuments, "/kept.doc") && held(kRemoteDocuments, "/gone now.doc")
                && held(kRemoteDocuments, "/gone later.doc");
        },
        kBackupMs))
        << StoredNames(kLogin).toStdString();
    const auto purgedLine = [](const QString& vault) {
        return "C_KVActionPurge::Action() > Purge on Vault: ROOT_REMOTE_MYBACKUP_" + vault + " ok";
    };
    // The purges that got through the documents.
    const auto purges = [&] { return int(m_capture->Texts().filter(purgedLine("MYDOCUMENTS")).size()); };
    // Whether the purge that got through the documents after the first ones went on through that vault;
    // a purge that starts cancels the one before, so the lines after it are its own.
    const auto purgedAfter = [&](int first, const QString& vault) {
        int documents = 0;
        for (const QString& text : m_capture->Texts()) {
            if (documents > first && text.contains(purgedLine(vault)))
                return true;
            if (text.contains(purgedLine("MYDOCUMENTS")))
                ++documents;
        }
        return false;
    };

    // "Immediately", a document deleted here, and the music switched on: the run the tile starts
    // removes the document first, then takes the songs.
    ASSERT_TRUE(OpenTab(KVGUISTATE_CONFIG));
    C_KVBackupConfigPanel* settings = SettingsTab();
    QTest::mouseClick(settings->ImmediateRadio(), Qt::LeftButton, Qt::NoModifier,
        QPoint(6, settings->ImmediateRadio()->height() / 2));
    ASSERT_TRUE(settings->ImmediateRadio()->isChecked());
    EXPECT_FALSE(settings->DaysList()->isEnabled());
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] { return Setting("purge_min_days") == "0" && StrToBool(Setting("purge_enabled")); }, kStartMs))
        << Setting("purge_min_days").toStdString();
    Shot("9", "5-immediately");
    ASSERT_TRUE(QFile::remove(m_home.Sub("Documents/gone now.doc")));
    ASSERT_TRUE(OpenTab(KVGUISTATE_BACKUP));
    C_KVBackupSavePanel* tab = BackupTab();
    C_KVBackupEltPanel* music = tab->GetSaveEltPanel(KVCATEGORY_MUSIC);
    ASSERT_NE(music, nullptr);
    QTest::mouseClick(music->Button(), Qt::LeftButton);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !music->IsBusy(); }, kStartMs));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !held(kRemoteDocuments, "/gone now.doc"); }, kBackupMs));
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] { return held(kRemoteMusic, "/song.mp3") && held(kRemoteMusic, "/tune.mp3"); }, kBackupMs))
        << StoredNames(kLogin).toStdString();
    EXPECT_TRUE(held(kRemoteDocuments, "/kept.doc"));
    Shot("9", "6-removed-and-music-on");

    // 15 days: a document deleted now outlives the next run, and goes once the service's clock has
    // moved 16 days.
    ASSERT_TRUE(OpenTab(KVGUISTATE_CONFIG));
    QTest::mouseClick(
        settings->KeepRadio(), Qt::LeftButton, Qt::NoModifier, QPoint(6, settings->KeepRadio()->height() / 2));
    ASSERT_TRUE(settings->DaysList()->isEnabled());
    ASSERT_TRUE(Choose(settings->DaysList(), "15"));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Setting("purge_min_days") == "15"; }, kStartMs))
        << Setting("purge_min_days").toStdString();
    Shot("9", "7-fifteen-days");
    ASSERT_TRUE(QFile::remove(m_home.Sub("Documents/gone later.doc")));
    C_KVCheckBox* hidden = settings->HiddenBox();
    const auto toggleHidden = [&] {
        const bool was = hidden->isChecked();
        QTest::mouseClick(hidden, Qt::LeftButton, Qt::NoModifier, QPoint(6, hidden->height() / 2));
        return hidden->isChecked() != was;
    };
    int before = purges();
    ASSERT_TRUE(toggleHidden());
    ASSERT_TRUE(kvtest::WaitUntil([&] { return purges() > before; }, kBackupMs));
    EXPECT_TRUE(held(kRemoteDocuments, "/gone later.doc")) << "kept for its days";
    ASSERT_TRUE(m_standin.Control({ { "action", "clock" }, { "offset", QString::number(16 * 24 * 3600) } }));
    // The client takes the service's time when it asks for it.
    C_KVCommand ask(CMD_TOOL_ASK_SERVERTIME);
    GetAppCenter()->GetCmdSwitch()->SendCommand(&ask);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return KVStrToInt(Setting("delta_server_time")) > 15 * 24 * 3600; }, kStartMs))
        << Setting("delta_server_time").toStdString();
    before = purges();
    ASSERT_TRUE(toggleHidden());
    ASSERT_TRUE(kvtest::WaitUntil([&] { return purges() > before; }, kBackupMs));
    EXPECT_FALSE(held(kRemoteDocuments, "/gone later.doc")) << "past its days";
    EXPECT_TRUE(held(kRemoteDocuments, "/kept.doc"));
    Shot("9", "8-after-the-days");

    // The music switched off stays on the service for its days: the purge of the run the tile starts
    // goes through its vault and leaves it.
    ASSERT_TRUE(OpenTab(KVGUISTATE_BACKUP));
    before = purges();
    QTest::mouseClick(music->Button(), Qt::LeftButton);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !music->IsBusy(); }, kStartMs));
    EXPECT_EQ(Setting(C_KVBackupSelection::GetConfKeyForMode(KVSELECTMODE_BACKUP, KVCATEGORY_MUSIC)), "0");
    Shot("9", "9-music-off");
    ASSERT_TRUE(kvtest::WaitUntil([&] { return purgedAfter(before, "MYMUSICS"); }, kBackupMs));
    EXPECT_TRUE(held(kRemoteMusic, "/song.mp3") && held(kRemoteMusic, "/tune.mp3"));

    // The online cleanup counts the music, and removes it once the user says so. It mostly starts while
    // that purge still goes through the vaults after the music's, whose end is not the cleanup's.
    ASSERT_TRUE(tab->CleanupButton()->isVisible()) << "the test skin shows it";
    QString selected;
    bool removed = false;
    C_KVModalHand<C_KVBackupCleanupDlg> cleanup([&](C_KVBackupCleanupDlg* dialog) {
        if (!kvtest::WaitUntil([&] { return dialog->IsValidated(); }, kStartMs)) {
            ADD_FAILURE() << "the cleanup never counted";
            QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
            return;
        }
        selected = dialog->SelectedValue()->text();
        Shot("9", "10-cleanup", dialog);
        EXPECT_TRUE(held(kRemoteMusic, "/song.mp3")) << "nothing goes before the go-ahead";
        removed = true;
        QTest::mouseClick(dialog->RemoveButton(), Qt::LeftButton);
    });
    QTest::mouseClick(tab->CleanupButton(), Qt::LeftButton);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return cleanup.Answered() && !tab->IsCleaningUp(); }, kStartMs));
    ASSERT_TRUE(removed);
    EXPECT_TRUE(selected.endsWith(", 2 files")) << selected.toStdString();
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] { return !held(kRemoteMusic, "/song.mp3") && !held(kRemoteMusic, "/tune.mp3"); }, kBackupMs))
        << StoredNames(kLogin).toStdString();
    EXPECT_TRUE(held(kRemoteDocuments, "/kept.doc"));
    // The tab's total follows: the document kept is all the backup holds.
    EXPECT_TRUE(kvtest::WaitUntil([&] { return tab->CountLabel()->text() == "1 file"; }, kStartMs))
        << tab->CountLabel()->text().toStdString();
    Shot("9", "11-cleaned-up");
}

} // namespace
