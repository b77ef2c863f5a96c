// The vault of Safari's "Bookmarks.plist", never parsed: one item, backed up and restored whole.
#pragma once

#include "sources/contacts/C_KVVaultBookmarkFile.h"

class C_KVVaultBookmarkSafari : public C_KVVaultBookmarkFile
{
public:
    C_KVVaultBookmarkSafari();

    // The bookmark file's path, worked out afresh at each call.
    static QString GetBookmarkFile();
    static bool IsSafariOpened();

    static constexpr int kConfigType = 116;
    static constexpr int kVaultID = 100008;
};
