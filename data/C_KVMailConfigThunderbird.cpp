/*
 * Passes the Thunderbird configuration type and the root to the base class.
 */
#include "data/C_KVMailConfigThunderbird.h"

C_KVMailConfigThunderbird::C_KVMailConfigThunderbird(const QString& root)
    : C_KVVaultMailConfig(KVTYPE_MAIL_CONFIG_THUNDERBIRD, root)
{
}

C_KVMailConfigThunderbird::~C_KVMailConfigThunderbird() = default;
