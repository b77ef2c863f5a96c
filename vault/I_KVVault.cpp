/*
 * Gives each vault request a fallback answer, KVNET_NOT_SUPPORTED, for vaults that do not override
 * it. The bodies read no argument and change none, so output parameters keep whatever the caller
 * put in them. Callers must therefore look at the result before they use any output.
 */
#include "vault/I_KVVault.h"

// The container reference is not set, not even to null, so a caller that may release it afterwards
// should start it at null.
e_KVNetResult I_KVVault::Req_LIST(uint64_t, const I_KVDataInfo*, I_KVDataContainer*&, s_KVLISTOptions)
{
    return KVNET_NOT_SUPPORTED;
}

e_KVNetResult I_KVVault::Req_PUT(uint64_t, const QString&, I_KVDataInfo*, bool, e_KVCrypto)
{
    return KVNET_NOT_SUPPORTED;
}

e_KVNetResult I_KVVault::Req_COPY(uint64_t, const I_KVDataInfo*, I_KVDataInfo*, bool)
{
    return KVNET_NOT_SUPPORTED;
}

// Separate from Req_COPY with its move flag: a vault that overrides just one of the two still
// refuses the other.
e_KVNetResult I_KVVault::Req_MOVE(uint64_t, const I_KVDataInfo*, I_KVDataInfo*)
{
    return KVNET_NOT_SUPPORTED;
}

e_KVNetResult I_KVVault::Req_GET(uint64_t, const I_KVDataInfo*, QString&, e_KVGetRole)
{
    return KVNET_NOT_SUPPORTED;
}

e_KVNetResult I_KVVault::Req_RENAME(uint64_t, const I_KVDataInfo*, I_KVDataInfo*)
{
    return KVNET_NOT_SUPPORTED;
}

// Refused as a whole: nothing is entered in the results object, so it says nothing about single
// items.
e_KVNetResult I_KVVault::Req_DELETE(uint64_t, const QList<const I_KVDataInfo*>&, bool, I_KVVaultResult*)
{
    return KVNET_NOT_SUPPORTED;
}

e_KVNetResult I_KVVault::Req_CREATE(uint64_t, I_KVDataInfo*)
{
    return KVNET_NOT_SUPPORTED;
}

e_KVNetResult I_KVVault::Req_EXIST(uint64_t, const I_KVDataInfo*, I_KVDataInfo**)
{
    return KVNET_NOT_SUPPORTED;
}

// The lists come by value as every vault's override takes them; a Qt list's copy only shares its data.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
e_KVNetResult I_KVVault::Req_EXIST_LIST(uint64_t, QList<const I_KVDataInfo*>, I_KVVaultResult*)
{
    return KVNET_NOT_SUPPORTED;
}

e_KVNetResult I_KVVault::Req_GETCHILDINFO(uint64_t, const I_KVDataInfo*, I_KVChildInfo**, bool, bool)
{
    return KVNET_NOT_SUPPORTED;
}

// Neither figure is written; zeros a caller put there beforehand are not a measured size.
e_KVNetResult I_KVVault::Req_INFO(uint64_t, unsigned long long*, unsigned long long*)
{
    return KVNET_NOT_SUPPORTED;
}

e_KVNetResult I_KVVault::Req_GETSIZE(uint64_t, const QString&, const QString&, unsigned long long*, bool)
{
    return KVNET_NOT_SUPPORTED;
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): as for Req_EXIST_LIST.
e_KVNetResult I_KVVault::Req_LINK_CREATE(uint64_t, QStringList, QStringList, QString&, QString&, const QString&, bool)
{
    return KVNET_NOT_SUPPORTED;
}

e_KVNetResult I_KVVault::Req_LINK_UPDATE(uint64_t, const QString&, const QString&, bool)
{
    return KVNET_NOT_SUPPORTED;
}

e_KVNetResult I_KVVault::Req_EMPTY_TRASH(uint64_t)
{
    return KVNET_NOT_SUPPORTED;
}

e_KVNetResult I_KVVault::Req_RESTORE_TRASH(uint64_t, const QList<const I_KVDataInfo*>&, I_KVVaultResult*)
{
    return KVNET_NOT_SUPPORTED;
}

// The flag stays as it was, so a false set beforehand does not mean that the vault holds
// something.
e_KVNetResult I_KVVault::Req_IS_EMPTY(bool&)
{
    return KVNET_NOT_SUPPORTED;
}
