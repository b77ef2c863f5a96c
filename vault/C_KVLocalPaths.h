// Path rules of the local disk vault: a record's vault-relative text made a disk path under the
// vault's root, the names a record may give an item, and the free name that never overwrites.
#pragma once

#include <QString>

class C_KVLocalPaths
{
public:
    // root + text with every "//" folded, "." dropped and ".." resolved. False when the text climbs
    // above the root, so that no record text leads outside the folder the vault presents. A final
    // "/" of the text is kept.
    static bool AddRootToPath(const QString& root, const QString& text, QString& diskPath);
    // A single component: not empty, not "." or "..", without "/" or NUL.
    static bool IsPlainName(const QString& name);
    // Anything at the path, a dangling link included.
    static bool ItemExists(const QString& path);
    // The first of name, "Copy of name", "Copy (2) of name", ... that names nothing in the folder
    // (a disk path ending with "/"). The two pieces follow the interface's translation.
    static QString FreeName(const QString& folder, const QString& name);
};
