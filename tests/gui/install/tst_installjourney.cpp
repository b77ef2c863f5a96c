// The install wizards through the whole client, offscreen: the real engine against the stand-in on
// loopback. A new user's account has no set: the wizard proposes one named after the computer and
// the Backup tab backs the documents up into it. Back in the wizard, the set now holds files: a new
// set of its name is refused, and taking it over leads to the Restore tab with its warning. The
// single-session wizard takes such a set over through the account options; the account-creation
// wizard makes a new account, backs up into it, and a reinstall of an account with files ends on
// the Restore tab.
#include "behavior/C_KVBehaviorConf.h"
#include "behavior/C_KVBehaviorLogin.h"
#include "behavior/C_KVBehaviorManager.h"
#include "core/C_KVAppCenter.h"
#include "gui/backup/KVBackupPanels.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/install/C_KVBackupChangePassword.h"
#include "gui/install/C_KVBackupConfigPanel.h"
#include "gui/install/C_KVBackupInstallMonoSessionPanel.h"
#include "gui/install/C_KVBackupInstallTovelPanel.h"
#include "gui/install/C_KVBackupLoginDlg.h"
#include "gui/install/C_KVBackupOptionsDlg.h"
#include "gui/install/KVInstallKit.h"
#include "gui/install/KVInstallPanels.h"
#include "gui/shell/C_KVBackupMainPanel.h"
#include "gui/shell/KVShellStart.h"
#include "gui/widgets/C_KVCheckBox.h"
#include "gui/widgets/C_KVComboBox.h"
#include "gui/widgets/C_KVRadioButton.h"
#include "tests/gui/install/KVInstallTestKit.h"
#include "tests/gui/install/KVSettingsTestKit.h"
#include "tests/support/KVComputerRoot.h"
#include "tests/support/KVJourneyLogs.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVStandinLauncher.h"

#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

using namespace kvinstalltest;

