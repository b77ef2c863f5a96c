// The address books that the real programs wrote (tests/data/thunderbird-abook, tests/data/vcard-folder),
// copied into a test's own folder as they are, links included.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <unistd.h>

namespace kvtest {

inline QString ContactFixture(const QString& relative)
{
    return QStringLiteral(KV_TEST_SOURCE_DIR "/tests/data/") + relative;
}

// Copies the folder's content into target, links as links or left out; false when an entry could not
// be copied.
inline bool CopyTree(const QString& source, const QString& target, bool links)
{
    QDirIterator it(
        source, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    bool ok = QDir().mkpath(target);
    while (it.hasNext()) {
        it.next();
        const QString to = target + QLatin1Char('/') + QDir(source).relativeFilePath(it.filePath());
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink()) {
            // The link's own text: the mail client's lock link points at no file.
            char text[256] = {};
            const ssize_t size = ::readlink(QFile::encodeName(it.filePath()).constData(), text, sizeof text - 1);
            ok = (!links || (size > 0 && ::symlink(text, QFile::encodeName(to).constData()) == 0)) && ok;
        } else if (info.isDir()) {
            ok = QDir().mkpath(to) && ok;
        } else {
            ok = QFile::copy(it.filePath(), to) && ok;
        }
    }
    return ok;
}

inline bool CopyContactFixture(const QString& relative, const QString& target)
{
    return CopyTree(ContactFixture(relative), target, true);
}

// Thunderbird's profile of tests/data/thunderbird-abook (or another of its states) made the HOME's mail
// client folder; its profile folder with a final "/", "" when the copy failed.
inline QString CopyThunderbirdFixture(
    const QString& home, const QString& state = QStringLiteral("thunderbird-abook/profile"))
{
    const QString base = home + QStringLiteral("/.thunderbird");
    if (!CopyContactFixture(state, base))
        return QString();
    const QStringList profiles = QDir(base).entryList({ QStringLiteral("*.default*") }, QDir::Dirs);
    return profiles.size() == 1 ? base + QLatin1Char('/') + profiles.first() + QLatin1Char('/') : QString();
}

// Only for scripts/contacts-in-real-programs.sh, run by hand: with KV_RESTORED_OUT set, a copy of what
// the test restored goes there, for the real program to open.
inline void KeepRestored(const QString& folder, const QString& name)
{
    const QString out = QString::fromLocal8Bit(qgetenv("KV_RESTORED_OUT"));
    if (out.isEmpty())
        return;
    QDir(out + QLatin1Char('/') + name).removeRecursively();
    CopyTree(folder, out + QLatin1Char('/') + name, false);
}

} // namespace kvtest
