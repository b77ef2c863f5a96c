// The configuration of the Mac Address Book vault, rooted at the source folder it reads (empty: found on its own).
#pragma once

#include "data/C_KVVaultMailConfig.h"

class C_KVContactConfigMac : public C_KVVaultMailConfig
{
public:
    explicit C_KVContactConfigMac(const QString& root);
    ~C_KVContactConfigMac() override;
};