namespace {

const QString kLogin = QStringLiteral("newcomer@example.org");
const QString kPassword = QStringLiteral("first-pass-7");
const QString kCreated = QStringLiteral("created.user");
const QString kCreatedPassword = QStringLiteral("made-here-42");
constexpr int kStartMs = 120000;
constexpr int kBackupMs = 400000;

// Answers every re-login dialog the shell opens, each with the next of its passwords and the last
// one from then on.
class C_ReloginHand : public kvshell::C_KVPollingHand
{
public:
    struct s_Answer {
        QString password;
        const char* shot;
    };
    explicit C_ReloginHand(QList<s_Answer> answers)
        : m_answers(std::move(answers))
    {
    }
    int Answered() const { return m_answered; }

protected:
    bool Try() override
    {
        auto* shown = dynamic_cast<C_KVBackupLoginDlg*>(QApplication::activeModalWidget());
        if (!shown || shown == m_last)
            return false;
        m_last = shown;
        const s_Answer& answer = m_answers.at(qMin(m_answered, m_answers.size() - 1));
        ++m_answered;
        QTest::keyClicks(shown->LoginField(), kLogin);
        QTest::keyClicks(shown->PasswordField(), answer.password);
        kvtest::SaveShot(*shown, answer.shot);
        QTest::mouseClick(shown->OkButton(), Qt::LeftButton);
        return false;
    }

private:
    QList<s_Answer> m_answers;
    int m_answered = 0;
    QPointer<QDialog> m_last;
};

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class InstallJourney : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, m_home.Sub("etc-xdg"));
        ASSERT_TRUE(m_standin.Start()) << m_standin.Output().toStdString();
        ASSERT_TRUE(m_standin.AddAccount(kLogin, kPassword));
        BeforeClient();
        if (HasFatalFailure())
            return;
        QFile shipped(QStringLiteral(KV_TEST_PROGRAM_DIR "/CoreConf.ini"));
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly)) << shipped.fileName().toStdString();
        QByteArray options = shipped.readAll();
        ASSERT_TRUE(options.contains("http://127.0.0.1:8711/"));
        options.replace("http://127.0.0.1:8711/", m_standin.BaseUrl().toUtf8());
        if (!InstallMode().isEmpty()) {
            const int list = options.indexOf("\n[");
            ASSERT_GE(list, 0);
            options.insert(list + 2,
                "\n    {\"name\": \"INSTALL_MODE\", \"description\": \"\", \"value\": " + InstallMode() + "},");
        }
        m_app = m_appDir.path() + "/";
        ASSERT_TRUE(WriteFile(m_app + "CoreConf.ini", kvtest::WithComputerRoot(options, m_home.Path())));
        ASSERT_TRUE(WriteFile(m_app + "options.txt", "WaitBeforeCompare=0\n"));
        ASSERT_TRUE(WriteFile(m_home.Sub("Documents/letter.doc"), "Dear user"));

        // The window holds the real tabs, as the program's does.
        kvbackup::RegisterPanels();
        kvinstall::RegisterPanels();
        StartClient();
    }
    void StartClient()
    {
        KVSetShellStartHooks({ {}, m_app });
        ASSERT_TRUE(KVStartShell(qApp, {}));
        // What the client logs from its start on, to print should the journey fail.
        m_capture = std::make_unique<C_KVReportCapture>();
        m_gui = new C_KVBackupGUI(qApp);
        KVBeginRun(m_gui);
    }
    // The client ended as the program ends.
    void StopClient()
    {
        m_capture.reset();
        KVEndRun(m_gui);
        m_gui = nullptr;
        // The client's end stops every event loop: the next run starts afresh.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QApplication::exec();
    }
    void TearDown() override
    {
        if (HasFailure())
            PrintLogs();
        m_capture.reset();
        if (m_gui)
            KVEndRun(m_gui);
    }
    // What the client logged and the stand-in's output, the passwords masked.
    void PrintLogs() { kvtest::PrintJourneyLogs(m_capture.get(), m_standin.Output(), { kPassword, kCreatedPassword }); }
    // What the service is like before the client starts.
    virtual void BeforeClient() { }
    // The deployment's install mode written into the core options; empty for the default.
    virtual QByteArray InstallMode() const { return {}; }
    C_KVBackupBehaviorManager* Manager() const { return m_gui->GetBehaviorManager(); }
    C_KVBackupInstallMultiPanel* Wizard() const
    {
        return m_gui->GetMainPanel()->findChild<C_KVBackupInstallMultiPanel*>();
    }
    bool Waits(const std::function<bool()>& condition) { return kvtest::WaitUntil(condition, kStartMs); }
    // Signs the new user in through the wizard and creates the proposed set: the Backup tab.
    void SignInToANewSet()
    {
        ASSERT_TRUE(Waits([&] { return Manager()->GetState() == KVGUISTATE_INSTALL; }));
        C_KVBackupInstallMultiPanel* wizard = Wizard();
        ASSERT_NE(wizard, nullptr);
        ASSERT_TRUE(Waits([&] { return m_gui->isVisible() && wizard->isVisible(); }));
        QTest::keyClicks(wizard->EmailField(), kLogin);
        QTest::keyClicks(wizard->PasswordField(), kPassword);
        QTest::keyClick(wizard->PasswordField(), Qt::Key_Return);
        ASSERT_TRUE(Waits([&] { return wizard->State() == KVINSTALLMULTI_NEW && wizard->isEnabled(); }));
        QTest::mouseClick(wizard->ContinueButton(), Qt::LeftButton);
        ASSERT_TRUE(Waits([&] { return Manager()->GetState() == KVGUISTATE_BACKUP && m_gui->m_ready; }));
    }
    // The Settings tab, shown with the signed-in account.
    C_KVBackupConfigPanel* OpenSettings()
    {
        Manager()->SetState(KVGUISTATE_CONFIG);
        auto* settings = m_gui->GetMainPanel()->findChild<C_KVBackupConfigPanel*>();
        EXPECT_NE(settings, nullptr);
        if (settings) {
            EXPECT_TRUE(
                Waits([&] { return settings->isVisible() && settings->LoginLabel()->text().endsWith(kLogin); }));
        }
        return settings;
    }
    // Clicks Continue and answers the box it opens; its texts, once it opened.
    QStringList ContinueAndAnswer()
    {
        kvshell::C_KVBoxAnswer box(kvshell::Press(0));
        QTest::mouseClick(Wizard()->ContinueButton(), Qt::LeftButton);
        EXPECT_TRUE(Waits([&] { return box.Answered() && Wizard()->isEnabled(); }));
        return box.Texts();
    }

    C_KVTempHome m_home;
    QTemporaryDir m_appDir;
    QString m_app;
    C_KVStandinLauncher m_standin;
    C_KVBackupGUI* m_gui = nullptr;
    std::unique_ptr<C_KVReportCapture> m_capture;
    // A second computer's HOME, for a journey that goes on there; it outlives the client.
    std::unique_ptr<C_KVTempHome> m_fresh;
};

