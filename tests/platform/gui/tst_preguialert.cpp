#include "platform/gui/C_KVPreGuiAlert.h"
#include "tests/support/KVStderrCapture.h"

#include <gtest/gtest.h>

TEST(PreGuiAlert, WithoutARealDisplayTheTextsGoToStandardError)
{
    // The tests run on the offscreen platform, where no one could dismiss a dialog.
    EXPECT_FALSE(C_KVPreGuiAlert::HasDisplay());
    C_KVStderrCapture capture;
    EXPECT_EQ(C_KVPreGuiAlert::Show("Invalid Core configuration.", "CoreConf.ini could not be read"),
        C_KVPreGuiAlert::SHOWN_STDERR);
    EXPECT_EQ(capture.Text(), QByteArray("Invalid Core configuration.\nCoreConf.ini could not be read\n"));
}
