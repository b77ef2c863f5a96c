// The on-disk form of the core options file "CoreConf.ini": either the plain UTF-8 body, or the magic
// "KVC1" followed by the body with every byte combined with the build's one-byte mask.
#pragma once

#include <QByteArray>
#include <QString>

class C_KVCoreOptionFile
{
public:
    C_KVCoreOptionFile() = delete;

    static QString FileName();
    static QByteArray Magic();
    // The build setting KV_CORE_OPTION_MASK: the same for the reader and every tool writing files.
    static unsigned char Mask();

    // The file of that folder; a "/" is put between folder and name when missing.
    static QString PathIn(const QString& folder);

    // The body of the file's bytes: unscrambled after the magic, as it stands without it.
    static QByteArray Decode(const QByteArray& bytes);
    // The file's bytes for a body, scrambled behind the magic or plain.
    static QByteArray Encode(const QByteArray& body, bool scrambled);

    // The decoded body of the file; false when it does not exist or cannot be read.
    static bool Read(const QString& path, QByteArray& body);
    // Replaces the file whole (temporary file, flush, sync, rename); on failure the old file stays.
    static bool Write(const QString& path, const QByteArray& body, bool scrambled);
};
