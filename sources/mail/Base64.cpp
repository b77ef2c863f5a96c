/*
 * Converts a whole file to or from Base64 text. Both public calls run through Convert, which reads
 * the source into memory, applies Encode or Decode and replaces the target only after the whole
 * source was read.
 */
#include "sources/mail/Base64.h"

#include "foundation/C_KVDurableFile.h"
#include "foundation/KVFileUtils.h"

#include <QByteArray>
#include <QFile>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// -1 (all bits set) for a character outside the alphabet, as the stored files were written with.
unsigned Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return unsigned(c - 'A');
    if (c >= 'a' && c <= 'z')
        return unsigned(c - 'a' + 26);
    if (c >= '0' && c <= '9')
        return unsigned(c - '0' + 52);
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return ~0u;
}

// Takes three bytes at a time as four characters of six bits; bytes missing at the end count as 0
// and their characters become "=". "M" (77) gives 19 and 16, so "TQ==".
QByteArray Encode(const QByteArray& in)
{
    QByteArray out;
    out.reserve((in.size() + 2) / 3 * 4);
    for (int i = 0; i < in.size(); i += 3) {
        const unsigned b0 = static_cast<unsigned char>(in.at(i));
        const bool has1 = i + 1 < in.size();
        const bool has2 = i + 2 < in.size();
        const unsigned b1 = has1 ? static_cast<unsigned char>(in.at(i + 1)) : 0;
        const unsigned b2 = has2 ? static_cast<unsigned char>(in.at(i + 2)) : 0;
        out += kAlphabet[b0 >> 2];
        out += kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        out += has1 ? kAlphabet[((b1 & 0xF) << 2) | (b2 >> 6)] : '=';
        out += has2 ? kAlphabet[b2 & 0x3F] : '=';
    }
    return out;
}

// Each group of four characters gives up to three bytes; a "=" in third or fourth place, or the
// end of the text, ends the loop. "TQ==" gives 19 * 4 + 1 = 77, then stops at the third character.
QByteArray Decode(const QByteArray& in)
{
    QByteArray out;
    out.reserve(in.size() / 4 * 3 + 3);
    const int n = in.size();
    for (int i = 0; i < n; i += 4) {
        const unsigned c0 = Value(in.at(i));
        const unsigned c1 = i + 1 < n ? Value(in.at(i + 1)) : ~0u;
        const unsigned c2 = i + 2 < n ? Value(in.at(i + 2)) : ~0u;
        const unsigned c3 = i + 3 < n ? Value(in.at(i + 3)) : ~0u;
        out += char((c0 << 2) | (c1 >> 4));
        if (i + 2 >= n || in.at(i + 2) == '=')
            break;
        out += char(((c1 & 0xF) << 4) | (c2 >> 2));
        if (i + 3 >= n || in.at(i + 3) == '=')
            break;
        out += char(((c2 & 3) << 6) | c3);
    }
    return out;
}

bool Convert(const QString& source, const QString& target, QByteArray (*convert)(const QByteArray&))
{
    if (!FileExists(source))
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    // readAll() reports no error of its own, so a short read shows only in the size; stopping here
    // keeps the old target.
    if (bytes.size() != in.size())
        return false;
    return C_KVDurableFile::Replace(target, convert(bytes));
}

} // namespace

bool Base64::encode(const QString& source, const QString& target)
{
    return Convert(source, target, Encode);
}

bool Base64::decode(const QString& source, const QString& target)
{
    return Convert(source, target, Decode);
}
