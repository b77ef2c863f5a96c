// Reads and writes the encrypted key=value files the client stores, for tests that prepare or check
// them. Header only: a test that uses it links the core library, which holds the key=value file.
#pragma once

#include "core/ValueList.h"

#include <QMap>
#include <QString>

namespace kvtest {

// The pairs of an encrypted key=value file; empty when it does not read.
inline QMap<QString, QString> ReadStoredPairs(const QString& path)
{
    ValueList list(path);
    QMap<QString, QString> pairs;
    if (!list.Load(true))
        return pairs;
    for (const QString& key : list.GetKeys())
        pairs.insert(key, list[key]);
    return pairs;
}

// Replaces the file with the pairs, encrypted as the client stores them (crypt-buffer version 3).
inline bool WriteStoredPairs(const QString& path, const QMap<QString, QString>& pairs)
{
    ValueList list(path);
    for (auto it = pairs.cbegin(); it != pairs.cend(); ++it)
        list[it.key()] = it.value();
    return list.Save(true, 3);
}

} // namespace kvtest
