/*
 * Checks that the engine's free calls reach Qt through the installed desktop: OpenUrl ends in
 * QDesktopServices, and the core message box ends in the alert, which writes to standard error
 * here. The fixture installs its own C_KVQtDesktop around each test. In place of real programs, an
 * object registered as URL handler records the addresses handed over.
 */
#include "foundation/C_KVCoreMessageBox.h"
#include "foundation/KVStringUtils.h"
#include "platform/gui/C_KVQtDesktop.h"
#include "tests/support/KVStderrCapture.h"

#include <QDesktopServices>
#include <QObject>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// The engine's calls reach the GUI library only through the desktop a program installs.
class QtDesktop : public ::testing::Test
{
protected:
    void SetUp() override { SetDesktop(&m_desktop); }
    // Uninstalled while m_desktop still exists, because SetDesktop was given its address.
    void TearDown() override { SetDesktop(nullptr); }

    C_KVQtDesktop m_desktop;
};

class C_UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this by the name "Catch", so it must stay a slot that takes one QUrl.
    void Catch(const QUrl& url) { urls.append(url); }
};

} // namespace

TEST_F(QtDesktop, OpenUrlHandsOverOnlyWebMailAndFileAddresses)
{
    C_UrlCatcher catcher;
    // The refused schemes get a handler too, so an address let through by mistake is recorded here
    // and opens no program.
    const char* schemes[] = { "http", "https", "mailto", "file", "ftp", "javascript", "smb" };
    for (const char* scheme : schemes)
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &catcher, "Catch");

    EXPECT_FALSE(OpenUrl(QString()));
    EXPECT_TRUE(OpenUrl(QStringLiteral("https://www.example.com/help?x=1")));
    EXPECT_TRUE(OpenUrl(QStringLiteral("mailto:support@example.com")));
    EXPECT_TRUE(OpenUrl(QStringLiteral("/tmp/a folder/report.txt")));
    EXPECT_FALSE(OpenUrl(QStringLiteral("ftp://example.com/x")));
    EXPECT_FALSE(OpenUrl(QStringLiteral("javascript:alert(1)")));
    EXPECT_FALSE(OpenUrl(QStringLiteral("smb://server/share")));

    // The catcher is a local object, so its handlers are removed before it goes.
    for (const char* scheme : schemes)
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    ASSERT_EQ(catcher.urls.size(), 3);
    EXPECT_EQ(catcher.urls.at(0), QUrl(QStringLiteral("https://www.example.com/help?x=1")));
    EXPECT_EQ(catcher.urls.at(1).scheme(), QLatin1String("mailto"));
    // A plain absolute path is handed over as a file address, with its space intact.
    EXPECT_EQ(catcher.urls.at(2), QUrl::fromLocalFile(QStringLiteral("/tmp/a folder/report.txt")));
}

TEST_F(QtDesktop, TheCoreMessageBoxIsTheDesktopsAlert)
{
    C_KVCoreMessageBox box;
    box.SetTitle("Invalid Core configuration.");
    box.SetText("CoreConf.ini");
    box.SetButton(KVMESSAGEBOX_BUTTON_OK);
    // Offscreen, the alert falls back to the standard error output.
    C_KVStderrCapture capture;
    EXPECT_EQ(box.ShowMessageBox(), 5);
    EXPECT_EQ(capture.Text(), QByteArray("Invalid Core configuration.\nCoreConf.ini\n"));
}

#include "tst_qtdesktop.moc"
