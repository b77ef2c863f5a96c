#include "platform/addressbook/KVABTypes.h"

QString KVABDateLocalText(const QDateTime& date)
{
    if (!date.isValid())
        return QString();
    return date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

qint64 KVABDateEpochSeconds(const QDateTime& date)
{
    // Floor, so that an instant before 1970 still rounds to the second it lies in.
    const qint64 ms = date.toMSecsSinceEpoch();
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}
