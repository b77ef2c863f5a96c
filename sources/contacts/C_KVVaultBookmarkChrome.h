// The vault of Chrome's (or Chromium's) "Bookmarks" file: one item, backed up and restored whole.
#pragma once

#include "sources/contacts/C_KVVaultBookmarkFile.h"

class C_KVVaultBookmarkChrome : public C_KVVaultBookmarkFile
{
public:
    C_KVVaultBookmarkChrome();

    // The bookmark file's path, worked out afresh at each call.
    static QString GetBookmarkFile();
    static bool IsChromeOpened();

    static constexpr int kConfigType = 117;
    static constexpr int kVaultID = 100009;
};
