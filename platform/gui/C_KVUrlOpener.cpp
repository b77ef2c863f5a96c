#include "platform/gui/C_KVUrlOpener.h"

#include <QDesktopServices>
#include <QGuiApplication>

QUrl C_KVUrlOpener::ToAllowedUrl(const QString& text)
{
    if (text.startsWith(QLatin1Char('/')))
        return QUrl::fromLocalFile(text);
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return QUrl();
    const QString scheme = url.scheme(); // QUrl keeps schemes in lower case
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (url.host().isEmpty())
            return QUrl();
        return url;
    }
    if (scheme == QLatin1String("mailto"))
        return url;
    // A file address on another host would be fetched over the network by the desktop.
    if (scheme == QLatin1String("file") && (url.host().isEmpty() || url.host() == QLatin1String("localhost")))
        return url;
    return QUrl();
}

bool C_KVUrlOpener::Open(const QString& text)
{
    const QUrl url = ToAllowedUrl(text);
    if (!url.isValid())
        return false;
    // Without a GUI application there is no desktop services back end to ask.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    return QDesktopServices::openUrl(url);
}
