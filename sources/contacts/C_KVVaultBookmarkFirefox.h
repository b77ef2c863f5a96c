// The vault of Firefox's "places.sqlite" as one whole file: one item, backed up and restored whole.
#pragma once

#include "sources/contacts/C_KVVaultBookmarkFile.h"

class C_KVVaultBookmarkFirefox : public C_KVVaultBookmarkFile
{
public:
    C_KVVaultBookmarkFirefox();

    // The bookmark file's path, worked out afresh at each call.
    static QString GetBookmarkFile();
    static bool IsFirefoxOpened();

    static constexpr int kConfigType = 115;
    static constexpr int kVaultID = 100007;

protected:
    // A consistent snapshot in the client's temporary folder, never the live file, whose recent
    // changes may still sit in its write-ahead log.
    bool HandOut(const QString& liveFile, QString& localPath) override;
    // The old database's log and index must not be read into the new one.
    void Replaced(const QString& liveFile) override;
};
