// The user's journeys through the whole client, one test each, in the order they build on each other:
// every step through real widgets, checked on the stand-in and on disk, with a screenshot.
#include "gui/custo/C_KVGUICenter.h"
#include "gui/install/C_KVBackupInstallMultiPanel.h"
#include "gui/install/C_KVBackupInstallTovelPanel.h"
#include "gui/install/C_KVBackupOptionsDlg.h"
#include "gui/install/C_KVLineEdit.h"
#include "tests/gui/journeys/KVGuiJourneyKit.h"
#include "tests/gui/shell/KVShellHands.h"

#include <QProcess>

using namespace kvjourneys;

namespace {

const QString kLogin = QStringLiteral("first.user@example.org");
const QString kPassword = QStringLiteral("first-pass-7");

class Journeys : public GuiJourney
{
protected:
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
