/*
 * Builds the list of option fields sent with an upload, in which a field is known by its place, so
 * one without a value stays as an empty string instead of being left out. Build fetches the
 * identity and the versioning flag itself, while the digest text comes from the caller.
 */
#include "vault/C_KVUploadOptions.h"

#include "foundation/C_IDDravonix.h"
#include "foundation/C_KVSHA1.h"
#include "foundation/I_KVCentreAccess.h"
#include "foundation/KVPaths.h"
#include "foundation/KVStringUtils.h"
#include "service/KVServiceAccess.h"

QList<QString> C_KVUploadOptions::Build(int version, bool overwrite, const QString& modified, const QString& metaData,
    const QString& digest, e_KVCrypto crypto, const QString& storedName)
{
    QList<QString> options;
    options << (overwrite ? QStringLiteral("O") : QString()) << modified << IdentityApp() << IdentityVersion()
            << metaData;
    // Version 5 thus gives eight fields and version 6 ten, while version 7 would give eight again.
    if (version > 4)
        options << QStringLiteral("SHA1:") + digest << CryptoToString(crypto) << VersioningFlag(storedName);
    if (version == 6)
        options << QString() << QString();
    return options;
}

QString C_KVUploadOptions::VersioningFlag(const QString& storedName)
{
    const I_KVCentreAccess* access = GetCentreAccess();
    if (!access)
        return QStringLiteral("0");
    const QString enabled = access->GetConfValue(QStringLiteral("versioning_enable"));
    if (enabled.isEmpty() || !StrToBool(enabled))
        return QStringLiteral("0");
    const QString ext = extension(storedName);
    // Empty entries are skipped below, so an empty setting or a doubled "|" never matches an empty
    // extension.
    const QStringList listed = Split(access->GetConfValue(QStringLiteral("versioning_extension")), QLatin1Char('|'));
    for (const QString& entry : listed)
        if (!entry.isEmpty() && entry.compare(ext, Qt::CaseInsensitive) == 0)
            return QStringLiteral("1");
    return QStringLiteral("0");
}

bool C_KVUploadOptions::Digest(const QString& path, QString& digest)
{
    // The forced text is taken before the file is touched, so it succeeds even for an unreadable
    // path.
    const QString forced = GetServiceDebugOption(QStringLiteral("SHA1"));
    if (!forced.isEmpty()) {
        digest = forced;
        return true;
    }
    C_KVSHA1 sha;
    if (!sha.ComputeInputFile(path))
        return false;
    digest = sha.GetHexResult();
    return true;
}

QString C_KVUploadOptions::IdentityApp()
{
    return QString::number(C_IDDravonix(GetDravonixID()).GetApp());
}

QString C_KVUploadOptions::IdentityVersion()
{
    return QString::number(C_IDDravonix(GetDravonixID()).GetVersion());
}
