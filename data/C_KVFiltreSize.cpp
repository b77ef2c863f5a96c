#include "data/C_KVFiltreSize.h"

#include "foundation/C_KVSerialize.h"
#include "foundation/KVStringUtils.h"

C_KVFiltreSize::C_KVFiltreSize()
    : m_minimum(0)
    , m_maximum(0)
    , m_diskMask(0x4000)
{
}

C_KVFiltreSize::~C_KVFiltreSize() = default;

void C_KVFiltreSize::SetSize(uint64_t minimum, uint64_t maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
}

QString C_KVFiltreSize::Serialize() const
{
    return Join(
        { C_KVSerialize::Serialize(GetType(), 0), IntToStr(m_diskMask), IntToStr(m_minimum), IntToStr(m_maximum) },
        QLatin1Char('|'));
}

bool C_KVFiltreSize::DeSerialize(QString& text)
{
    if (C_KVSerialize::ExtractType(text) != GetType())
        return false;
    const QStringList fields = Split(text, QLatin1Char('|'));
    if (fields.size() < 4)
        return false;
    m_diskMask = static_cast<uint64_t>(KVStrToInt(fields.at(1)));
    m_minimum = static_cast<uint64_t>(KVStrToInt(fields.at(2)));
    m_maximum = static_cast<uint64_t>(KVStrToInt(fields.at(3)));
    return true;
}
