// The change-password dialog over the real Login behaviour: each refusal of the fields in its order,
// with or without its countdown and with nothing sent; a good change sent on the engine's bus with
// the fields locked until the answer; and the answers shown.
#include "behavior/C_KVBehaviorLogin.h"
#include "foundation/KVCommandID.h"
#include "gui/install/C_KVBackupChangePassword.h"
#include "gui/widgets/C_KVButton.h"
#include "tests/gui/install/KVSettingsTestKit.h"
#include "tests/support/KVCommandRecorder.h"

#include <QLineEdit>

using namespace kvsettingstest;

namespace {

// Runs the dialog against the Login behaviour taken from the behaviour manager. The tests read
// outgoing requests from a command recorder and play the service's answers by emitting the
// behaviour's own signal.
class ChangePassword : public SettingsRun
{
protected:
    C_KVBehaviorLogin* Login() const { return GetKVBehaviorManager()->GetBehaviorLogin(); }
    // Types the three values as a user would. The fields have to be enabled, so it is called only
    // while no request is pending.
    static void Fill(
        C_KVBackupChangePassword& dialog, const QString& current, const QString& fresh, const QString& confirm)
    {
        // keyClicks adds to the text already there, so without clearing, a second case on the same
        // dialog would be typed after the first one's values.
        for (QLineEdit* field : { dialog.Current(), dialog.New(), dialog.Confirm() })
            field->clear();
        QTest::keyClicks(dialog.Current(), current);
        QTest::keyClicks(dialog.New(), fresh);
        QTest::keyClicks(dialog.Confirm(), confirm);
    }
    // Shows the dialog without exec(), so the test body goes on while it is open. The caller owns
    // it. The exposure check is an EXPECT because ASSERT cannot be used in a function that returns
    // a value.
    std::unique_ptr<C_KVBackupChangePassword> Open()
    {
        auto dialog = std::make_unique<C_KVBackupChangePassword>(nullptr, nullptr);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }
};

TEST_F(ChangePassword, EachRefusalComesInItsOrderAndNothingIsSent)
{
    C_KVCommandRecorder recorder(GetAppCenter()->GetCmdSwitch(), { CMD_TOOL_ASK_CHANGEPASSWORD });
    QSignalSpy answers(Login(), &C_KVBehaviorLogin::Ret_ChangePassword);
    // Each row gives the three fields, the one message expected and whether its box counts down.
    // The second row has an empty confirmation that also differs from the new password, so its
    // message shows that the empty check comes before the match check. "abcdeF" differs from
    // "abcdef" only in case, and the lengths 5 and 33 lie one outside the range of 6 to 32.
    const struct {
        QString current, fresh, confirm, message;
        bool countdown;
    } cases[] = {
        { "", "abcdef", "abcdef", "Please fill all the fields.", true },
        { "old-pass1", "abcdef", "", "Please fill all the fields.", true },
        { "old-pass1", "abcdef", "abcdeF", "New password and confirm password fields does not match.", true },
        { "old-pass1", "abcde", "abcde", "New Password must be at least 6 characters long.", true },
        { "old-pass1", QString(33, 'a'), QString(33, 'a'), "Password length must be between 6 and 32 characters.",
            true },
        { "old-pass1", "abc/def", "abc/def", "Unauthorized characters in the Password.", true },
        { "old-pass1", "abc|def", "abc|def", "Unauthorized characters in the Password.", true },
        { "Same-pass1", "Same-pass1", "Same-pass1", "New password must not be the same as current password.", false },
    };
    auto dialog = Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        Fill(*dialog, c.current, c.fresh, c.confirm);
        bool countdown = false;
        // Has to exist before the click, since the box opens and is answered while the click is
        // being handled. The callback notes the countdown while the box is still there.
        C_KVBoxAnswerer answerer([&](C_KVMessageBox& box) {
            // isHidden() tells whether the label itself was hidden, whatever the state of its
            // parents.
            countdown = !box.CountdownLabel()->isHidden();
            if (c.message.startsWith("New password must not")) {
                EXPECT_TRUE(kvtest::SaveShot(box, "settings_changepassword_same"));
            }
        });
        QTest::mouseClick(dialog->SubmitButton(), Qt::LeftButton);
        // Also proves that a box opened at all: in the last row a box that never came would leave
        // countdown at false, the very value expected there.
        EXPECT_EQ(answerer.texts, QStringList { c.message });
        EXPECT_EQ(countdown, c.countdown);
        // The next row reuses this dialog, so a refusal must leave it open with Submit enabled.
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->SubmitButton()->isEnabled());
    }
    EXPECT_EQ(recorder.Count(CMD_TOOL_ASK_CHANGEPASSWORD), 0);
    EXPECT_EQ(answers.count(), 0);
    // The 32 characters the sign-in accepts pass the checks.
    bool countdown = false;
    // CheckFields is called without a dialog and returns the refusal's text, so an empty string
    // means the fields are accepted. With 32 characters here and 6 in the next call, both ends of
    // the allowed range are covered.
    EXPECT_EQ(
        C_KVBackupChangePassword::CheckFields("old-pass1", QString(32, 'a'), QString(32, 'a'), countdown), QString());
    EXPECT_EQ(C_KVBackupChangePassword::CheckFields("old-pass1", "abcdef", "abcdef", countdown), QString());
}

