#include "platform/KVXdgFolders.h"

#include <QDir>

QString KVXdgConfigHome()
{
    const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    if (config.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(config);
    return QDir::cleanPath(QString::fromLocal8Bit(qgetenv("HOME"))) + QStringLiteral("/.config");
}
