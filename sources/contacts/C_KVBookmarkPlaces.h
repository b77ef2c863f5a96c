// Where the browsers keep the bookmarks the bookmark vaults read and restore, and whether a browser
// runs. The browser's Linux place comes first, then the place under HOME/Library; HOME and the
// browsers' files are read at each call, so that a new HOME or a profile made later is found.
#pragma once

#include <QString>
#include <QStringList>

class C_KVBookmarkPlaces
{
public:
    // Chrome's and Chromium's "Bookmarks" files, in the order they are looked for.
    static QStringList ChromeCandidates();
    // The first candidate that exists, else the first whose folder exists, else the last one.
    static QString ChromeFile();
    // "Bookmarks.plist" under HOME/Library/Safari/.
    static QString SafariFile();
    // The "places.sqlite" of the profile Firefox starts with: the default of its installation in
    // "profiles.ini", else the profile marked Default=1, else the first one; "" when there is no
    // "profiles.ini", or when a relative profile would lead outside Firefox's folder.
    static QString FirefoxPlaces();
    // True when at least one process of one of these short names runs.
    static bool AnyRunning(const QStringList& names);
};
