// The configuration of Thunderbird's mail vault, rooted at the source folder it reads (empty: found on its own).
#pragma once

#include "data/C_KVVaultMailConfig.h"

class C_KVMailConfigThunderbird : public C_KVVaultMailConfig
{
public:
    explicit C_KVMailConfigThunderbird(const QString& root);
    ~C_KVMailConfigThunderbird() override;
};
