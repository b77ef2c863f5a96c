#include "platform/C_KVLoginItemList.h"

#include "platform/KVXdgFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char* const kGroup = "[Desktop Entry]";
// Our own keys: the item as the login-item helpers see it, whatever the Exec line became.
const char* const kPathKey = "X-KV-Path";
const char* const kHideKey = "X-KV-Hide";
const char* const kOrderKey = "X-KV-Order";

// Escapes of a desktop-entry string value.
QString EscapeValue(const QString& value)
{
    QString out;
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c == ' ' && i == 0)
            out += "\\s";
        else
            out += c;
    }
    return out;
}

QString UnescapeValue(const QString& value)
{
    QString out;
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != '\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value.at(++i);
        if (next == 's')
            out += ' ';
        else if (next == 'n')
            out += '\n';
        else if (next == 't')
            out += '\t';
        else if (next == 'r')
            out += '\r';
        else
            out += next;
    }
    return out;
}

// The program of an Exec line as one quoted argument, so that spaces and quotes in the path survive.
QString QuoteExecArgument(const QString& path)
{
    QString out = "\"";
    for (const QChar c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        if (c == '%')
            out += '%';
        out += c;
    }
    return out + "\"";
}

// The program named by an (unescaped) Exec line: its first argument.
QString ExecProgram(const QString& exec)
{
    QString program;
    int i = 0;
    while (i < exec.size() && exec.at(i) == ' ')
        ++i;
    if (i < exec.size() && exec.at(i) == '"') {
        for (++i; i < exec.size() && exec.at(i) != '"'; ++i) {
            if (exec.at(i) == '\\' && i + 1 < exec.size())
                ++i;
            program += exec.at(i);
        }
    } else {
        for (; i < exec.size() && exec.at(i) != ' '; ++i)
            program += exec.at(i);
    }
    return program.replace("%%", "%");
}

// Reads the keys of the desktop group; false when the file cannot be read or holds no such group.
bool ReadEntry(const QString& file, QHash<QString, QString>& keys)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    bool inGroup = false;
    bool found = false;
    QTextStream stream(&in);
    stream.setCodec("UTF-8");
    while (!stream.atEnd()) {
        const QString line = stream.readLine();
        if (line.startsWith('[')) {
            inGroup = line.trimmed() == kGroup;
            found = found || inGroup;
            continue;
        }
        const int equal = line.indexOf('=');
        if (!inGroup || equal <= 0 || line.startsWith('#'))
            continue;
        const QString key = line.left(equal).trimmed();
        if (!keys.contains(key))
            keys.insert(key, UnescapeValue(line.mid(equal + 1).trimmed()));
    }
    return found;
}

// A file name made of the last component of the path, kept to plain characters.
QString EntryBaseName(const QString& path)
{
    QString name = path;
    while (name.endsWith('/'))
        name.chop(1);
    name = name.mid(name.lastIndexOf('/') + 1);
    if (name.endsWith(".app"))
        name.chop(4);
    for (QChar& c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != '.' && c != '_' && c != '-')
            c = '_';
    if (name.isEmpty() || name.startsWith('.'))
        name.prepend("kv");
    return name;
}

// The folder's entries on disk: the entry is what starts the client after a power cut, so it must
// outlive one as soon as it is made.
void SyncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Makes each missing folder of the path readable by its owner only, as desktop programs make the
// folders of the user's configuration.
bool MakeFolders(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    const QString parent = QFileInfo(folder).path();
    if (parent == folder || !MakeFolders(parent))
        return false;
    const QByteArray name = QFile::encodeName(folder);
    if (::mkdir(name.constData(), 0700) != 0)
        return errno == EEXIST && QFileInfo(folder).isDir();
    SyncFolder(parent);
    return true;
}

bool IsDirectChild(const QString& file, const QString& folder)
{
    const QFileInfo info(file);
    return info.fileName().endsWith(".desktop") && QFileInfo(info.absolutePath()) == QFileInfo(folder);
}
} // namespace

QString C_KVLoginItemList::Folder()
{
    return KVXdgConfigHome() + "/autostart";
}

bool C_KVLoginItemList::Read(QList<s_Item>& items)
{
    items.clear();
    const QString folder = Folder();
    if (!QFileInfo(folder).isDir())
        return false;
    const QFileInfoList files = QDir(folder).entryInfoList({ "*.desktop" }, QDir::Files | QDir::Hidden, QDir::Name);
    struct Entry {
        QFileInfo info;
        QHash<QString, QString> keys;
        qint64 order;
    };
    QList<Entry> entries;
    for (const QFileInfo& info : files) {
        Entry entry { info, {}, -1 };
        if (!ReadEntry(info.filePath(), entry.keys))
            continue;
        bool ok = false;
        const qint64 order = entry.keys.value(kOrderKey).toLongLong(&ok);
        entry.order = ok ? order : -1;
        entries.append(entry);
    }
    // Our own entries carry their append order; the clock alone cannot order entries written within
    // one tick. Entries of other programs come first, oldest first.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.order != b.order)
            return a.order < b.order;
        return a.info.lastModified() < b.info.lastModified();
    });
    for (const Entry& entry : entries) {
        const QHash<QString, QString>& keys = entry.keys;
        // An entry marked Hidden counts as deleted for every desktop.
        if (keys.value("Hidden") == "true")
            continue;
        s_Item item;
        item.path = keys.contains(kPathKey) ? keys.value(kPathKey) : ExecProgram(keys.value("Exec"));
        item.hide = keys.value(kHideKey) == "true";
        item.file = entry.info.filePath();
        items.append(item);
    }
    return true;
}

bool C_KVLoginItemList::Append(const s_Item& item)
{
    const QString folder = Folder();
    if (!MakeFolders(folder))
        return false;
    const QString base = EntryBaseName(item.path);
    QString file = folder + "/" + base + ".desktop";
    for (int n = 2; QFileInfo::exists(file); ++n)
        file = folder + "/" + base + "-" + QString::number(n) + ".desktop";

    qint64 order = 0;
    for (const QFileInfo& info : QDir(folder).entryInfoList({ "*.desktop" }, QDir::Files | QDir::Hidden)) {
        QHash<QString, QString> keys;
        bool ok = false;
        if (ReadEntry(info.filePath(), keys)) {
            const qint64 existing = keys.value(kOrderKey).toLongLong(&ok);
            if (ok)
                order = std::max(order, existing + 1);
        }
    }

    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QString text;
    text += QString(kGroup) + "\n";
    text += "Type=Application\n";
    text += "Name=" + EscapeValue(base) + "\n";
    text += "Exec=" + EscapeValue(QuoteExecArgument(item.path)) + "\n";
    text += QString(kPathKey) + "=" + EscapeValue(item.path) + "\n";
    text += QString(kHideKey) + "=" + (item.hide ? "true" : "false") + "\n";
    text += QString(kOrderKey) + "=" + QString::number(order) + "\n";
    const QByteArray bytes = text.toUtf8();
    if (out.write(bytes) != bytes.size() || !out.commit())
        return false;
    SyncFolder(folder);
    return true;
}

bool C_KVLoginItemList::Remove(const s_Item& item)
{
    // Only an entry file of the login-item folder is ever deleted.
    if (item.file.isEmpty() || !IsDirectChild(item.file, Folder()))
        return false;
    if (!QFile::remove(item.file))
        return false;
    SyncFolder(Folder());
    return true;
}
