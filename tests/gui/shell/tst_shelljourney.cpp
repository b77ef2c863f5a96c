// A new user's first backup through the whole client, offscreen: the real engine against the stand-in
// on loopback, the sign-in typed into the wizard, the documents found on the service; a second client
// for the same HOME ends at once.
#include "gui/install/C_KVBackupInstallMultiPanel.h"
#include "gui/install/C_KVLineEdit.h"
#include "gui/install/KVInstallPanels.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/shell/C_KVBackupMainPanel.h"
#include "gui/shell/KVShellStart.h"
#include "tests/gui/shell/KVShellHands.h"
#include "tests/gui/widgets/KVWidgetShots.h"
#include "tests/support/KVStandinLauncher.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVWaitUntil.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

const QString kLogin = QStringLiteral("newcomer@example.org");
const QString kPassword = QStringLiteral("first-pass-7");
constexpr int kStartMs = 120000;
constexpr int kBackupMs = 400000;

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class ShellJourney : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The platform settings the engine keeps land in the temporary HOME too.
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, m_home.Sub("etc-xdg"));
        ASSERT_TRUE(m_standin.Start()) << m_standin.Output().toStdString();
        ASSERT_TRUE(m_standin.AddAccount(kLogin, kPassword));
        // The program's own core options, pointed at this stand-in.
        QFile shipped(QStringLiteral(KV_TEST_PROGRAM_DIR "/CoreConf.ini"));
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly)) << shipped.fileName().toStdString();
        QByteArray options = shipped.readAll();
        ASSERT_TRUE(options.contains("http://127.0.0.1:8711/"));
        options.replace("http://127.0.0.1:8711/", m_standin.BaseUrl().toUtf8());
        m_app = m_appDir.path() + "/";
        ASSERT_TRUE(WriteFile(m_app + "CoreConf.ini", options));
        ASSERT_TRUE(WriteFile(m_app + "options.txt", "WaitBeforeCompare=0\n"));
        ASSERT_TRUE(WriteFile(m_home.Sub("Documents/letter.doc"), "Dear user"));
        ASSERT_TRUE(WriteFile(m_home.Sub("Documents/notes.txt"), QByteArray(70000, 'n')));
    }

    bool Stored(const QStringList& names)
    {
        const QMap<QString, int> uploads = m_standin.Uploads(kLogin);
        for (const QString& name : names)
            if (!uploads.contains(name))
                return false;
        return true;
    }

    C_KVTempHome m_home;
    QTemporaryDir m_appDir;
    QString m_app;
    C_KVStandinLauncher m_standin;
};

TEST_F(ShellJourney, ANewUserSignsInInTheWizardAndTheDocumentsAreBackedUp)
{
    kvinstall::RegisterPanels();
    KVSetShellStartHooks({ {}, m_app });
    ASSERT_TRUE(KVStartShell(qApp, {}));
    auto* gui = new C_KVBackupGUI(qApp);
    KVBeginRun(gui);
    C_KVBackupBehaviorManager* manager = gui->GetBehaviorManager();

    // No account on this computer yet: the wizard's sign-in page, in a window that shows.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return manager->GetState() == KVGUISTATE_INSTALL; }, kStartMs));
    auto* page = gui->GetMainPanel()->findChild<C_KVBackupInstallMultiPanel*>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return gui->isVisible() && page->isVisible(); }, kStartMs));
    kvtest::SaveShot(*gui, "shell_journey_1_wizard");

    // A wrong password is refused in a message, and the page takes a new try.
    QTest::keyClicks(page->EmailField(), kLogin);
    QTest::keyClicks(page->PasswordField(), "not-the-password");
    {
        kvshell::C_KVBoxAnswer refused(kvshell::Press(0));
        QTest::mouseClick(page->ContinueButton(), Qt::LeftButton);
        ASSERT_TRUE(kvtest::WaitUntil([&] { return refused.Answered() && page->isEnabled(); }, kStartMs));
        EXPECT_EQ(refused.Texts(), QStringList({ "This is an invalid Login." }));
    }
    EXPECT_EQ(manager->GetState(), KVGUISTATE_INSTALL);
    EXPECT_EQ(page->State(), KVINSTALLMULTI_LOGIN);

    page->PasswordField()->clear();
    QTest::keyClicks(page->PasswordField(), kPassword);
    QTest::mouseClick(page->ContinueButton(), Qt::LeftButton);
    // The account has no set yet: the form of a new one, named after the computer.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return page->State() == KVINSTALLMULTI_NEW && page->isEnabled(); }, kStartMs));
    EXPECT_FALSE(page->NameField()->text().isEmpty());
    kvtest::SaveShot(*gui, "shell_journey_2_new_backup");
    QTest::mouseClick(page->ContinueButton(), Qt::LeftButton);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return manager->GetState() == KVGUISTATE_BACKUP; }, kStartMs));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return gui->m_ready; }, kStartMs));
    kvtest::SaveShot(*gui, "shell_journey_3_backup_tab");

    // The engine backs up the documents of the new set.
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            return Stored({ "/letter.doc", "/notes.txt" });
        },
        kBackupMs))
        << QStringList(m_standin.Uploads(kLogin).keys()).join(", ").toStdString();
    kvtest::SaveShot(*gui, "shell_journey_4_backed_up");

    // A second client of the same user ends at once, with 0.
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

    KVEndRun(gui);
}

} // namespace