TEST_F(InstallJourney, ANewSetIsNamedAfterTheComputerAndASetWithFilesIsTakenOverIntoTheRestoreTab)
{
    ASSERT_TRUE(Waits([&] { return Manager()->GetState() == KVGUISTATE_INSTALL; }));
    C_KVBackupInstallMultiPanel* wizard = Wizard();
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(Waits([&] { return m_gui->isVisible() && wizard->isVisible(); }));

    QTest::keyClicks(wizard->EmailField(), kLogin);
    QTest::keyClicks(wizard->PasswordField(), "wrong-pass-1");
    EXPECT_EQ(ContinueAndAnswer(), QStringList({ "This is an invalid Login." }));
    kvtest::SaveShot(*m_gui, "install_journey_1_refused");

    wizard->PasswordField()->clear();
    QTest::keyClicks(wizard->PasswordField(), kPassword);
    QTest::keyClick(wizard->PasswordField(), Qt::Key_Return);
    ASSERT_TRUE(Waits([&] { return wizard->State() == KVINSTALLMULTI_NEW && wizard->isEnabled(); }));
    ASSERT_FALSE(wizard->ThisComputer().computerName.isEmpty());
    EXPECT_EQ(wizard->NameField()->text(), wizard->ThisComputer().computerName);
    kvtest::SaveShot(*m_gui, "install_journey_2_new_backup");
    QTest::mouseClick(wizard->ContinueButton(), Qt::LeftButton);
    ASSERT_TRUE(Waits([&] { return Manager()->GetState() == KVGUISTATE_BACKUP; }));
    ASSERT_TRUE(Waits([&] { return m_gui->m_ready; }));
    kvtest::SaveShot(*m_gui, "install_journey_3_backup_tab");
    ASSERT_TRUE(kvtest::WaitUntil([&] { return m_standin.Uploads(kLogin).contains("/letter.doc"); }, kBackupMs));

    // The wizard again, as when the set was left on another computer: the set holds a file now.
    Manager()->Start(KVSTART_INSTALL_NO_BACKUP);
    ASSERT_EQ(Manager()->GetState(), KVGUISTATE_INSTALL);
    ASSERT_EQ(wizard->State(), KVINSTALLMULTI_LOGIN);
    wizard->PasswordField()->clear();
    QTest::keyClicks(wizard->PasswordField(), kPassword);
    QTest::mouseClick(wizard->ContinueButton(), Qt::LeftButton);
    ASSERT_TRUE(Waits([&] { return wizard->State() == KVINSTALLMULTI_LIST && wizard->isEnabled(); }));
    ASSERT_EQ(wizard->Tiles().size(), 1);
    const s_KVBackupInfo set = wizard->BackupSets().first();
    EXPECT_EQ(set.name, wizard->ThisComputer().computerName);
    EXPECT_GE(set.nbFiles, 1);
    kvtest::SaveShot(*m_gui, "install_journey_4_list");

    // A second set of the same name is the service's to refuse; the wizard stays on the form.
    QTest::mouseClick(wizard->AddButton(), Qt::LeftButton);
    ASSERT_EQ(wizard->State(), KVINSTALLMULTI_NEW);
    EXPECT_NE(wizard->NameField()->text(), set.name) << "the proposal is free";
    TypeInto(wizard->NameField(), set.name);
    const QStringList refused = ContinueAndAnswer();
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused[0], QString("This backup name is already use."));
    EXPECT_EQ(wizard->State(), KVINSTALLMULTI_NEW);

    QTest::mouseClick(wizard->BackButton(), Qt::LeftButton);
    ASSERT_EQ(wizard->State(), KVINSTALLMULTI_LIST);
    QTest::mouseClick(wizard->Tiles().first()->RestoreButton(), Qt::LeftButton);
    ASSERT_EQ(wizard->State(), KVINSTALLMULTI_TAKEOVER);
    TypeInto(wizard->NameField(), "Taken over");
    kvtest::SaveShot(*m_gui, "install_journey_5_takeover");
    kvshell::C_KVBoxAnswer warning([this](QDialog* box) {
        kvtest::SaveShot(*box, "install_journey_6_restore_warning");
        EXPECT_EQ(Manager()->GetState(), KVGUISTATE_RESTORE);
        kvshell::Press(0)(box);
    });
    QTest::mouseClick(wizard->ContinueButton(), Qt::LeftButton);
    ASSERT_TRUE(Waits([&] { return warning.Answered(); }));
    ASSERT_EQ(warning.Texts().size(), 1);
    EXPECT_TRUE(warning.Texts()[0].contains("restore all the important data")) << warning.Texts()[0].toStdString();
    EXPECT_FALSE(warning.Texts()[0].contains("%1"));
    EXPECT_EQ(Manager()->GetState(), KVGUISTATE_RESTORE);
    EXPECT_FALSE(wizard->isVisible());
}

