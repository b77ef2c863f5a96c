// The configuration of Thunderbird's address-book vault, rooted at the source folder it reads (empty: found on its
// own).
#pragma once

#include "data/C_KVVaultMailConfig.h"

class C_KVContactConfigThunderbird : public C_KVVaultMailConfig
{
public:
    explicit C_KVContactConfigThunderbird(const QString& root);
    ~C_KVContactConfigThunderbird() override;
};
