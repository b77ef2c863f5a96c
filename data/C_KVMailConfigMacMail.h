// The configuration of Apple Mail's mail vault, rooted at the source folder it reads (empty: found on its own).
#pragma once

#include "data/C_KVVaultMailConfig.h"

class C_KVMailConfigMacMail : public C_KVVaultMailConfig
{
public:
    explicit C_KVMailConfigMacMail(const QString& root);
    ~C_KVMailConfigMacMail() override;
};
