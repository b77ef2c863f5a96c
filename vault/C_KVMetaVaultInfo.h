// The vault registry: the configuration behind each vault identifier. Built-in identifiers come from
// a fixed table; every other configuration gets an identifier from 200000 up, kept for good in the
// encrypted file "VaultsInfos.cfg" of the user's data.
#pragma once

#include "core/ValueList.h"
#include "data/I_KVMetaVaultInfo.h"

#include <QMutex>
#include <QString>

class C_KVMetaVaultInfo : public I_KVMetaVaultInfo
{
public:
    // The registry file of this user, its folder created when missing.
    C_KVMetaVaultInfo();
    explicit C_KVMetaVaultInfo(const QString& fileName);
    // Nothing is saved: every change was saved when it was made.
    ~C_KVMetaVaultInfo() override;
    C_KVMetaVaultInfo(const C_KVMetaVaultInfo&) = delete;
    C_KVMetaVaultInfo& operator=(const C_KVMetaVaultInfo&) = delete;

    // Registers a configuration seen for the first time; -1 for none.
    long GetVaultID(const I_KVVaultInfo* config) override;
    e_KVType GetDataType(long vaultID) override;
    I_KVVaultInfo* GetVaultInfo(long vaultID) override;

    // A new configuration of the kind the registry text names, filled from it; false for a kind the
    // registry does not keep.
    static bool FromDisk(QString& text, I_KVVaultInfo** out);
    // The record type of the items of a vault with a configuration of that type; -2 for none.
    static e_KVType DataTypeOfConfig(int configType);
    // The folder of the user's data followed by "VaultsInfos.cfg".
    static QString RegistryFileName();

    static constexpr long kFirstID = 200000;

private:
    static I_KVVaultInfo* BuiltIn(long vaultID);
    void Open();

    ValueList m_list;
    // Hands out one identifier at a time across every registry object.
    static QMutex m_vaultMutex;
};
