// The configuration of Safari's whole-file bookmark vault: a local-disk configuration without a root, whose texts are
// refused because its type is not the local disk's.
#pragma once

#include "data/C_KVVaultLocalConfig.h"

class C_KVVaultBookmarkSafariConfig : public C_KVVaultLocalConfig
{
public:
    C_KVVaultBookmarkSafariConfig();
    ~C_KVVaultBookmarkSafariConfig() override;

    e_KVType GetType() const override { return KVTYPE_BOOKMARK_SAFARI_CONFIG; }
};
