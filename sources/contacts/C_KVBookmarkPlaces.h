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
    // The profiles of Chrome's (or Chromium's) "Local State" besides "Default", sorted: each keeps a
    // "Bookmarks" file of its own. A name that would lead outside the browser's folder is left out.
    static QStringList ChromeProfiles();
    // The "Bookmarks" file of a profile beside the one of ChromeFile; "" for a name that is no folder's.
    static QString ChromeProfileFile(const QString& profile);
    // "Bookmarks.plist" under HOME/Library/Safari/.
    static QString SafariFile();
    // The "places.sqlite" of the profile Firefox starts with: the default of its installation in
    // "profiles.ini", else the profile marked Default=1, else the first one; "" when there is no
    // "profiles.ini", or when a relative profile would lead outside Firefox's folder.
    static QString FirefoxPlaces();
    // True when at least one process of one of these short names runs.
    static bool AnyRunning(const QStringList& names);
};
