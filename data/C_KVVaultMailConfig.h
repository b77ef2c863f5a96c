// The configuration shared by the mail and contact vaults: their type number and the root of their
// source (empty for the sources found on their own).
#pragma once

#include "data/I_KVVaultInfo.h"

class C_KVVaultMailConfig : public I_KVVaultInfo
{
public:
    C_KVVaultMailConfig(e_KVType type, const QString& root);
    ~C_KVVaultMailConfig() override;

    e_KVType GetType() const override { return m_type; }
    // "type=" + the type + "|" + the root.
    QString Serialize() const override;
    // Takes the text's type in every case, and its root when it has one (true).
    bool DeSerialize(QString& text) override;
    QString GetRoot() const override { return m_root; }
    QString ToDisk() const override;
    bool FromDisk(QString& text) override;

private:
    bool Read(const QString& text);

    e_KVType m_type;
    QString m_root;
};
