/*
 * Keeps the client and its watcher daemon in the user's login-item list. AutoStart derives both
 * paths from appath() and hands them to the add or remove helpers, which read the list afresh on
 * each call and match entries by exact path text. Nothing is remembered between calls, so the
 * lookup that ends AutoStart tells what the list holds after the change.
 */
#include "foundation/KVLoginItems.h"

#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "platform/C_KVLoginItemList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

bool CAIsApplicationALoginItem(const QString& path)
{
    QList<C_KVLoginItemList::s_Item> items;
    // A failed read gives the same answer as an absent entry, so CAAddApplicationToLoginItems then
    // goes on to append.
    if (!C_KVLoginItemList::Read(items))
        return false;
    for (const C_KVLoginItemList::s_Item& item : items)
        if (item.path == path)
            return true;
    return false;
}

bool CAAddApplicationToLoginItems(const QString& path)
{
    if (CAIsApplicationALoginItem(path))
        return true;
    C_KVLoginItemList::s_Item item;
    item.path = path;
    item.hide = false;
    return C_KVLoginItemList::Append(item);
}

void CARemoveApplicationFromLoginItems(const QString& path)
{
    QList<C_KVLoginItemList::s_Item> items;
    if (!C_KVLoginItemList::Read(items))
        return;
    for (const C_KVLoginItemList::s_Item& item : items) {
        if (item.path == path) {
            C_KVLoginItemList::Remove(item);
            return;
        }
    }
}

QString LoginItemPathFor(const QString& applicationFolder)
{
    // Only a whole ".app" component is a bundle: "/opt/my.apps/" holds none.
    for (int at = applicationFolder.lastIndexOf(".app"); at >= 0;
         at = at > 0 ? applicationFolder.lastIndexOf(".app", at - 1) : -1) {
        // In "/opt/KV.app/Contents/" the match is at 7, so end is 11, a "/" stands there and the
        // result is "/opt/KV.app".
        const int end = at + 4;
        if (end == applicationFolder.size() || applicationFolder.at(end) == '/')
            return applicationFolder.left(end);
    }
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString WatcherPathFor(const QString& applicationFolder)
{
    return QDir(applicationFolder).filePath(QStringLiteral("KVMacFSWatcher"));
}

bool AutoStart(bool on, QString name)
{
    if (name.isEmpty())
        name = GetAppName();
    KVReport("AutoStart()", KVREPORT_PRIMARY, 1);
    const QString path = LoginItemPathFor(appath());
    // Nothing else starts the watcher daemon: without it every session after a log-in scans in
    // full. It comes and goes with the client's entry.
    const QString daemon = WatcherPathFor(appath());
    if (on) {
        CAAddApplicationToLoginItems(path);
        // Without a runnable daemon file only the client is entered; the return value does not
        // cover the daemon.
        if (QFileInfo(daemon).isFile() && QFileInfo(daemon).isExecutable())
            CAAddApplicationToLoginItems(daemon);
    } else {
        CARemoveApplicationFromLoginItems(path);
        // No file check here, so the entry goes even when the daemon file is already gone.
        CARemoveApplicationFromLoginItems(daemon);
    }
    return CAIsApplicationALoginItem(path);
}
