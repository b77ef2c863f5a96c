// The two secret-question dialogs and the installation-successful dialog, ready for a caller: their
// texts, and how their buttons close them.
#include "gui/install/C_KVBackupInstallOkDlg.h"
#include "gui/install/C_KVBackupSecretQuestionAskDlg.h"
#include "gui/install/C_KVBackupSecretQuestionEMailDlg.h"
#include "tests/gui/install/KVInstallTestKit.h"

#include <QLineEdit>

using namespace kvinstalltest;

namespace {

// Builds the dialogs directly on the GUI object and runs them modally through Run(), where a
// C_KVBoxAnswer presses their buttons from inside the event loop. Texts and sizes can be read
// without a run, while the closing rules need one, as they show in the result of exec() and in
// whether the dialog is still visible after a press. The typed answer or address is read from the
// dialog object after it has closed.
class UnopenedDialogs : public InstallWindowTest
{
protected:
    void SetUp() override
    {
        InstallWindowTest::SetUp();
        // A failed ASSERT in the base returns from the base method alone, so the failure is looked
        // for here before a window is opened on an unfinished setup.
        if (!HasFatalFailure())
            OpenWindow();
    }
    // Runs the dialog modally while the step answers it.
    static int Run(QDialog& dialog, const std::function<void()>& step, const QString& shot = QString())
    {
        kvshell::C_KVBoxAnswer hand([&](QDialog* open) {
            // Compares the pointers, so a different dialog coming up in its place is noticed.
            EXPECT_EQ(open, &dialog);
            if (!shot.isEmpty())
                kvtest::SaveShot(dialog, shot);
            step();
        });
        const int result = dialog.exec();
        EXPECT_TRUE(hand.Answered());
        return result;
    }
};

TEST_F(UnopenedDialogs, TheQuestionIsChosenByItsNumberAndANegativeOneShowsNone)
{
    // The numbers repeat every three: remainders 0 and 1 give the first question and remainder 2
    // the second, so 4 leaves 1 and shows question 1, while 5 leaves 2 and shows question 2.
    // Negative numbers are not wrapped round.
    const QList<QPair<short, QString>> cases = {
        { 0, "Secret question 1" },
        { 1, "Secret question 1" },
        { 2, "Secret question 2" },
        { 3, "Secret question 1" },
        { 4, "Secret question 1" },
        { 5, "Secret question 2" },
        { -1, "" },
        { -4, "" },
    };
    for (const auto& one : cases) {
        C_KVBackupSecretQuestionAskDlg dialog(m_gui, one.first, "kept");
        EXPECT_EQ(dialog.QuestionLabel()->text(), one.second) << one.first;
        // Without a question OK is disabled, but the text handed in is still shown.
        EXPECT_EQ(dialog.OkButton()->isEnabled(), one.first >= 0) << one.first;
        EXPECT_EQ(dialog.Text(), QString("kept"));
        EXPECT_EQ(dialog.size(), QSize(400, 260));
    }
}

TEST_F(UnopenedDialogs, OkNeedsAnAnswerAndAnyTextClosesTheQuestion)
{
    C_KVBackupSecretQuestionAskDlg dialog(m_gui, 5, QString());
    EXPECT_EQ(Run(
                  dialog,
                  [&] {
                      QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
                      EXPECT_TRUE(dialog.isVisible()) << "an empty answer keeps it open";
                      // A single space is enough: the text is not trimmed, and Answer() returns it
                      // unchanged.
                      QTest::keyClicks(dialog.AnswerField(), " ");
                      QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
                  },
                  "install_secret_question"),
        1);
    EXPECT_EQ(dialog.Answer(), QString(" "));

    C_KVBackupSecretQuestionAskDlg refused(m_gui, -2, QString());
    EXPECT_EQ(Run(refused,
                  [&] {
                      QTest::keyClicks(refused.AnswerField(), "blue");
                      // Called directly because the button is disabled for a negative number and
                      // would swallow a click. The slot has to refuse by itself, even with an
                      // answer typed.
                      refused.okClicked();
                      EXPECT_TRUE(refused.isVisible()) << "no question, no answer to take";
                      QTest::mouseClick(refused.CancelButton(), Qt::LeftButton);
                  }),
        0);
}

TEST_F(UnopenedDialogs, TheAddressStepNeedsAnAddress)
{
    C_KVBackupSecretQuestionEMailDlg dialog(m_gui);
    EXPECT_EQ(dialog.size(), QSize(400, 260));
    EXPECT_EQ(Run(
                  dialog,
                  [&] {
                      // The first press comes with an empty field and must leave the dialog open
                      // for the second.
                      QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
                      EXPECT_TRUE(dialog.isVisible());
                      QTest::keyClicks(dialog.EmailField(), "anne@example.org");
                      QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
                  },
                  "install_secret_email"),
        1);
    // GetEmail() still answers after the run, because the dialog is a local object and closing
    // does not delete it.
    EXPECT_EQ(dialog.GetEmail(), QString("anne@example.org"));

    C_KVBackupSecretQuestionEMailDlg cancelled(m_gui);
    EXPECT_EQ(Run(cancelled, [&] { QTest::mouseClick(cancelled.CancelButton(), Qt::LeftButton); }), 0);
}

TEST_F(UnopenedDialogs, TheInstallationSuccessfulDialogNamesTheApplicationAndOkGivesZero)
{
    C_KVBackupInstallOkDlg dialog(m_gui, m_gui);
    EXPECT_EQ(dialog.size(), QSize(400, 300));
    // A frameless dialog, whose modal run ends even when a close comes while it is shown.
    EXPECT_EQ(dialog.windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dialog.Heading()->text(), "You have succesfully setup " + m_centre->GetApplicationName());
    // Guards the comparison above, which an empty name would satisfy without naming anything.
    EXPECT_FALSE(m_centre->GetApplicationName().isEmpty());
    // OK ends with 0 here, unlike the 1 of the question and address dialogs, so the result must
    // not be read as a refusal.
    EXPECT_EQ(Run(
                  dialog, [&] { QTest::mouseClick(dialog.OkButton(), Qt::LeftButton); }, "install_successful"),
        0);
}

} // namespace
