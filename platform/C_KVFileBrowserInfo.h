// How the desktop's file browser shows an item: its display name, and whether it is hidden by the
// ".hidden" list of its folder (the list of names, one a line, that the file browsers honour).
#pragma once

#include <QSet>
#include <QString>

class C_KVFileBrowserInfo
{
public:
    // False when no item exists at the path (trailing "/" allowed).
    static bool LookUp(const QString& path, QString& displayName, bool& hidden);
    // The names the ".hidden" list of a folder (path ending in "/") holds; empty without a list.
    // Read once, it answers for every item a folder listing meets.
    static QSet<QString> HiddenNames(const QString& folder);
};
