/*
 * Checks what ShowMessageBox returns and where the message goes, with captures on the log and the
 * standard error output. Without a button it returns -3 and prints nothing; with OK it returns 5,
 * whether an installed desktop shows the alert or the standard error output takes it.
 */
#include "foundation/C_KVCoreMessageBox.h"
#include "platform/I_KVDesktop.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVStderrCapture.h"

#include <gtest/gtest.h>

TEST(CoreMessageBox, WithoutAButtonNothingIsShown)
{
    C_KVCoreMessageBox box;
    box.SetTitle("Invalid Core configuration.");
    box.SetText("details");
    box.SetIcon(KVMESSAGEBOX_ICON_CRITICAL);
    C_KVStderrCapture capture;
    EXPECT_EQ(box.ShowMessageBox(), -3);
    EXPECT_TRUE(capture.Text().isEmpty());
}

TEST(CoreMessageBox, WithOkTheTitleComesFirstThenTheText)
{
    C_KVCoreMessageBox box;
    box.SetTitle("Invalid Core configuration.");
    box.SetText("CoreConf.ini");
    box.SetButton(KVMESSAGEBOX_BUTTON_OK);
    // No real display in the tests: the alert falls back to the standard error output.
    C_KVStderrCapture capture;
    EXPECT_EQ(box.ShowMessageBox(), 5);
    EXPECT_EQ(capture.Text(), QByteArray("Invalid Core configuration.\nCoreConf.ini\n"));
}

namespace {

// Stores each alert as message and details joined by a bar, so one list comparison checks count,
// order and text.
class C_FakeDesktop : public I_KVDesktop
{
public:
    void ShowAlert(const QString& message, const QString& details) override { alerts << message + "|" + details; }
    bool OpenUrl(const QString&) override { return false; }
    QStringList alerts;
};

} // namespace

TEST(CoreMessageBox, TheInstalledDesktopShowsItAndWithoutOneAnErrorLineIsLogged)
{
    C_KVCoreMessageBox box;
    box.SetTitle("Invalid Core configuration.");
    box.SetText("CoreConf.ini");
    box.SetButton(KVMESSAGEBOX_BUTTON_OK);
    {
        // The inner block ends these captures before the next pair starts.
        C_KVReportCapture log;
        C_KVStderrCapture capture;
        EXPECT_EQ(box.ShowMessageBox(), 5);
        EXPECT_TRUE(log.Contains("C_KVCoreMessageBox::ShowMessageBox() > no desktop installed"));
    }
    C_FakeDesktop desktop;
    SetDesktop(&desktop);
    C_KVReportCapture log;
    C_KVStderrCapture capture;
    EXPECT_EQ(box.ShowMessageBox(), 5);
    // The desktop is a local object and must be taken out before it goes out of scope.
    SetDesktop(nullptr);
    EXPECT_EQ(desktop.alerts, QStringList({ "Invalid Core configuration.|CoreConf.ini" }));
    EXPECT_TRUE(capture.Text().isEmpty());
    EXPECT_TRUE(log.Lines().isEmpty());
}
