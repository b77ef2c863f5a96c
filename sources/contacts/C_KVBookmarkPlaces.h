// Where the browsers keep the bookmarks the bookmark vaults read and restore, and whether a browser
// runs. The browser's Linux place comes first, then the place under HOME/Library; HOME is read at
// each call.
#pragma once

#include <QString>
#include <QStringList>

class C_KVBookmarkPlaces
{
public:
    // Chrome's and Chromium's "Bookmarks" files, in the order they are looked for.
    static QStringList ChromeCandidates();
    // The first candidate that exists, else the first whose folder exists, else the last one. settled
    // tells whether the answer is worth keeping (a file or its folder exists).
    static QString ChromeFile(bool& settled);
    // "Bookmarks.plist" under HOME/Library/Safari/.
    static QString SafariFile();
    // The "places.sqlite" of the profile of the group "Profile0" of Firefox's "profiles.ini"; "" when
    // there is no "profiles.ini", or when a relative profile would lead outside Firefox's folder.
    static QString FirefoxPlaces();
    // True when at least one process of one of these short names runs.
    static bool AnyRunning(const QStringList& names);
};
