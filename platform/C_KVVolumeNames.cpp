/*
 * Finds a label by comparing device numbers: the one "/" lies on is matched against the block
 * device behind each label link, and the matching link's name is decoded.
 */
#include "platform/C_KVVolumeNames.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <sys/stat.h>

QString C_KVVolumeNames::BootVolumeLabel()
{
    struct stat root;
    if (::stat("/", &root) != 0)
        return QString();
    return LabelOfDevice(QStringLiteral("/dev/disk/by-label"), root.st_dev);
}

QString C_KVVolumeNames::LabelOfDevice(const QString& labelDir, dev_t device)
{
    const QStringList names
        = QDir(labelDir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        struct stat target;
        const QByteArray path = QFile::encodeName(labelDir + QLatin1Char('/') + name);
        // stat follows the link to the device node, whose own number is st_rdev; st_dev would be
        // that of the file system holding the node.
        if (::stat(path.constData(), &target) == 0 && S_ISBLK(target.st_mode) && target.st_rdev == device)
            return DecodeLabel(name);
    }
    return QString();
}

QString C_KVVolumeNames::DecodeLabel(const QString& linkName)
{
    const QByteArray raw = QFile::encodeName(linkName);
    // Bytes are collected first and decoded as UTF-8 at the end, since one character may span
    // several escapes: "\xc3\xa9" is a single letter. "My\x20Disk" gives "My Disk"; a malformed
    // escape is kept as written.
    QByteArray bytes;
    bytes.reserve(raw.size());
    for (int i = 0; i < raw.size(); ++i) {
        if (raw.at(i) == '\\' && i + 3 < raw.size() && raw.at(i + 1) == 'x') {
            bool ok = false;
            const int value = raw.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                bytes.append(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        bytes.append(raw.at(i));
    }
    return QString::fromUtf8(bytes);
}
