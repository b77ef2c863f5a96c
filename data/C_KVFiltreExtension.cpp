#include "data/C_KVFiltreExtension.h"

#include "data/KVDataListText.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVStringUtils.h"

C_KVFiltreExtension::C_KVFiltreExtension()
    : m_diskMask(0x4000)
    , m_all(false)
{
}

C_KVFiltreExtension::~C_KVFiltreExtension() = default;

QString C_KVFiltreExtension::Serialize() const
{
    QStringList fields { C_KVSerialize::Serialize(GetType(), 0), IntToStr(m_diskMask), BoolToStr(m_all) };
    KVAppendCountedList(fields, m_include);
    KVAppendCountedList(fields, m_exclude);
    return Join(fields, QLatin1Char('|'));
}

bool C_KVFiltreExtension::DeSerialize(QString& text)
{
    if (C_KVSerialize::ExtractType(text) != GetType())
        return false;
    const QStringList fields = Split(text, QLatin1Char('|'));
    if (fields.size() < 5)
        return false;
    m_diskMask = static_cast<uint64_t>(KVStrToInt(fields.at(1)));
    m_all = StrToBool(fields.at(2));
    int next = 3;
    m_include.append(KVReadCountedList(fields, next));
    // The exclude count must follow a complete include list.
    if (next >= fields.size())
        return false;
    m_exclude.append(KVReadCountedList(fields, next));
    return true;
}
