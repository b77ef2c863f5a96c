/*
 * Hands the local-disk base a default root and adds no state.
 */
#include "data/C_KVVaultBookmarkChromeConfig.h"

C_KVVaultBookmarkChromeConfig::C_KVVaultBookmarkChromeConfig()
    : C_KVVaultLocalConfig(QString())
{
}

C_KVVaultBookmarkChromeConfig::~C_KVVaultBookmarkChromeConfig() = default;
