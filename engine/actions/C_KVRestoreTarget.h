// Where a restored item may be written: a record that the service lists is never trusted to keep to
// its place, so its path is checked before anything is fetched.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

class I_KVDataInfo;

class C_KVRestoreTarget
{
public:
    C_KVRestoreTarget() = delete;

    // The chosen roots of a restore selection: remote vault and absolute name ("/" for a whole vault).
    using t_Roots = QList<QPair<long, QString>>;

    // No part of the path climbs ("..") or stays ("."), none holds a NUL, and the name is one plain
    // part. Below an alternative folder that keeps the item inside it; in place the item must also lie
    // below one of the roots of its remote vault.
    static bool IsConfined(const I_KVDataInfo* remote, bool alternativeFolder, const t_Roots& roots);
    // The record's path and name joined (its path alone for a record without a name).
    static QString AbsoluteName(const I_KVDataInfo* record);
};
