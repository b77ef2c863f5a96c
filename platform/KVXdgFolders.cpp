#include "platform/KVXdgFolders.h"

#include <QDir>
#include <QFile>

namespace {

QString Home()
{
    return QDir::cleanPath(QString::fromLocal8Bit(qgetenv("HOME")));
}

QString BaseFolder(const char* variable, const char* fallback)
{
    const QString value = QString::fromLocal8Bit(qgetenv(variable));
    if (value.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(value);
    return Home() + QLatin1Char('/') + QLatin1String(fallback);
}

struct st_UserDir {
    const char* key;
    const char* fallback;
};

const st_UserDir kUserDirs[] = {
    { "XDG_DESKTOP_DIR", "Desktop" },
    { "XDG_DOCUMENTS_DIR", "Documents" },
    { "XDG_PICTURES_DIR", "Pictures" },
    { "XDG_MUSIC_DIR", "Music" },
    { "XDG_VIDEOS_DIR", "Videos" },
};

// The quoted value up to its closing quote, its escapes undone, as GLib reads these lines for the
// desktop's programs; false for a line without an opening quote.
bool Unquote(const QByteArray& raw, QByteArray& value)
{
    const QByteArray text = raw.trimmed();
    if (!text.startsWith('"'))
        return false;
    value.clear();
    for (int i = 1; i < text.size() && text.at(i) != '"'; ++i) {
        if (text.at(i) == '\\' && i + 1 < text.size())
            ++i;
        value.append(text.at(i));
    }
    return true;
}

// "$HOME/x" below HOME or "/x" as it stands, as xdg-user-dirs reads its own lines.
QString Resolve(const QByteArray& value)
{
    static const QByteArray home = "$HOME";
    if (value.startsWith(home) && (value.size() == home.size() || value.at(home.size()) == '/'))
        return QDir::cleanPath(Home() + QFile::decodeName(value.mid(home.size())));
    if (value.startsWith('/'))
        return QDir::cleanPath(QFile::decodeName(value));
    return QString();
}

} // namespace

QString KVXdgConfigHome()
{
    return BaseFolder("XDG_CONFIG_HOME", ".config");
}

QString KVXdgDataHome()
{
    return BaseFolder("XDG_DATA_HOME", ".local/share");
}

QString KVXdgCacheHome()
{
    return BaseFolder("XDG_CACHE_HOME", ".cache");
}

QString KVXdgStateHome()
{
    return BaseFolder("XDG_STATE_HOME", ".local/state");
}

QString KVXdgUserDir(e_KVUserDir dir)
{
    QFile file(KVXdgConfigHome() + QStringLiteral("/user-dirs.dirs"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray key = QByteArray(kUserDirs[dir].key) + '=';
    QString found;
    // The last line of a key counts, as when the shell sources the file.
    while (!file.atEnd()) {
        const QByteArray line = file.readLine(qint64 { 64 } * 1024).trimmed();
        QByteArray value;
        if (!line.startsWith(key) || !Unquote(line.mid(key.size()), value))
            continue;
        const QString folder = Resolve(value);
        if (!folder.isEmpty())
            found = folder;
    }
    return found;
}

QString KVXdgDefaultUserDirName(e_KVUserDir dir)
{
    return QLatin1String(kUserDirs[dir].fallback);
}
