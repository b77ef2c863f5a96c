/*
 * Strips trailing slashes from a path, checks that the item exists, takes its last component as
 * the display name and looks that name up in the ".hidden" list of the parent folder.
 */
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
    // "/" exists but has no file name, so it succeeds with an empty name and is not hidden.
    if (displayName.isEmpty())
        return true;
    hidden = HiddenNames(info.absolutePath() + QLatin1Char('/')).contains(displayName);
    return true;
}

QSet<QString> C_KVFileBrowserInfo::HiddenNames(const QString& folder)
{
    QSet<QString> names;
    QFile list(folder + QStringLiteral(".hidden"));
    if (!list.open(QIODevice::ReadOnly))
        return names;
    while (!list.atEnd()) {
        QByteArray line = list.readLine();
        // Handles both line endings: "a\r\n" becomes "a".
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        names.insert(QString::fromUtf8(line));
    }
    return names;
}
