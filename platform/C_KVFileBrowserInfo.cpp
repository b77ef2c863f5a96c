#include "platform/C_KVFileBrowserInfo.h"

#include <QFile>
#include <QFileInfo>

bool C_KVFileBrowserInfo::LookUp(const QString& path, QString& displayName, bool& hidden)
{
    displayName.clear();
    hidden = false;
    QString clean = path;
    while (clean.size() > 1 && clean.endsWith('/'))
        clean.chop(1);
    const QFileInfo info(clean);
    // A dangling symbolic link is still an item the browser lists.
    if (clean.isEmpty() || (!info.exists() && !info.isSymLink()))
        return false;
    displayName = info.fileName();
    if (displayName.isEmpty())
        return true;
    QFile list(info.absolutePath() + "/.hidden");
    if (list.open(QIODevice::ReadOnly)) {
        while (!list.atEnd()) {
            QByteArray line = list.readLine();
            while (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            if (QString::fromUtf8(line) == displayName) {
                hidden = true;
                break;
            }
        }
    }
    return true;
}
