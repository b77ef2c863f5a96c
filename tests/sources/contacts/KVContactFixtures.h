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

// Copies the fixture folder's content into target; false when an entry could not be copied.
inline bool CopyContactFixture(const QString& relative, const QString& target)
{
    const QString source = ContactFixture(relative);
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
            ok = size > 0 && ::symlink(text, QFile::encodeName(to).constData()) == 0 && ok;
        } else if (info.isDir())
            ok = QDir().mkpath(to) && ok;
        else
            ok = QFile::copy(it.filePath(), to) && ok;
    }
    return ok;
}

// Only for scripts/contacts-in-real-programs.sh, run by hand: with KV_RESTORED_OUT set, a copy of what
// the test restored goes there, for the real program to open.
inline void KeepRestored(const QString& folder, const QString& name)
{
    const QString out = QString::fromLocal8Bit(qgetenv("KV_RESTORED_OUT"));
    if (out.isEmpty())
        return;
    const QString target = out + QLatin1Char('/') + name;
    QDir(target).removeRecursively();
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QDir().mkpath(target);
    while (it.hasNext()) {
        it.next();
        const QString to = target + QLatin1Char('/') + QDir(folder).relativeFilePath(it.filePath());
        if (it.fileInfo().isSymLink())
            continue;
        if (it.fileInfo().isDir())
            QDir().mkpath(to);
        else
            QFile::copy(it.filePath(), to);
    }
}

} // namespace kvtest
