// The lost-password dialog and the wizard's road through it: OK asks the service for the typed (or
// corrected) address, Cancel and Escape ask nothing, the informing variant offers only Close, and the
// link variant opens the customisation's address instead.
#include "gui/install/C_KVBackupLostPasswordDlg.h"
#include "tests/gui/install/KVInstallTestKit.h"
#include "tests/gui/shell/KVRecordingOpener.h"

#include <QLineEdit>

using namespace kvinstalltest;

namespace {

// Runs the lost-password dialog modally, while a C_KVBoxAnswer set up beforehand answers it from
// inside the event loop. The address string belongs to the test and is lent to the dialog by
// pointer: it fills the field on opening and takes the edits, so the tests read it back after
// exec(). The wizard tests reach the same dialog, or the web address, through
// ForgotLabelClicked(), then feed service answers to PasswordAsked() and compare the boxes shown.
class LostPassword : public InstallWindowTest
{
protected:
    // Opens the dialog over the address and lets the step answer it.
    int Run(
        QString* address, const std::function<void(C_KVBackupLostPasswordDlg*)>& step, const QString& shot = QString())
    {
        C_KVBackupLostPasswordDlg dialog(nullptr, m_gui, address);
        // Has to exist before exec(), which does not return until the dialog closes; the lambda
        // therefore runs while exec() is still on the stack.
        kvshell::C_KVBoxAnswer hand([&](QDialog* open) {
            auto* lost = dynamic_cast<C_KVBackupLostPasswordDlg*>(open);
            // A failing ASSERT leaves the lambda, not the test, so the step is skipped when
            // another dialog has opened.
            ASSERT_NE(lost, nullptr);
            if (!shot.isEmpty())
                kvtest::SaveShot(*lost, shot);
            step(lost);
        });
        const int result = dialog.exec();
        EXPECT_TRUE(hand.Answered());
        return result;
    }
};

TEST_F(LostPassword, OkCancelAndEscapeGiveTheirResultsAndTheAddressIsEditedInPlace)
{
    OpenWindow();
    QString address = "anne@example.org";
    EXPECT_EQ(Run(
                  &address,
                  [](C_KVBackupLostPasswordDlg* dlg) {
                      EXPECT_EQ(dlg->EmailField()->text(), QString("anne@example.org"));
                      EXPECT_EQ(dlg->size(), QSize(500, 320));
                      QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
                  },
                  "install_lost_password"),
        1);
    EXPECT_EQ(address, QString("anne@example.org"));

    EXPECT_EQ(Run(&address,
                  [](C_KVBackupLostPasswordDlg* dlg) {
                      QTest::keyClicks(dlg->EmailField(), ".uk");
                      QTest::mouseClick(dlg->CancelButton(), Qt::LeftButton);
                  }),
        2);
    // Cancel gives 2 but does not restore the string: the typed ".uk" is already in the caller's
    // address. The result, not the text, tells whether to ask the service.
    EXPECT_EQ(address, QString("anne@example.org.uk"));

    // Escape gives 0 where the Cancel button gives 2, so the two ways out stay distinguishable.
    EXPECT_EQ(Run(&address, [](C_KVBackupLostPasswordDlg* dlg) { QTest::keyClick(dlg, Qt::Key_Escape); }), 0);
}

TEST_F(LostPassword, TheInformingVariantOffersOnlyACentredClose)
{
    // The skin file is written before LoadCusto reads it, and the GUI is made after that, so the
    // dialog finds the switch when it is built.
    WriteSkinWith(m_home.Path() + "/custom/", { { "POPUP_FORGOT_PASSWORD", true } });
    m_centre->SetCustomizable(true, m_home.Path() + "/custom/");
    ASSERT_TRUE(m_centre->LoadCusto("en_GB"));
    m_gui = new C_KVBackupGUI(qApp);
    ASSERT_TRUE(m_gui->Init());
    QString address = "anne@example.org";
    EXPECT_EQ(Run(
                  &address,
                  [](C_KVBackupLostPasswordDlg* dlg) {
                      EXPECT_FALSE(dlg->OkButton()->isVisible());
                      EXPECT_FALSE(dlg->EmailField()->isVisible());
                      EXPECT_EQ(dlg->CancelButton()->text(), QString("Forgot Password Close"));
                      // Centred in the 500 wide dialog: 190 plus half of 120 is 250.
                      EXPECT_EQ(dlg->CancelButton()->geometry(), QRect(190, 280, 120, 20));
                      QTest::mouseClick(dlg->CancelButton(), Qt::LeftButton);
                  },
                  "install_lost_password_close"),
        2);
}

TEST_F(LostPassword, TheLinkVariantOpensTheAddressThroughTheOpener)
{
    OpenWizard({ { "FORGOT_PASSWORD_URL_LINK_MODE", true },
        { "FORGOT_PASSWORD_URL", QString("https://www.example.org/account/password") } });
    // Created before the click so that the opened address lands in its list.
    kvshell::C_KVRecordingOpener opener;
    Wizard()->ForgotLabelClicked();
    EXPECT_EQ(opener.opened, QStringList({ "https://www.example.org/account/password" }));
}

TEST_F(LostPassword, TheWizardOpensTheDialogWithTheTypedAddressAndTellsTheAnswer)
{
    m_centre->SetEmailDomains({ "example.org" });
    OpenWizard();
    Type(Wizard()->EmailField(), "anne");
    kvshell::C_KVBoxAnswer hand([](QDialog* open) {
        auto* lost = dynamic_cast<C_KVBackupLostPasswordDlg*>(open);
        ASSERT_NE(lost, nullptr);
        EXPECT_EQ(lost->EmailField()->text(), QString("anne@example.org"));
        // Cleared first, because typed keys would otherwise be added to the address already in the
        // field.
        lost->EmailField()->clear();
        QTest::keyClicks(lost->EmailField(), "anne.d@example.org");
        QTest::mouseClick(lost->OkButton(), Qt::LeftButton);
    });
    Wizard()->ForgotLabelClicked();
    ASSERT_TRUE(hand.Answered());
    EXPECT_EQ(Wizard()->LostPasswordAddress(), QString("anne.d@example.org"));
    // The wizard has to give up the modal mode when the dialog is gone.
    EXPECT_FALSE(m_gui->GetGUIModalMode());

    // The first text quotes the address corrected in the dialog above, so these answers depend on
    // that dialog having been accepted.
    const QList<QPair<e_KVLoginError, QString>> answers = {
        { KVLOGIN_OK,
            "An email explaining how to reset your password\nhas been sent to the following address:\n\n"
            "anne.d@example.org\n\nPlease check your email box" },
        { KVLOGIN_EMAIL_USED, "Email is not a valid email." },
        { KVLOGIN_FAILED, "This email address is not the one of this account." },
        { KVLOGIN_NO_INTERNET, "Error while sending mail, please try later." },
    };
    // The answer is handed over directly, without waiting for a service. The one-element list also
    // proves that a result raises a single box.
    for (const auto& one : answers)
        EXPECT_EQ(BoxTexts([&] { Wizard()->PasswordAsked(one.first); }), QStringList({ one.second })) << int(one.first);
}

} // namespace
