#include "vault/KVVaultLayer.h"

#include "core/KVCentreHooks.h"
#include "vault/C_KVMetaVaultInfo.h"
#include "vault/C_KVVault.h"

#include <QHash>
#include <QMutex>
#include <QString>

namespace {
I_KVVault* MakeRemoteVault()
{
    return new C_KVVault;
}
} // namespace

// One registry per registry file for the whole process: engines started one after the other share
// it, rather than each leaving one more behind, and a thread of a stopping engine may still hold it.
I_KVMetaVaultInfo* KVMakeMetaVaultInfo()
{
    static QMutex lock;
    // Never destroyed: a thread may still hold a registry while the process ends.
    static auto* registries = new QHash<QString, C_KVMetaVaultInfo*>;
    QMutexLocker locker(&lock);
    C_KVMetaVaultInfo*& registry = (*registries)[C_KVMetaVaultInfo::RegistryFileName()];
    if (!registry)
        registry = new C_KVMetaVaultInfo;
    // The records ask the same registry for the data type of their vault.
    KVSetMetaVaultInfo(registry);
    return registry;
}

bool KVInstallVaultLayer()
{
    s_KVVaultParts parts;
    parts.makeMetaVaultInfo = &KVMakeMetaVaultInfo;
    parts.makeRemoteVault = &MakeRemoteVault;
    return KVInstallVaultParts(parts);
}