// The service answers its ping gate with an error, as under maintenance: the wizard says so and
// sends no sign-in.
class InstallMaintenanceJourney : public InstallJourney
{
protected:
    void BeforeClient() override { ASSERT_TRUE(m_standin.SetFault("ping", { { "status", "503" } })); }
};

TEST_F(InstallMaintenanceJourney, AServiceUnderMaintenanceIsSaidAndNoSignInIsSent)
{
    ASSERT_TRUE(Waits([&] { return Manager()->GetState() == KVGUISTATE_INSTALL; }));
    C_KVBackupInstallMultiPanel* wizard = Wizard();
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(Waits([&] { return m_gui->isVisible() && wizard->isVisible(); }));
    ASSERT_TRUE(Waits([&] { return Manager()->GetConnexionStatus() == KVNETSTATUS_UNUSABLE; }));

    QTest::keyClicks(wizard->EmailField(), kLogin);
    QTest::keyClicks(wizard->PasswordField(), kPassword);
    EXPECT_EQ(ContinueAndAnswer(), QStringList({ "The server is under maintenance.\nPlease, retry later." }));
    kvtest::SaveShot(*m_gui, "install_journey_maintenance");
    EXPECT_EQ(wizard->State(), KVINSTALLMULTI_LOGIN);
    EXPECT_EQ(m_standin.Output().count(" LOGIN "), 0) << m_standin.Output().toStdString();
}

TEST_F(InstallJourney, SettingsTheServiceHoldsAreShownAndNotSentBack)
{
    // The account's copy of the settings on the service, as another computer or the web site left it:
    // a retention of a number of days the list does not offer, hidden and system files, no reports.
    for (const auto& setting : QList<QPair<QString, QString>> {
             { "purge_min_days", "20" }, { "hidden", "1" }, { "system", "1" }, { "kvbackup_reporting", "0" } })
        ASSERT_TRUE(m_standin.Control(
            { { "action", "setting" }, { "login", kLogin }, { "key", setting.first }, { "value", setting.second } }));
    ASSERT_NO_FATAL_FAILURE(SignInToANewSet());
    C_KVBackupConfigPanel* settings = OpenSettings();
    ASSERT_NE(settings, nullptr);
    // The service's copy comes after the sign-in, one report after the other.
    ASSERT_TRUE(Waits([&] {
        return settings->DaysList()->currentText() == "20" && settings->HiddenBox()->isChecked()
            && settings->SystemBox()->isChecked() && settings->ReportList()->currentIndex() == 0;
    }));
    EXPECT_TRUE(settings->KeepRadio()->isChecked());
    EXPECT_TRUE(settings->HiddenBox()->isChecked());
    EXPECT_FALSE(settings->SystemBox()->isHidden());
    EXPECT_TRUE(settings->SystemBox()->isChecked());
    EXPECT_EQ(settings->ReportList()->currentIndex(), 0);
    kvtest::SaveShot(*m_gui, "settings_journey_service_copy");
    // Shown as they are: none of them came back as a change.
    EXPECT_EQ(GetAppCenter()->GetConf("purge_min_days"), QString("20"));
    EXPECT_EQ(GetAppCenter()->GetConf("system"), QString("1"));
    EXPECT_EQ(GetAppCenter()->GetConf("kvbackup_reporting"), QString("0"));
    EXPECT_EQ(GetGUICenter()->GetConf("PurgeNbdays"), QString("20"));
}

