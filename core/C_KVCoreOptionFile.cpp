/*
 * Turns a body of options into file bytes and back, holding no state. A reading goes from the path
 * through the raw bytes to Decode, a writing through Encode to a whole-file replacement, and both
 * directions share one mask and one magic.
 */
#include "core/C_KVCoreOptionFile.h"

#include "foundation/C_KVDurableFile.h"

#include <QFile>
#include <QFileInfo>

#ifndef KV_CORE_OPTION_MASK
#error "KV_CORE_OPTION_MASK must be set by the build"
#endif

namespace {
// XOR with the same mask undoes itself, so this one routine scrambles and unscrambles: with a mask
// of 0x20, 0x41 becomes 0x61 and then 0x41 again.
QByteArray Scramble(QByteArray bytes)
{
    const char mask = static_cast<char>(C_KVCoreOptionFile::Mask());
    for (char& byte : bytes)
        byte = static_cast<char>(byte ^ mask);
    return bytes;
}
} // namespace

QString C_KVCoreOptionFile::FileName()
{
    return QStringLiteral("CoreConf.ini");
}

QByteArray C_KVCoreOptionFile::Magic()
{
    return QByteArrayLiteral("KVC1");
}

unsigned char C_KVCoreOptionFile::Mask()
{
    return static_cast<unsigned char>(KV_CORE_OPTION_MASK);
}

QString C_KVCoreOptionFile::PathIn(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + FileName() : folder + QLatin1Char('/') + FileName();
}

QByteArray C_KVCoreOptionFile::Decode(const QByteArray& bytes)
{
    if (!bytes.startsWith(Magic()))
        return bytes;
    return Scramble(bytes.mid(Magic().size()));
}

QByteArray C_KVCoreOptionFile::Encode(const QByteArray& body, bool scrambled)
{
    return scrambled ? Magic() + Scramble(body) : body;
}

bool C_KVCoreOptionFile::Read(const QString& path, QByteArray& body)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    // readAll() reports no failure of its own, so the error state is checked before body is
    // touched; on failure the caller's body keeps its old content.
    if (file.error() != QFileDevice::NoError)
        return false;
    body = Decode(bytes);
    return true;
}

bool C_KVCoreOptionFile::Write(const QString& path, const QByteArray& body, bool scrambled)
{
    return C_KVDurableFile::Replace(path, Encode(body, scrambled));
}
