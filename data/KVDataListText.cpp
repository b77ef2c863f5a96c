/*
 * Writes and reads lists that carry their own length, so several can follow one another in one
 * field list.
 */
#include "data/KVDataListText.h"

#include "foundation/KVStringUtils.h"

#include <algorithm>

void KVAppendCountedList(QStringList& fields, const QStringList& items)
{
    fields.append(QString::number(items.size()));
    fields.append(items);
}

QStringList KVReadCountedList(const QStringList& fields, int& next)
{
    if (next >= fields.size())
        return QStringList();
    const long long count = std::max(0LL, KVStrToInt(fields.at(next)));
    ++next;
    // With fields {"3", "a", "b"} and next 0, two items are taken and next becomes 3.
    const int take = static_cast<int>(std::min<long long>(count, fields.size() - next));
    QStringList items = fields.mid(next, take);
    next += take;
    return items;
}
