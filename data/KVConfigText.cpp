#include "data/KVConfigText.h"

#include "foundation/KVStringUtils.h"

namespace {
const QChar kSeparator = QLatin1Char('|');
}

QString KVJoinConfigText(const QStringList& parts)
{
    return Join(parts, kSeparator);
}

QStringList KVSplitConfigText(const QString& text, int parts)
{
    // The escaped form marks every empty field, so a doubled separator without a marker is either a
    // "|" inside a field of a full text, or the empty fields of an older text, which then has exactly
    // the caller's number of parts when split plainly.
    if (text.contains(KVFieldMarker()))
        return Split(text, kSeparator);
    QStringList plain = text.split(kSeparator);
    if (!text.contains(QStringLiteral("||")) || plain.size() == parts)
        return plain;
    return Split(text, kSeparator);
}

QString KVLegacyConfigText(const QString& text)
{
    if (text.isNull())
        return text;
    return Split(text, kSeparator).join(kSeparator);
}
