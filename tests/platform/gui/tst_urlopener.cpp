/*
 * Checks the filter that decides which text may be opened as an address. ToAllowedUrl turns text
 * into a URL, or into an invalid one when it refuses, and Open passes only allowed addresses on to
 * QDesktopServices. The first test goes through a table of texts, and the second counts the calls
 * that reach a registered handler.
 */
#include "platform/gui/C_KVUrlOpener.h"

#include <QDesktopServices>
#include <QObject>
#include <gtest/gtest.h>

TEST(UrlOpener, OnlyWebMailAndLocalFileAddressesAreAllowed)
{
    // A file address may name no host or localhost, but not another server, and a web address
    // needs a host. A plain path must be absolute.
    const struct {
        const char* text;
        const char* url; // "" when refused
    } cases[] = {
        { "http://www.example.com/", "http://www.example.com/" },
        { "HTTPS://Example.com/a?b=c#d", "https://example.com/a?b=c#d" },
        { "mailto:someone@example.com?subject=Hi", "mailto:someone@example.com?subject=Hi" },
        { "file:///home/user/report.pdf", "file:///home/user/report.pdf" },
        { "file://localhost/home/user/x", "file://localhost/home/user/x" },
        { "/home/user/My Documents/a.txt", "file:///home/user/My%20Documents/a.txt" },
        { "file://server/share/x", "" },
        { "http:///nohost", "" },
        { "ftp://example.com/file", "" },
        { "javascript:alert(1)", "" },
        { "smb://server/share", "" },
        { "x-scheme-handler:run", "" },
        { "relative/path.txt", "" },
        { "-e /bin/sh", "" },
        { "", "" },
        { "http://exa mple.com/", "" },
    };
    for (const auto& c : cases) {
        const QUrl url = C_KVUrlOpener::ToAllowedUrl(QString::fromUtf8(c.text));
        if (*c.url)
            EXPECT_EQ(url.toString(QUrl::FullyEncoded), QLatin1String(c.url)) << c.text;
        else
            EXPECT_FALSE(url.isValid()) << c.text << " gave " << qPrintable(url.toString());
    }
}

namespace {

class C_Catcher : public QObject
{
    Q_OBJECT
public:
    int count = 0;
public slots:
    void Catch(const QUrl&) { ++count; }
};

} // namespace

TEST(UrlOpener, RefusedAddressesNeverReachTheDesktop)
{
    C_Catcher catcher;
    // With a handler for ftp as well, the count of 0 shows that the address was stopped before the
    // desktop and did not merely fail to open.
    QDesktopServices::setUrlHandler(QStringLiteral("ftp"), &catcher, "Catch");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Catch");
    EXPECT_FALSE(C_KVUrlOpener::Open(QStringLiteral("ftp://example.com/")));
    EXPECT_EQ(catcher.count, 0);
    EXPECT_TRUE(C_KVUrlOpener::Open(QStringLiteral("https://example.com/")));
    EXPECT_EQ(catcher.count, 1);
    // Removed before the local catcher is destroyed, since later tests share the same handlers.
    QDesktopServices::unsetUrlHandler(QStringLiteral("ftp"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

#include "tst_urlopener.moc"
