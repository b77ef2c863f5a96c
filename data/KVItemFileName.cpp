/*
 * Turns outside text into a single file name of bounded UTF-8 length, and checks that a listed
 * path stays below its root. Characters are replaced before anything is measured. The ending is
 * fitted first and the stem gets the bytes that remain, so a long stem cannot push the ending out.
 */
#include "data/KVItemFileName.h"

#include <QStringList>
#include <QVector>

namespace {
bool IsUnsafe(QChar c)
{
    const ushort code = c.unicode();
    return code < 0x20 || code == 0x7F || c == QLatin1Char('/') || c == QLatin1Char('\\')
        || (code >= 0x80 && code < 0xA0);
}

QString Clean(const QString& text)
{
    QString clean = text;
    for (QChar& c : clean) {
        if (IsUnsafe(c))
            c = QLatin1Char('_');
    }
    return clean;
}

// The longest prefix of text (whole characters) whose UTF-8 form fits in maxBytes.
QString FitBytes(const QString& text, int maxBytes)
{
    int bytes = 0;
    int i = 0;
    while (i < text.size()) {
        // A surrogate pair is one character of 4 bytes and is kept or dropped whole; a lone half
        // falls in the 3-byte case.
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const uint code = pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
        const int width = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (bytes + width > maxBytes)
            break;
        bytes += width;
        i += pair ? 2 : 1;
    }
    return text.left(i);
}
} // namespace

QString KVItemFileName(const QString& stem, const QString& ending)
{
    const QString safeEnding = FitBytes(Clean(ending), kKVFileNameMax);
    // An ending of 4 bytes leaves 251 for the stem: 125 letters of 2 bytes fit, and the last byte
    // stays unused.
    const int room = kKVFileNameMax - safeEnding.toUtf8().size();
    QString name = FitBytes(Clean(stem), room) + safeEnding;
    // "_" takes one byte like the "." it replaces, so the name keeps its length.
    if (name == QLatin1String(".") || name.startsWith(QLatin1String("..")))
        name[0] = QLatin1Char('_');
    return name;
}

QString KVLeftUtf8Bytes(const QString& text, int maxBytes)
{
    return QString::fromUtf8(text.toUtf8().left(maxBytes));
}

bool KVIsContainedPath(const QString& path)
{
    if (path.contains(QChar(0)))
        return false;
    const QVector<QStringRef> parts = path.splitRef(QLatin1Char('/'));
    for (const QStringRef& part : parts) {
        // Whole components are compared, so "..." and "a..b" pass, as do the empty parts around a
        // doubled "/".
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}
