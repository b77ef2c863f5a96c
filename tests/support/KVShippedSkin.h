// The shipped skin (the ":/All" resources) copied into a customisation folder, as a deployment's
// customisation starts from it.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace kvtest {

// Each copy is writable, so that a layer laid over it can replace it; false when a file was not copied.
inline bool CopyShippedSkin(const QString& folder)
{
    bool copied = true;
    QDirIterator files(QStringLiteral(":/All"), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        const QString target = folder + source.mid(2);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::remove(target);
        if (!QFile::copy(source, target))
            copied = false;
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    }
    return copied;
}

} // namespace kvtest
