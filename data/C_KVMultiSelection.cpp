#include "data/C_KVMultiSelection.h"

#include "foundation/C_KVSerialize.h"
#include "foundation/KVStringUtils.h"

#include <QStringList>

C_KVMultiSelection::C_KVMultiSelection() = default;

C_KVMultiSelection::~C_KVMultiSelection() = default;

QString C_KVMultiSelection::Serialize() const
{
    QStringList fields { C_KVSerialize::Serialize(GetType(), 0), m_basePath, QString::number(m_members.size()) };
    for (const s_Member& member : m_members) {
        fields.append(member.suffix);
        fields.append(member.id);
    }
    return Join(fields, QLatin1Char('|'));
}

bool C_KVMultiSelection::DeSerialize(QString& text)
{
    if (C_KVSerialize::ExtractType(text) != GetType())
        return false;
    const QStringList fields = Split(text, QLatin1Char('|'));
    if (fields.size() < 3)
        return false;
    m_basePath = fields.at(1);
    const long long count = KVStrToInt(fields.at(2));
    if (count <= 0)
        return true;
    if (count > (fields.size() - 3) / 2)
        return false;
    for (int i = 0; i < count; ++i)
        m_members.append({ fields.at(3 + 2 * i), fields.at(4 + 2 * i) });
    return true;
}

bool C_KVMultiSelection::IsSelected(const I_KVDataInfo* record) const
{
    Q_UNUSED(record);
    return false;
}
