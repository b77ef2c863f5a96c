/*
 * Turns the root folder into a text and back. The command and disk forms are the same: Serialize()
 * and ToDisk() share Text(), DeSerialize() and FromDisk() share Read().
 */
#include "data/C_KVVaultLocalConfig.h"

#include "data/C_KVItemMetaData.h"
#include "data/KVConfigText.h"
#include "foundation/C_KVSerialize.h"

C_KVVaultLocalConfig::C_KVVaultLocalConfig(const QString& root)
    : m_root(root)
{
}

C_KVVaultLocalConfig::~C_KVVaultLocalConfig() = default;

QString C_KVVaultLocalConfig::Text(const char* operation) const
{
    // GetType() is virtual, so a derived configuration that inherits Text() ends here; operation
    // only names the caller in the report.
    if (GetType() != KVTYPE_VAULT_LOCAL_CONFIG) {
        C_KVItemMetaData::ReportError(
            QStringLiteral("C_KVVaultLocalConfig::") + QLatin1String(operation) + QStringLiteral("() -> Invalid type"));
        return QString();
    }
    return KVJoinConfigText({ C_KVSerialize::Serialize(GetType(), 0), m_root });
}

bool C_KVVaultLocalConfig::Read(const QString& text)
{
    if (GetType() != KVTYPE_VAULT_LOCAL_CONFIG || C_KVSerialize::ExtractType(text) != GetType())
        return false;
    const QStringList parts = KVSplitConfigText(text, 2);
    if (parts.size() < 2)
        return false;
    // Assigned after every check, so a refused text leaves the old root.
    m_root = parts.at(1);
    return true;
}

QString C_KVVaultLocalConfig::Serialize() const
{
    return Text("Serialize");
}

bool C_KVVaultLocalConfig::DeSerialize(QString& text)
{
    return Read(text);
}

QString C_KVVaultLocalConfig::GetRoot() const
{
    // Only the getter maps "/"; Text() writes the root as it was given.
    return m_root == QLatin1String("/") ? QString() : m_root;
}

QString C_KVVaultLocalConfig::ToDisk() const
{
    return Text("ToDisk");
}

bool C_KVVaultLocalConfig::FromDisk(QString& text)
{
    return Read(text);
}
