/*
 * Keeps a process-wide table from configuration type to maker function; registration, lookup and
 * reset take the same mutex, while the type test reads a fixed list and ignores the table.
 */
#include "vault/KVSourceVaults.h"

#include "foundation/KVReport.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {

void Error(const QString& text)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, 2048, 0);
}

QMutex& MakersMutex()
{
    // Built on the first call, so a registration made during another file's static initialisation
    // still finds it ready.
    static QMutex mutex;
    return mutex;
}

QHash<int, KVSourceVaultMaker>& Makers()
{
    static QHash<int, KVSourceVaultMaker> makers;
    return makers;
}

} // namespace

bool KVRegisterSourceVault(int configType, KVSourceVaultMaker maker)
{
    if (!maker) {
        Error(QStringLiteral("KVRegisterSourceVault() > no maker for type %1").arg(configType));
        return false;
    }
    // The check and the insert share one lock: of two threads registering type 107 at once, the
    // second gets false and the first maker stays.
    QMutexLocker lock(&MakersMutex());
    if (Makers().contains(configType)) {
        Error(QStringLiteral("KVRegisterSourceVault() > type %1 has a maker already").arg(configType));
        return false;
    }
    Makers().insert(configType, maker);
    return true;
}

KVSourceVaultMaker KVSourceVaultMakerFor(int configType)
{
    QMutexLocker lock(&MakersMutex());
    return Makers().value(configType, nullptr);
}

bool KVIsSourceVaultType(int configType)
{
    switch (configType) {
    case 107: // Thunderbird mail
    case 109: // the platform's mail
    case 112: // Thunderbird contacts
    case 114: // the platform's address book
    case 115: // Firefox bookmarks, whole file
    case 116: // Safari bookmarks
    case 117: // Chrome bookmarks
    case 121: // Firefox 3 bookmarks, one by one
        return true;
    default:
        return false;
    }
}

void KVResetSourceVaults()
{
    QMutexLocker lock(&MakersMutex());
    Makers().clear();
}
