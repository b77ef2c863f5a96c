// The configuration of Chrome's whole-file bookmark vault: a local-disk configuration without a root, whose texts are
// refused because its type is not the local disk's.
#pragma once

#include "data/C_KVVaultLocalConfig.h"

class C_KVVaultBookmarkChromeConfig : public C_KVVaultLocalConfig
{
public:
    C_KVVaultBookmarkChromeConfig();
    ~C_KVVaultBookmarkChromeConfig() override;

    e_KVType GetType() const override { return KVTYPE_BOOKMARK_CHROME_CONFIG; }
};
