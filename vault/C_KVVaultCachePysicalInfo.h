// The configuration that hands a remote vault to the caching proxy in front of it. It never travels
// and never enters the registry: its texts are empty and read nothing.
#pragma once

#include "data/I_KVVaultInfo.h"

class I_KVVault;

class C_KVVaultCachePysicalInfo : public I_KVVaultInfo
{
public:
    // The vault stays its owner's.
    explicit C_KVVaultCachePysicalInfo(I_KVVault* vault);
    ~C_KVVaultCachePysicalInfo() override;

    e_KVType GetType() const override { return KVTYPE_VAULT_CACHE_CONFIG; }
    QString Serialize() const override { return QString(); }
    bool DeSerialize(QString&) override { return false; }
    QString GetRoot() const override { return QString(); }
    QString ToDisk() const override { return QString(); }
    bool FromDisk(QString&) override { return false; }

    I_KVVault* GetVault() const { return m_vault; }

private:
    I_KVVault* m_vault;
};