TEST_F(InstallJourney, APasswordChangedInTheSettingsSignsInAgainAndTheOldOneIsRefused)
{
    const QString fresh = QStringLiteral("second-pass-8");
    ASSERT_NO_FATAL_FAILURE(SignInToANewSet());

    // The Settings tab shows the account and opens the change-password dialog.
    C_KVBackupConfigPanel* settings = OpenSettings();
    ASSERT_NE(settings, nullptr);
    kvtest::SaveShot(*m_gui, "password_journey_1_settings");
    kvsettingstest::C_KVBoxAnswerer answers;
    kvshell::C_KVBoxAnswer change([&](QDialog* dialog) {
        auto* shown = dynamic_cast<C_KVBackupChangePassword*>(dialog);
        ASSERT_NE(shown, nullptr) << dialog->metaObject()->className();
        EXPECT_TRUE(m_gui->GetGUIModalMode());
        QTest::keyClicks(shown->Current(), kPassword);
        QTest::keyClicks(shown->New(), fresh);
        QTest::keyClicks(shown->Confirm(), fresh);
        kvtest::SaveShot(*shown, "password_journey_2_change");
        QTest::mouseClick(shown->SubmitButton(), Qt::LeftButton);
    });
    QTest::mouseClick(settings->ChangePasswordButton(), Qt::LeftButton);
    ASSERT_TRUE(change.Answered());
    EXPECT_EQ(answers.texts, QStringList({ "Password has been changed successfully" }));
    EXPECT_FALSE(m_gui->GetGUIModalMode());

    // The service now refuses the old password and takes the new one, typed into the re-login dialog
    // the shell opens when the stored login is refused. After the refusal the shell may open that
    // dialog once more by itself, while the test waits: every one is answered, the old password
    // first, then the new one.
    C_KVBehaviorLogin* login = GetKVBehaviorManager()->GetBehaviorLogin();
    QSignalSpy signedIn(login, &C_KVBehaviorLogin::Ret_SetCurrentUser);
    C_ReloginHand relogin(
        { { kPassword, "password_journey_3_relogin_old" }, { fresh, "password_journey_4_relogin_new" } });
    Manager()->Start(KVSTART_LOGIN_REFUSED);
    ASSERT_TRUE(Waits([&] { return signedIn.count() > 0; }));
    EXPECT_EQ(signedIn.at(0).at(0).value<e_KVLoginError>(), KVLOGIN_FAILED);
    // The dialog's answer is not the wizard's. Which tab shows is not fixed: a start that ends well
    // brings the Backup tab, and one may still be on its way from the sign-in.
    EXPECT_NE(Manager()->GetState(), KVGUISTATE_INSTALL);
    // Opens nothing while the shell's own dialog is up.
    Manager()->Start(KVSTART_LOGIN_REFUSED);
    ASSERT_TRUE(Waits([&] {
        for (int i = 1; i < signedIn.count(); ++i)
            if (signedIn.at(i).at(0).value<e_KVLoginError>() == KVLOGIN_OK)
                return true;
        return false;
    }));
    EXPECT_GE(relogin.Answered(), 2);
    EXPECT_NE(Manager()->GetState(), KVGUISTATE_INSTALL);
    EXPECT_TRUE(answers.texts.size() == 1) << answers.texts.join(" | ").toStdString();
}

class InstallMonoJourney : public InstallJourney
{
protected:
    QByteArray InstallMode() const override { return "1"; }
    C_KVBackupInstallMonoSessionPanel* Mono() const
    {
        return m_gui->GetMainPanel()->findChild<C_KVBackupInstallMonoSessionPanel*>();
    }
    bool SignIn()
    {
        TypeInto(Mono()->EmailField(), kLogin);
        TypeInto(Mono()->PasswordField(), kPassword);
        kvshell::C_KVBoxAnswer refusal(kvshell::Press(0));
        QTest::mouseClick(Mono()->ContinueButton(), Qt::LeftButton);
        const bool listed
            = Waits([&] { return (Mono()->Page() == KVINSTALLMONO_LIST && !Mono()->Busy()) || refusal.Answered(); });
        EXPECT_FALSE(refusal.Answered()) << refusal.Texts().join(" | ").toStdString();
        return listed && !refusal.Answered();
    }
};

