/*
 * Leaves everything to the local-disk base, which it constructs with a default root.
 */
#include "data/C_KVVaultBookmarkFirefoxConfig.h"

C_KVVaultBookmarkFirefoxConfig::C_KVVaultBookmarkFirefoxConfig()
    : C_KVVaultLocalConfig(QString())
{
}

C_KVVaultBookmarkFirefoxConfig::~C_KVVaultBookmarkFirefoxConfig() = default;
