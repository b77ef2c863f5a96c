// A vault registry for the tests of the record factory: a few built-in identifiers with the
// configurations the vault layer gives them, installed while it lives.
#pragma once

#include "data/C_KVContactConfigMac.h"
#include "data/C_KVMailConfigThunderbird.h"
#include "data/C_KVVaultLocalConfig.h"
#include "data/C_KVVaultRemoteConfig.h"
#include "data/I_KVMetaVaultInfo.h"

#include <QHash>
#include <QString>

#include <memory>

// Takes the place of the current vault registry while an instance lives: the constructor keeps the
// one it finds and installs itself, and the destructor puts that one back, so nested instances
// must end in reverse order. Local and remote roots come from two tables the test fills, two more
// identifiers are fixed, and the data type of a vault is derived from the configuration built for
// it.
class C_KVFakeVaultRegistry : public I_KVMetaVaultInfo
{
public:
    C_KVFakeVaultRegistry()
        : m_previous(KVGetMetaVaultInfo())
    {
        KVSetMetaVaultInfo(this);
    }
    ~C_KVFakeVaultRegistry() override { KVSetMetaVaultInfo(m_previous); }
    C_KVFakeVaultRegistry(const C_KVFakeVaultRegistry&) = delete;
    C_KVFakeVaultRegistry& operator=(const C_KVFakeVaultRegistry&) = delete;

    // A local vault rooted at a folder.
    void AddLocal(long id, const QString& root) { m_local.insert(id, root); }
    // A remote vault rooted at a service path.
    void AddRemote(long id, const QString& root) { m_remote.insert(id, root); }

    long GetVaultID(const I_KVVaultInfo*) override { return -1; }

    // Builds a configuration just to read its type and frees it on return. An unknown identifier
    // gives -2, a configuration of another type 254.
    e_KVType GetDataType(long vaultID) override
    {
        const std::unique_ptr<I_KVVaultInfo> config(GetVaultInfo(vaultID));
        if (!config)
            return static_cast<e_KVType>(-2);
        switch (config->GetType()) {
        case KVTYPE_VAULT_LOCAL_CONFIG:
            return KVTYPE_FILE;
        case KVTYPE_VAULT_REMOTE_CONFIG:
            return KVTYPE_REMOTE_FILE;
        case KVTYPE_MAIL_CONFIG_THUNDERBIRD:
            return KVTYPE_MAIL;
        case KVTYPE_CONTACT_CONFIG_MAC:
            return KVTYPE_CONTACT;
        default:
            return static_cast<e_KVType>(254);
        }
    }

    // The caller owns the new object. The local table is searched first, so an identifier in both
    // is local.
    I_KVVaultInfo* GetVaultInfo(long vaultID) override
    {
        if (m_local.contains(vaultID))
            return new C_KVVaultLocalConfig(m_local.value(vaultID));
        if (m_remote.contains(vaultID))
            return new C_KVVaultRemoteConfig(m_remote.value(vaultID));
        if (vaultID == 101200)
            return new C_KVMailConfigThunderbird(QString());
        if (vaultID == 110500)
            return new C_KVContactConfigMac(QString());
        return nullptr;
    }

private:
    QHash<long, QString> m_local;
    QHash<long, QString> m_remote;
    I_KVMetaVaultInfo* m_previous;
};
