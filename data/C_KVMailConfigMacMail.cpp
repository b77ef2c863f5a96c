/*
 * Passes the Apple Mail configuration type and the root to the base class.
 */
#include "data/C_KVMailConfigMacMail.h"

C_KVMailConfigMacMail::C_KVMailConfigMacMail(const QString& root)
    : C_KVVaultMailConfig(KVTYPE_MAIL_CONFIG_MACMAIL, root)
{
}

C_KVMailConfigMacMail::~C_KVMailConfigMacMail() = default;
