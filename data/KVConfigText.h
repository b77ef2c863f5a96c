// The field form of the vault configuration texts: fields joined by "|" with the escaping of Join,
// so that a root holding "|" comes back whole. Texts written before the escaping (plain "|"
// between the fields) still read.
#pragma once

#include <QString>
#include <QStringList>

// The type field first, then the fields.
QString KVJoinConfigText(const QStringList& parts);
// The parts of a configuration text of either form; parts is the number a full text of the
// caller's kind has.
QStringList KVSplitConfigText(const QString& text, int parts);
// The same configuration in the unescaped form of the older texts (the registry's older keys).
QString KVLegacyConfigText(const QString& text);
