/*
 * Keeps the vault type as data, so one class can stand for several vault types. Serialize() also
 * supplies the disk form, and both readers go through Read().
 */
#include "data/C_KVVaultMailConfig.h"

#include "data/KVConfigText.h"
#include "foundation/C_KVSerialize.h"

#include <QStringList>

C_KVVaultMailConfig::C_KVVaultMailConfig(e_KVType type, const QString& root)
    : m_type(type)
    , m_root(root)
{
}

C_KVVaultMailConfig::~C_KVVaultMailConfig() = default;

QString C_KVVaultMailConfig::Serialize() const
{
    return KVJoinConfigText({ C_KVSerialize::Serialize(m_type, 0), m_root });
}

bool C_KVVaultMailConfig::Read(const QString& text)
{
    // Taken before the parts are checked: after a false return GetType() already answers with the
    // text's type, while the root is still the old one.
    m_type = static_cast<e_KVType>(C_KVSerialize::ExtractType(text));
    const QStringList parts = KVSplitConfigText(text, 2);
    if (parts.size() < 2)
        return false;
    m_root = parts.at(1);
    return true;
}

bool C_KVVaultMailConfig::DeSerialize(QString& text)
{
    return Read(text);
}

QString C_KVVaultMailConfig::ToDisk() const
{
    return Serialize();
}

bool C_KVVaultMailConfig::FromDisk(QString& text)
{
    return Read(text);
}
