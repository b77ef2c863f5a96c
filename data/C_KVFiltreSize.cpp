/*
 * Keeps records within a size range and drives within a mask. ApplyFilter answers for drives
 * first, then for folders, and compares sizes last; a size within the range gives no opinion, so
 * this filter never selects a record by itself. The mask and both bounds are stored behind the
 * type in one "|"-joined text.
 */
#include "data/C_KVFiltreSize.h"

#include "data/C_KVDataUtils.h"
#include "data/I_KVDataInfo.h"
#include "data/KVFilterTerms.h"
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
    // The type and three numbers are required; further fields are ignored.
    if (fields.size() < 4)
        return false;
    m_diskMask = static_cast<uint64_t>(KVStrToInt(fields.at(1)));
    m_minimum = static_cast<uint64_t>(KVStrToInt(fields.at(2)));
    m_maximum = static_cast<uint64_t>(KVStrToInt(fields.at(3)));
    return true;
}

int C_KVFiltreSize::ApplyFilter(const I_KVDataInfo* record) const
{
    if (!record)
        return KVFILTER_NO_OPINION;
    // Asked before the folder test, so that a drive gets its descend or exclude verdict even if it
    // also counts as a folder.
    if (KVIsDrive(record))
        return KVDriveMatches(record, m_diskMask) ? KVFILTER_DESCEND : KVFILTER_EXCLUDED;
    if (C_KVDataUtils::IsFolder(record))
        return KVFILTER_NO_OPINION;
    const uint64_t size = record->GetSize();
    // Each bound is switched off by 0 separately: with minimum 100 and maximum 0, a size of 99 is
    // excluded while 100 and everything larger passes.
    if ((m_minimum != 0 && size < m_minimum) || (m_maximum != 0 && size > m_maximum))
        return KVFILTER_EXCLUDED;
    return KVFILTER_NO_OPINION;
}

I_KVDataFilter* C_KVFiltreSize::Clone() const
{
    auto* copy = new C_KVFiltreSize;
    copy->SetSize(m_minimum, m_maximum);
    copy->m_diskMask = m_diskMask;
    return copy;
}
