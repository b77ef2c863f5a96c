// The account dialog that no control opens: its two looks, and Submit and Cancel closing it in both.
#include "gui/install/C_KVBackupConfigAccountPanel.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVLink.h"
#include "tests/gui/centre/KVGuiCentreKit.h"
#include "tests/gui/widgets/KVWidgetShots.h"

#include <QLineEdit>
#include <QtTest/QTest>

namespace {

// Loads the en_GB texts before a dialog is built, because the test compares a caption with its
// English wording.
class AccountPanel : public kvgui::GuiCentreTest
{
protected:
    void SetUp() override
    {
        GuiCentreTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the next line would run on a centre that may not be ready.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_centre->LoadCusto("en_GB"));
    }
};

// The two loops give four runs, each on a fresh dialog, so the checks before showing see the
// untouched look every time.
TEST_F(AccountPanel, SubmitAndCancelCloseEitherLookAndChangeOpensThePasswordRows)
{
    for (const bool change : { false, true }) {
        for (const bool submit : { true, false }) {
            SCOPED_TRACE(testing::Message() << change << submit);
            C_KVBackupConfigAccountPanel dialog(nullptr, nullptr);
            EXPECT_EQ(dialog.size(), QSize(500, 272));
            EXPECT_EQ(dialog.Email()->text(), QString());
            EXPECT_EQ(dialog.Password()->text(), QString("**********"));
            EXPECT_FALSE(dialog.Password()->isEnabled());
            // The steps are handed over before exec(), which blocks until the dialog closes; the
            // click that ends them lets exec() return.
            kvtest::WhenShown(dialog, [&] {
                if (change) {
                    dialog.ChangePasswordButtonClicked();
                    EXPECT_EQ(dialog.size(), QSize(500, 380));
                    EXPECT_TRUE(dialog.IsChangingPassword());
                    EXPECT_EQ(dialog.Password()->text(), QString());
                    EXPECT_TRUE(dialog.Password()->isEnabled());
                    EXPECT_EQ(dialog.PasswordCaption()->text(), QString("Current password"));
                    EXPECT_TRUE(dialog.NewPassword()->isVisible());
                    EXPECT_TRUE(dialog.ForgottenLink()->isVisible());
                    EXPECT_EQ(dialog.SubmitButton()->y(), 238 + 90);
                }
                EXPECT_TRUE(kvtest::SaveShot(dialog, change ? "settings_account_change" : "settings_account"));
                QTest::mouseClick(submit ? dialog.SubmitButton() : dialog.CancelButton(), Qt::LeftButton);
            });
            // Submit and Cancel both end with 0, so a caller cannot tell them apart by the result.
            EXPECT_EQ(dialog.exec(), 0);
        }
    }
}

} // namespace
