/*
 * Only constructs the local-disk base with a default root; no state is added.
 */
#include "data/C_KVVaultBookmarkFirefox3Config.h"

C_KVVaultBookmarkFirefox3Config::C_KVVaultBookmarkFirefox3Config()
    : C_KVVaultLocalConfig(QString())
{
}

C_KVVaultBookmarkFirefox3Config::~C_KVVaultBookmarkFirefox3Config() = default;
