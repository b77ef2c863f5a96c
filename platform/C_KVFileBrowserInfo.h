// How the desktop's file browser shows an item: its display name, and whether it is hidden by the
// ".hidden" list of its folder (the list of names, one a line, that the file browsers honour).
#pragma once

#include <QString>

class C_KVFileBrowserInfo
{
public:
    // False when no item exists at the path (trailing "/" allowed).
    static bool LookUp(const QString& path, QString& displayName, bool& hidden);
};
