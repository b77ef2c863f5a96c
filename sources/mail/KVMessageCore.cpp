/*
 * Brings a message into one comparable form; line ends are unified first because the later
 * searches look for a bare LF.
 */
#include "sources/mail/KVMessageCore.h"

#include <QList>

namespace {

bool IsStatusLine(const QByteArray& line)
{
    // 20 bytes are enough: the longest name tested, "x-mozilla-status2:", has 18.
    const QByteArray lower = line.left(20).toLower();
    return lower.startsWith("x-mozilla-status:") || lower.startsWith("x-mozilla-status2:")
        || lower.startsWith("x-mozilla-keys:");
}

} // namespace

namespace kvmail {

QByteArray MessageCore(const QByteArray& message)
{
    QByteArray text = message;
    text.replace("\r\n", "\n");
    if (text.startsWith("From ")) {
        const int end = text.indexOf('\n');
        text = end < 0 ? QByteArray() : text.mid(end + 1);
    }
    const int headerEnd = text.startsWith('\n') ? 0 : text.indexOf("\n\n");
    const QByteArray header = headerEnd < 0 ? text : text.left(headerEnd + 1);
    QByteArray kept;
    kept.reserve(text.size());
    for (const QByteArray& line : header.split('\n')) {
        if (!line.isEmpty() && !IsStatusLine(line))
            kept += line + '\n';
    }
    // The blank line comes along with the body: in "A: 1\n\nbody" headerEnd is 4, so "\nbody" is
    // added after "A: 1\n".
    if (headerEnd >= 0)
        kept += text.mid(headerEnd + 1);
    while (kept.endsWith('\n'))
        kept.chop(1);
    return kept;
}

} // namespace kvmail
