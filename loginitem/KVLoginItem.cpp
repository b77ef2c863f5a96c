// One-shot tool run by the installation: makes the client start when the user logs in.
#include "foundation/KVLoginItems.h"
#include "platform/C_KVLoginItemList.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The client installed beside this tool; a fixed product path would name a program that is not
    // here.
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath("KVBackup");
    qDebug().noquote() << "Adding " + path;
    if (CAIsApplicationALoginItem(path))
        return 0;
    // A fresh account has no autostart folder yet; the entry makes it.
    QList<C_KVLoginItemList::s_Item> items;
    if (C_KVLoginItemList::Read(items))
        qDebug().noquote() << "Autolaunch table found !";
    if (!CAAddApplicationToLoginItems(path)) {
        std::fprintf(
            stderr, "KVLoginItem: could not write the login item in %s\n", qPrintable(C_KVLoginItemList::Folder()));
        return 1;
    }
    return 0;
}
