/*
 * Turns a folder's child count and total size into a three-field text and back; the type tag is
 * field 0, so the reader finds the count at index 1 and the size at index 2.
 */
#include "data/C_KVChildInfo.h"

#include "foundation/C_KVSerialize.h"
#include "foundation/KVStringUtils.h"

C_KVChildInfo::C_KVChildInfo()
    : C_KVChildInfo(0, 0)
{
}

C_KVChildInfo::C_KVChildInfo(uint32_t count, uint64_t size)
    : m_count(count)
    , m_size(size)
{
}

C_KVChildInfo::~C_KVChildInfo() = default;

QString C_KVChildInfo::Serialize() const
{
    return Join({ C_KVSerialize::Serialize(GetType(), 0), QString::number(m_count), QString::number(m_size) },
        QLatin1Char('|'));
}

bool C_KVChildInfo::DeSerialize(QString& text)
{
    if (C_KVSerialize::ExtractType(text) != GetType())
        return false;
    const QStringList parts = Split(text, QLatin1Char('|'));
    if (parts.size() < 3)
        return false;
    // Both members are set only after the type and field checks, so a refused text leaves the
    // earlier numbers in place; fields past the third are ignored.
    m_count = static_cast<uint32_t>(KVStrToInt(parts.at(1)));
    m_size = static_cast<uint64_t>(KVStrToInt(parts.at(2)));
    return true;
}
