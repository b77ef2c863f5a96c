// The configuration of the local-disk vault: the disk folder it serves (empty or "/" for the whole
// file system).
#pragma once

#include "data/I_KVVaultInfo.h"

class C_KVVaultLocalConfig : public I_KVVaultInfo
{
public:
    explicit C_KVVaultLocalConfig(const QString& root);
    ~C_KVVaultLocalConfig() override;

    e_KVType GetType() const override { return KVTYPE_VAULT_LOCAL_CONFIG; }
    // "type=100|" and the root; a null text (reported) for a derived configuration of another type.
    QString Serialize() const override;
    // Only a text of type 100 with the root in its second part, into a configuration of type 100.
    bool DeSerialize(QString& text) override;
    // Empty for the root "/".
    QString GetRoot() const override;
    QString ToDisk() const override;
    bool FromDisk(QString& text) override;

private:
    QString Text(const char* operation) const;
    bool Read(const QString& text);

    QString m_root;
};
