// Messages filed in more than one folder. A message's ID comes from its subject, sender, date and
// size, so the copies of one message in two folders would be one item, and one of them would be
// lost. The first folder of the profile that holds a message keeps its plain ID; a copy in a later
// folder is named by its folder too.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

class C_KVDataMailInfo;

class C_KVThunderbirdTwins
{
public:
    // The fields of a message-list entry that make the ID (and the others a listing shows); false for
    // an entry of fewer than seven fields.
    static bool ReadEntry(const QString& entry, C_KVDataMailInfo& mail);
    // The plain IDs of the messages of these folders (logical paths), from their message lists; a
    // folder whose list is unchanged since the last call is not read again.
    static QSet<QString> IDsIn(const QStringList& folders);
    // Names a listed message of folder (normal form) when one of the folders before it holds its twin.
    static void Name(C_KVDataMailInfo& mail, const QString& folder, const QSet<QString>& before);
    static void Forget();
};
