// The client as one of the user's login items (the start-at-log-in setting); shared with the
// KVLoginItem tool. A user who keeps no login-item list yet gets one made.
#pragma once

#include <QString>

// True when some login item has exactly this path.
bool CAIsApplicationALoginItem(const QString& path);
// Appends {path, not hidden} unless the path already is a login item; false when the entry was due
// but could not be written.
bool CAAddApplicationToLoginItems(const QString& path);
// Removes the first login item of that path; later duplicates stay.
void CARemoveApplicationFromLoginItems(const QString& path);
// The login item that starts the application of a folder: the folder cut just after its last ".app"
// component (the bundle), else this program's file.
QString LoginItemPathFor(const QString& applicationFolder);
// The watcher daemon installed in the application folder.
QString WatcherPathFor(const QString& applicationFolder);
// Adds (on) or removes the application of appath() to or from the login items. An empty name is
// replaced by the application name, which is not used further. The watcher daemon of that folder, when
// it is there, is added with it, and its entry removed with the application's. True when the
// application is a login item afterwards, whatever was asked.
bool AutoStart(bool on, QString name);
