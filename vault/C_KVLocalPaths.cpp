/*
 * Turns a record's text into a disk path under a root, tests names and paths, and finds a free
 * name. FreeName relies on ItemExists; the functions keep no state between calls.
 */
#include "vault/C_KVLocalPaths.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <sys/stat.h>

bool C_KVLocalPaths::AddRootToPath(const QString& root, const QString& text, QString& diskPath)
{
    QStringList kept;
    const QStringList parts = text.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // Nothing is left to climb out of: "a/../../b" fails at its second "..", and diskPath
            // keeps its old value.
            if (kept.isEmpty())
                return false;
            kept.removeLast();
            continue;
        }
        kept.append(part);
    }
    QString path = root;
    if (text.startsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += kept.join(QLatin1Char('/'));
    if (text.endsWith(QLatin1Char('/')) && !kept.isEmpty())
        path += QLatin1Char('/');
    // With root "/r/" and text "/a/./b/../c/" the parts kept are a and c, the joined path is
    // "/r//a/c/", and folding gives "/r/a/c/".
    while (path.contains(QLatin1String("//")))
        path.replace(QLatin1String("//"), QLatin1String("/"));
    diskPath = path;
    return true;
}

bool C_KVLocalPaths::IsPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

bool C_KVLocalPaths::ItemExists(const QString& path)
{
    QString bare = path;
    // lstat follows a link whose path ends with "/", so final slashes are cut; "/" alone stays.
    while (bare.size() > 1 && bare.endsWith(QLatin1Char('/')))
        bare.chop(1);
    struct stat info;
    return ::lstat(QFile::encodeName(bare).constData(), &info) == 0;
}

QString C_KVLocalPaths::FreeName(const QString& folder, const QString& name)
{
    QString candidate = name;
    for (qint64 counter = 1; ItemExists(folder + candidate); ++counter) {
        candidate = QCoreApplication::translate("C_KVVaultLocal", "Copy ");
        if (counter > 1)
            candidate += QLatin1Char('(') + QString::number(counter) + QStringLiteral(") ");
        candidate += QCoreApplication::translate("C_KVVaultLocal", "of ") + name;
    }
    return candidate;
}