TEST_F(InstallMonoJourney, ASetIsCreatedAndThenTakenOverThroughTheAccountOptions)
{
    ASSERT_TRUE(Waits([&] { return Manager()->GetState() == KVGUISTATE_INSTALL; }));
    ASSERT_NE(Mono(), nullptr);
    ASSERT_EQ(Wizard(), nullptr);
    ASSERT_TRUE(Waits([&] { return m_gui->isVisible() && Mono()->isVisible(); }));
    ASSERT_TRUE(SignIn());
    EXPECT_TRUE(Mono()->Tiles().isEmpty());
    QTest::mouseClick(Mono()->AddButton(), Qt::LeftButton);
    ASSERT_EQ(Mono()->Page(), KVINSTALLMONO_NEW);
    const QString name = Mono()->NameField()->text();
    EXPECT_FALSE(name.isEmpty()) << "the computer's name is proposed";
    kvtest::SaveShot(*m_gui, "install_mono_journey_1_new");
    {
        // No refusal comes: a box would say which.
        kvshell::C_KVBoxAnswer refusal(kvshell::Press(0));
        QTest::mouseClick(Mono()->ContinueButton(), Qt::LeftButton);
        ASSERT_TRUE(Waits([&] { return Manager()->GetState() == KVGUISTATE_BACKUP || refusal.Answered(); }));
        ASSERT_FALSE(refusal.Answered()) << refusal.Texts().join(" | ").toStdString();
    }
    EXPECT_NE(GetAppCenter()->GetConf("SR0C0"), QString("0")) << "a new set backs the documents up automatically";

    // Back in the wizard: the set is listed first, as this computer's, and is taken over.
    Manager()->Start(KVSTART_INSTALL_NO_BACKUP);
    ASSERT_EQ(Manager()->GetState(), KVGUISTATE_INSTALL);
    ASSERT_TRUE(SignIn());
    ASSERT_EQ(Mono()->Tiles().size(), 1);
    EXPECT_EQ(Mono()->BackupSets()[0].name, name);
    ASSERT_NE(Mono()->Tiles()[0]->ComputerLabel(), nullptr);
    EXPECT_EQ(Mono()->Tiles()[0]->ComputerLabel()->text(), QString("(This PC)"));
    kvtest::SaveShot(*m_gui, "install_mono_journey_2_list");
    // The "Account options" dialog asks first: manual selection, and the bandwidth list stays as it is.
    {
        kvshell::C_KVBoxAnswer options([](QDialog* dialog) {
            auto* shown = dynamic_cast<C_KVBackupOptionsDlg*>(dialog);
            ASSERT_NE(shown, nullptr) << dialog->metaObject()->className();
            kvtest::SaveShot(*shown, "install_mono_journey_3_account_options");
            QTest::mouseClick(shown->ManualChoice(), Qt::LeftButton, {}, QPoint(6, 10));
            EXPECT_TRUE(shown->ManualChoice()->isChecked());
            QTest::mouseClick(shown->OkButton(), Qt::LeftButton);
        });
        QTest::mouseClick(Mono()->Tiles()[0]->RestoreButton(), Qt::LeftButton);
        ASSERT_TRUE(options.Answered());
    }
    // The manual choice reached the engine at once: the documents are no longer chosen automatically.
    EXPECT_EQ(GetAppCenter()->GetConf("SR0C0"), QString("0"));
    kvshell::C_KVBoxAnswer unexpected(kvshell::Press(0));
    // The set holds no file yet: the Backup tab, without a word.
    ASSERT_TRUE(Waits([&] { return Manager()->GetState() == KVGUISTATE_BACKUP || unexpected.Answered(); }));
    EXPECT_FALSE(unexpected.Answered()) << unexpected.Texts().join(" | ").toStdString();
    EXPECT_FALSE(Mono()->isVisible());
}

// Answers the account options dialog with its OK once it opens; a shot of it first when named.
std::function<void(QDialog*)> AcceptOptions(const QString& shot = QString())
{
    return [shot](QDialog* dialog) {
        auto* options = dynamic_cast<C_KVBackupOptionsDlg*>(dialog);
        ASSERT_NE(options, nullptr) << dialog->metaObject()->className();
        if (!shot.isEmpty())
            kvtest::SaveShot(*options, shot);
        QTest::mouseClick(options->OkButton(), Qt::LeftButton);
    };
}

