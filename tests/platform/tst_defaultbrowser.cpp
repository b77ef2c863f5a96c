#include "platform/C_KVXdgDefaultBrowser.h"
#include "tests/platform/KVFakeProgram.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// An xdg-settings that answers only "get default-web-browser", with the given script body.
void FakeXdgSettings(const QString& folder, const QByteArray& body)
{
    KVFakeProgram(folder, "xdg-settings", "get default-web-browser", body);
}

} // namespace

TEST(DefaultBrowser, TheDesktopEntryXdgSettingsNames)
{
    QTemporaryDir dir;
    FakeXdgSettings(dir.path(), "echo firefox-esr.desktop\n");
    QString application, error, comment;
    ASSERT_TRUE(C_KVXdgDefaultBrowser(KVPathOnly("/nonexistent:" + dir.path())).Query(application, error, comment));
    EXPECT_EQ(application, QString("firefox-esr.desktop"));
    EXPECT_TRUE(error.isEmpty());
}

TEST(DefaultBrowser, Failures)
{
    QTemporaryDir dir;
    struct Case {
        const char* body; // null: no xdg-settings on the PATH
        const char* error;
        const char* comment;
    };
    const Case cases[] = {
        { nullptr, "xdg-settings is not installed", "" },
        { "echo 'xdg-settings: unknown desktop environment' >&2\nexit 3\n", "xdg-settings failed with exit code 3",
            "xdg-settings: unknown desktop environment" },
        { "exit 0\n", "no default web browser is set", "" },
        { "kill -9 $$\n", "xdg-settings did not answer", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        QFile::remove(dir.path() + "/xdg-settings");
        if (c.body)
            FakeXdgSettings(dir.path(), c.body);
        QString application = "stale", error, comment;
        EXPECT_FALSE(C_KVXdgDefaultBrowser(KVPathOnly(dir.path())).Query(application, error, comment));
        EXPECT_TRUE(application.isEmpty());
        EXPECT_EQ(error, QString(c.error));
        EXPECT_EQ(comment, QString(c.comment));
    }
}
