// The configuration of a remote storage vault: the path prefix on the service, the service folder
// the vault starts in, and whether a caching proxy stands in front of it.
#pragma once

#include "data/I_KVVaultInfo.h"

#include <cstdint>

class C_KVVaultRemoteConfig : public I_KVVaultInfo
{
public:
    // A vault starting in a service folder, with an empty root.
    explicit C_KVVaultRemoteConfig(long initId);
    explicit C_KVVaultRemoteConfig(const QString& root);
    ~C_KVVaultRemoteConfig() override;

    e_KVType GetType() const override { return KVTYPE_VAULT_REMOTE_CONFIG; }
    // type, root, the two spare texts, the spare flag, the start folder, the cache flag.
    QString Serialize() const override;
    // A text of type 101 with at least 7 parts; anything else changes nothing.
    bool DeSerialize(QString& text) override;
    QString GetRoot() const override { return m_root; }
    // As Serialize without the spare flag and with the two spare texts swapped.
    QString ToDisk() const override;
    // A text of type 101 with at least 6 parts; the spare flag then reads false.
    bool FromDisk(QString& text) override;

    const QString& GetSpareText1() const { return m_spareText1; }
    const QString& GetSpareText2() const { return m_spareText2; }
    bool GetSpareFlag() const { return m_spareFlag; }
    int32_t GetInitId() const { return m_initId; }
    void SetInitId(int32_t id) { m_initId = id; }
    bool UseCache() const { return m_useCache; }
    void SetUseCache(bool useCache) { m_useCache = useCache; }

private:
    QString m_root;
    QString m_spareText1;
    QString m_spareText2;
    bool m_spareFlag;
    bool m_useCache;
    int32_t m_initId;
};
