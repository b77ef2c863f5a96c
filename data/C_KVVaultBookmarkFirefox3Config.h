// The configuration of the Firefox 3 bookmark vault over its SQLite database: a local-disk configuration without a
// root, whose texts are refused because its type is not the local disk's.
#pragma once

#include "data/C_KVVaultLocalConfig.h"

class C_KVVaultBookmarkFirefox3Config : public C_KVVaultLocalConfig
{
public:
    C_KVVaultBookmarkFirefox3Config();
    ~C_KVVaultBookmarkFirefox3Config() override;

    e_KVType GetType() const override { return KVTYPE_BOOKMARK_FIREFOX3_CONFIG; }
};
