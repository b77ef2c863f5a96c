// Counted lists inside the "|"-joined texts of filters and selections: a count, then that many
// fields.
#pragma once

#include <QStringList>

void KVAppendCountedList(QStringList& fields, const QStringList& items);

// Reads the count at fields[next] and then at most that many fields, never past the last one; next
// ends behind what was read. An index past the end reads as an empty list.
QStringList KVReadCountedList(const QStringList& fields, int& next);
