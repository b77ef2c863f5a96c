/*
 * Constructs the local-disk base with a default root, nothing more.
 */
#include "data/C_KVVaultBookmarkSafariConfig.h"

C_KVVaultBookmarkSafariConfig::C_KVVaultBookmarkSafariConfig()
    : C_KVVaultLocalConfig(QString())
{
}

C_KVVaultBookmarkSafariConfig::~C_KVVaultBookmarkSafariConfig() = default;