TEST_F(ChangePassword, AGoodChangeIsSentAndTheFieldsWaitForTheAnswer)
{
    C_KVCommandRecorder recorder(GetAppCenter()->GetCmdSwitch(), { CMD_TOOL_ASK_CHANGEPASSWORD });
    auto dialog = Open();
    Fill(*dialog, "old-pass1", "abcdef", "abcdef");
    EXPECT_TRUE(kvtest::SaveShot(*dialog, "settings_changepassword"));
    QTest::mouseClick(dialog->SubmitButton(), Qt::LeftButton);
    // An ASSERT, because the next line takes the first recorded command and there must be one.
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_ASK_CHANGEPASSWORD, 1));
    // The command carries the current password, then the new one; the confirmation is compared in
    // the dialog and not sent.
    EXPECT_EQ(recorder.Received(CMD_TOOL_ASK_CHANGEPASSWORD).first().texts, (QStringList { "old-pass1", "abcdef" }));
    // Until the answer only one request can be out.
    EXPECT_FALSE(dialog->SubmitButton()->isEnabled());
    EXPECT_FALSE(dialog->CancelButton()->isEnabled());
    EXPECT_FALSE(dialog->New()->isEnabled());

    // The engine answers too (nothing is signed in here); the answers of the service follow.
    // The service refuses the current password: the dialog stays open for a correction.
    {
        // Each answer gets its own answerer, so its texts hold only the boxes of that block. The
        // check is contains() rather than equality because the engine's own answer can add a box.
        C_KVBoxAnswerer answerer;
        emit Login()->Ret_ChangePassword(KVLOGIN_FAILED);
        EXPECT_TRUE(answerer.texts.contains("Current password does not match."))
            << answerer.texts.join("; ").toStdString();
    }
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->SubmitButton()->isEnabled());
    EXPECT_TRUE(dialog->New()->isEnabled());
    {
        C_KVBoxAnswerer answerer;
        // A failure other than a wrong password gets the general message and also leaves the
        // dialog open.
        emit Login()->Ret_ChangePassword(KVLOGIN_NO_INTERNET);
        EXPECT_TRUE(answerer.texts.contains("An error has occured.")) << answerer.texts.join("; ").toStdString();
    }
    EXPECT_TRUE(dialog->isVisible());
    {
        C_KVBoxAnswerer answerer;
        emit Login()->Ret_ChangePassword(KVLOGIN_OK);
        EXPECT_TRUE(answerer.texts.contains("Password has been changed successfully"))
            << answerer.texts.join("; ").toStdString();
    }
    EXPECT_FALSE(dialog->isVisible());
    // A successful change ends with 0, just as Cancel does, so the result does not say whether the
    // password was changed.
    EXPECT_EQ(dialog->result(), 0);
}

TEST_F(ChangePassword, CancelSendsNothing)
{
    C_KVCommandRecorder recorder(GetAppCenter()->GetCmdSwitch(), { CMD_TOOL_ASK_CHANGEPASSWORD });
    C_KVBackupChangePassword dialog(nullptr, nullptr);
    kvtest::WhenShown(dialog, [&] {
        // The fields are filled with values that would pass the checks, so that Cancel alone is
        // the reason nothing is sent.
        Fill(dialog, "old-pass1", "abcdef", "abcdef");
        QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.exec(), 0);
    EXPECT_EQ(recorder.Count(CMD_TOOL_ASK_CHANGEPASSWORD), 0);
}

} // namespace
