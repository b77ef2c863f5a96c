// Where the web browsers keep the user's data: their folders, Firefox's profiles and the cookie stores.
// HOME comes from the environment at each call.
#pragma once

#include <QString>
#include <QStringList>

class C_KVBrowserFolders
{
public:
    // The browser's data folder that exists, ending with "/", or "" when none does: the browser's Linux
    // places first (for Firefox XDG_CONFIG_HOME/mozilla/firefox, then ~/.mozilla/firefox, the first
    // holding a profiles.ini), then the folder under HOME/Library that the client's own layout mirrors.
    static QString SafariFolder();
    static QString FirefoxFolder();
    static QString ChromeFolder();

    // Safari's cookie file, whether it exists or not; "" without HOME.
    static QString SafariCookieFile();
    // The folders of Firefox's profiles listed in profiles.ini: the default of an installation (its
    // "Install..." section) first, then the one marked Default=1, then the others in the order of the
    // file. A relative profile path never leads outside Firefox's folder.
    static QStringList FirefoxProfileFolders();
    // The cookie stores (SQLite) that exist, in the order they are to be searched.
    static QStringList FirefoxCookieStores();
    static QStringList ChromeCookieStores();

private:
    static QString FirstExisting(const QStringList& folders);
};
