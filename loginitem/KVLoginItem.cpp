// One-shot tool run by the installation: makes the client start when the user logs in.
#include "foundation/KVLoginItems.h"
#include "platform/C_KVLoginItemList.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The client installed beside this tool; a fixed product path would name a program that is not
    // here.
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath("KVBackup");
    qDebug().noquote() << "Adding " + path;
    QStringList programs { path };
    // The watcher daemon installed beside it starts at log-in with it: nothing else starts it.
    const QFileInfo daemon(WatcherPathFor(QCoreApplication::applicationDirPath()));
    if (daemon.isFile() && daemon.isExecutable())
        programs << daemon.filePath();
    bool looked = false;
    bool written = true;
    for (const QString& program : programs) {
        if (CAIsApplicationALoginItem(program))
            continue;
        // A fresh account has no autostart folder yet; the first entry makes it.
        QList<C_KVLoginItemList::s_Item> items;
        if (!looked && C_KVLoginItemList::Read(items))
            qDebug().noquote() << "Autolaunch table found !";
        looked = true;
        written = CAAddApplicationToLoginItems(program) && written;
    }
    if (!written) {
        std::fprintf(
            stderr, "KVLoginItem: could not write the login item in %s\n", qPrintable(C_KVLoginItemList::Folder()));
        return 1;
    }
    return 0;
}
