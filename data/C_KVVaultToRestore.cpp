#include "data/C_KVVaultToRestore.h"

#include "foundation/C_KVSerialize.h"
#include "foundation/KVStringUtils.h"

#include <QStringList>

C_KVVaultToRestore::C_KVVaultToRestore() = default;

C_KVVaultToRestore::~C_KVVaultToRestore() = default;

void C_KVVaultToRestore::AddVaultToRestore(long remote, long local)
{
    if (remote < 0 || local < 0 || m_pairs.contains(static_cast<int32_t>(remote)))
        return;
    m_pairs.insert(static_cast<int32_t>(remote), static_cast<int32_t>(local));
}

long C_KVVaultToRestore::GetVaultToRestoreID(long remote) const
{
    if (remote < 0)
        return -1;
    return m_pairs.value(static_cast<int32_t>(remote), -1);
}

long C_KVVaultToRestore::GetVaultRemoteFromLocal(long local) const
{
    for (auto it = m_pairs.constBegin(); it != m_pairs.constEnd(); ++it) {
        if (it.value() == local)
            return it.key();
    }
    return -1;
}

QString C_KVVaultToRestore::Serialize() const
{
    QStringList fields { C_KVSerialize::Serialize(GetType(), 0), QString::number(m_pairs.size()) };
    for (auto it = m_pairs.constBegin(); it != m_pairs.constEnd(); ++it) {
        fields.append(QString::number(it.key()));
        fields.append(QString::number(it.value()));
    }
    return Join(fields, QLatin1Char('|'));
}

bool C_KVVaultToRestore::DeSerialize(QString& text)
{
    if (C_KVSerialize::ExtractType(text) != GetType())
        return false;
    const QStringList fields = Split(text, QLatin1Char('|'));
    if (fields.size() < 2)
        return false;
    const long long count = KVStrToInt(fields.at(1));
    if (count <= 0)
        return true;
    if (count > (fields.size() - 2) / 2)
        return false;
    for (int i = 0; i < count; ++i) {
        AddVaultToRestore(static_cast<int32_t>(KVStrToInt(fields.at(2 + 2 * i))),
            static_cast<int32_t>(KVStrToInt(fields.at(3 + 2 * i))));
    }
    return true;
}
