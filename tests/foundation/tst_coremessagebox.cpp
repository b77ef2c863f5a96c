#include "foundation/C_KVCoreMessageBox.h"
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
