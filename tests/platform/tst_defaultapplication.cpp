// The desktop's default application of a scheme, read from a stand-in xdg-mime on the PATH.
#include "platform/C_KVXdgDefaultApplication.h"
#include "tests/platform/KVFakeProgram.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// An xdg-mime that answers only "query default x-scheme-handler/mailto", with the given script body.
void FakeXdgMime(const QString& folder, const QByteArray& body)
{
    KVFakeProgram(folder, "xdg-mime", "query default x-scheme-handler/mailto", body);
}

TEST(DefaultApplication, TheEntryXdgMimeNamesInTheShapeTheMailDetectorKnows)
{
    QTemporaryDir dir;
    const struct {
        const char* entry;
        const char* application;
    } cases[] = {
        { "thunderbird.desktop", "thunderbird.desktop/Thunderbird.app/" },
        { "org.mozilla.Thunderbird.desktop", "org.mozilla.Thunderbird.desktop/Thunderbird.app/" },
        { "evolution.desktop", "evolution.desktop" },
    };
    for (const auto& c : cases) {
        FakeXdgMime(dir.path(), QByteArray("echo ") + c.entry + "\n");
        QString application, error;
        ASSERT_TRUE(
            C_KVXdgDefaultApplication(KVPathOnly("/nonexistent:" + dir.path())).Query("mailto", application, error))
            << c.entry;
        EXPECT_EQ(application.toStdString(), c.application);
        EXPECT_TRUE(error.isEmpty());
    }
}

TEST(DefaultApplication, Failures)
{
    QTemporaryDir dir;
    const struct {
        const char* body; // null: no xdg-mime on the PATH
        const char* error;
    } cases[] = {
        { nullptr, "xdg-mime is not installed" },
        { "exit 4\n", "xdg-mime failed with exit code 4" },
        { "exit 0\n", "no default application is set for mailto" },
        { "kill -9 $$\n", "xdg-mime did not answer" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        QFile::remove(dir.path() + "/xdg-mime");
        if (c.body)
            FakeXdgMime(dir.path(), c.body);
        QString application = "stale", error;
        EXPECT_FALSE(C_KVXdgDefaultApplication(KVPathOnly(dir.path())).Query("mailto", application, error));
        EXPECT_TRUE(application.isEmpty());
        EXPECT_EQ(error.toStdString(), c.error);
    }
}
} // namespace
