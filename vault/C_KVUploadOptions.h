// The option fields of the remote vault's uploads as each protocol version of the service expects them,
// the versioning flag the settings give a stored name, and the digest of the file as sent.
#pragma once

#include "foundation/e_KVCrypto.h"

#include <QList>
#include <QString>

class C_KVUploadOptions
{
public:
    // Options 1 to 5 always; digest, cipher and versioning flag above version 4; two empty options more
    // at version 6 exactly.
    static QList<QString> Build(int version, bool overwrite, const QString& modified, const QString& metaData,
        const QString& digest, e_KVCrypto crypto, const QString& storedName);
    // "1" when "versioning_enable" reads true and the name's extension is listed in "versioning_extension"
    // (any case), else "0".
    static QString VersioningFlag(const QString& storedName);
    // The text sent after "SHA1:": the debug option "SHA1" when set, else the upper-case hex SHA-1 of the
    // file. False when the file cannot be read whole.
    static bool Digest(const QString& path, QString& digest);
    // The application code and version byte of the process's identity, in decimal.
    static QString IdentityApp();
    static QString IdentityVersion();
};