TEST_F(InstallMonoJourney, ASetHoldingFilesIsTakenOverThroughTheAccountOptionsIntoTheRestoreTab)
{
    ASSERT_TRUE(Waits([&] { return Manager()->GetState() == KVGUISTATE_INSTALL; }));
    ASSERT_TRUE(Waits([&] { return m_gui->isVisible() && Mono()->isVisible(); }));
    ASSERT_TRUE(SignIn());
    QTest::mouseClick(Mono()->AddButton(), Qt::LeftButton);
    const QString name = Mono()->NameField()->text();
    QTest::mouseClick(Mono()->ContinueButton(), Qt::LeftButton);
    ASSERT_TRUE(Waits([&] { return Manager()->GetState() == KVGUISTATE_BACKUP; }));
    // What another computer backed up into the set.
    ASSERT_TRUE(m_standin.Control({ { "action", "treeitem" }, { "login", kLogin }, { "password", kPassword },
        { "backup", name }, { "kind", "F" }, { "path", "/Users/anne/Documents/" }, { "name", "kept.doc" },
        { "size", "12" }, { "modified", "2026-01-02 03:04:05" } }));

    // As on a computer that takes the set over: the real account options, then the Restore tab.
    Manager()->Start(KVSTART_INSTALL_NO_BACKUP);
    ASSERT_TRUE(SignIn());
    ASSERT_EQ(Mono()->Tiles().size(), 1);
    ASSERT_GE(Mono()->BackupSets()[0].nbFiles, 1);
    kvshell::C_KVBoxAnswer options(AcceptOptions("install_mono_journey_3_account_options"));
    kvshell::C_KVBoxAnswer warning([this](QDialog* box) {
        kvtest::SaveShot(*m_gui, "install_mono_journey_4_restore_tab");
        kvshell::Press(0)(box);
    });
    QTest::mouseClick(Mono()->Tiles()[0]->RestoreButton(), Qt::LeftButton);
    ASSERT_TRUE(options.Answered());
    ASSERT_TRUE(Waits([&] { return warning.Answered(); }));
    ASSERT_EQ(warning.Texts().size(), 1);
    EXPECT_TRUE(warning.Texts()[0].contains("restore all the important data")) << warning.Texts()[0].toStdString();
    EXPECT_EQ(Manager()->GetState(), KVGUISTATE_RESTORE);
    EXPECT_FALSE(Mono()->isVisible());
}

class InstallTovelJourney : public InstallJourney
{
protected:
    QByteArray InstallMode() const override { return "0"; }
    C_KVBackupInstallTovelPanel* Tovel() const
    {
        return m_gui->GetMainPanel()->findChild<C_KVBackupInstallTovelPanel*>();
    }
    int Requests(const QString& command) { return m_standin.Output().count(" " + command + " "); }
    bool WizardShown()
    {
        return Waits([&] {
            return Manager()->GetState() == KVGUISTATE_INSTALL && Tovel() && m_gui->isVisible() && Tovel()->isVisible();
        });
    }
};

TEST_F(InstallTovelJourney, ANewAccountIsCreatedOnceAndTheDocumentsAreBackedUpIntoIt)
{
    ASSERT_TRUE(WizardShown());
    EXPECT_EQ(Wizard(), nullptr);
    EXPECT_EQ(Tovel()->Page(), KVINSTALLTOVEL_CHOICE);
    kvtest::SaveShot(*m_gui, "install_tovel_journey_1_choice");
    QTest::mouseClick(Tovel()->CreateButton(), Qt::LeftButton);
    ASSERT_EQ(Tovel()->Page(), KVINSTALLTOVEL_CREATE);
    TypeInto(Tovel()->NewLoginField(), kCreated);
    TypeInto(Tovel()->NewPasswordField(), kCreatedPassword);
    TypeInto(Tovel()->ConfirmField(), kCreatedPassword);
    TypeInto(Tovel()->EmailField(), "created.user@example.org");
    kvtest::SaveShot(*m_gui, "install_tovel_journey_2_create");

    kvshell::C_KVBoxAnswer options(AcceptOptions("install_tovel_journey_3_account_options"));
    QTest::mouseClick(Tovel()->CreateSubmit(), Qt::LeftButton);
    // A second Submit, and Return in the e-mail field, while the account is being made ask for nothing.
    EXPECT_FALSE(Tovel()->CreateSubmit()->isEnabled());
    QTest::mouseClick(Tovel()->CreateSubmit(), Qt::LeftButton);
    QTest::keyClick(Tovel()->EmailField(), Qt::Key_Return);
    ASSERT_TRUE(Waits([&] { return options.Answered(); }));
    ASSERT_TRUE(Waits([&] { return Manager()->GetState() == KVGUISTATE_BACKUP; }));
    EXPECT_FALSE(Tovel()->isVisible());
    EXPECT_FALSE(Manager()->m_reinstallPending);
    ASSERT_TRUE(Waits([&] { return m_gui->m_ready; }));
    kvtest::SaveShot(*m_gui, "install_tovel_journey_4_backup_tab");
    // The stand-in holds the account: the documents went into it.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return m_standin.Uploads(kCreated).contains("/letter.doc"); }, kBackupMs))
        << m_standin.Output().toStdString();
    EXPECT_EQ(Requests("CREATEACCOUNT"), 1);
    EXPECT_FALSE(m_standin.AddAccount(kCreated, "another-pass")) << "the login is taken";

    // The next start of the client is a signed-in one: the Backup tab, not the wizard again, and the
    // backup goes on into the same account.
    ASSERT_TRUE(WriteFile(m_home.Sub("Documents/second.doc"), "Written for the next start"));
    {
        kvshell::C_KVBoxAnswer unasked([](QDialog* dialog) { dialog->reject(); });
        StopClient();
        StartClient();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(Waits([&] {
            return (Manager()->GetState() == KVGUISTATE_BACKUP && m_gui->m_ready) || unasked.Answered();
        })) << "state "
            << Manager()->GetState();
        EXPECT_FALSE(unasked.Answered()) << "the next start asks nothing";
    }
    EXPECT_FALSE(m_capture->Contains("No BackupInfo in config"));
    EXPECT_FALSE(Tovel()->isVisible());
    ASSERT_TRUE(kvtest::WaitUntil([&] { return m_standin.Uploads(kCreated).contains("/second.doc"); }, kBackupMs))
        << m_standin.Output().toStdString();
    EXPECT_EQ(m_standin.Uploads(kCreated).value("/letter.doc"), 1) << "nothing sent twice";
    kvtest::SaveShot(*m_gui, "install_tovel_journey_4_restarted");

    // That account reinstalled on a fresh computer: it holds files, so the Restore tab.
    StopClient();
    m_fresh = std::make_unique<C_KVTempHome>();
    StartClient();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WizardShown());
    QTest::mouseClick(Tovel()->ReinstallButton(), Qt::LeftButton);
    TypeInto(Tovel()->LoginField(), kCreated);
    TypeInto(Tovel()->PasswordField(), kCreatedPassword);
    kvshell::C_KVBoxAnswer reinstallOptions(AcceptOptions());
    QTest::mouseClick(Tovel()->ReinstallSubmit(), Qt::LeftButton);
    ASSERT_TRUE(Waits([&] { return reinstallOptions.Answered(); }));
    ASSERT_TRUE(Waits([&] { return Manager()->GetState() == KVGUISTATE_RESTORE; }));
    EXPECT_FALSE(Tovel()->isVisible());
    EXPECT_EQ(Requests("CREATEACCOUNT"), 1);
}

TEST_F(InstallTovelJourney, AReinstallOfAnAccountHoldingFilesEndsOnTheRestoreTab)
{
    // The account as a first computer left it: one document in its tree.
    ASSERT_TRUE(m_standin.Control({ { "action", "treeitem" }, { "login", kLogin }, { "password", kPassword },
        { "kind", "F" }, { "path", "/Users/anne/Documents/" }, { "name", "kept.doc" }, { "size", "12" },
        { "modified", "2026-01-02 03:04:05" } }));
    ASSERT_TRUE(WizardShown());
    QTest::mouseClick(Tovel()->ReinstallButton(), Qt::LeftButton);
    ASSERT_EQ(Tovel()->Page(), KVINSTALLTOVEL_REINSTALL);
    {
        // A field left empty sends nothing.
        TypeInto(Tovel()->LoginField(), kLogin);
        kvshell::C_KVBoxAnswer refusal(kvshell::Press(0));
        QTest::mouseClick(Tovel()->ReinstallSubmit(), Qt::LeftButton);
        ASSERT_TRUE(Waits([&] { return refusal.Answered(); }));
        EXPECT_EQ(refusal.Texts(), QStringList({ "Bad login or password.\nPlease, check login and password" }));
        EXPECT_TRUE(Tovel()->isEnabled());
    }
    TypeInto(Tovel()->PasswordField(), kPassword);
    kvtest::SaveShot(*m_gui, "install_tovel_journey_5_reinstall");
    kvshell::C_KVBoxAnswer options(AcceptOptions());
    QTest::keyClick(Tovel()->PasswordField(), Qt::Key_Return);
    ASSERT_TRUE(Waits([&] { return options.Answered(); }));
    ASSERT_TRUE(Waits([&] { return Manager()->GetState() == KVGUISTATE_RESTORE; }));
    EXPECT_FALSE(Tovel()->isVisible());
    kvtest::SaveShot(*m_gui, "install_tovel_journey_6_restore_tab");
    EXPECT_EQ(Requests("CREATEACCOUNT"), 0);
}

} // namespace
