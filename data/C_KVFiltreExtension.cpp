/*
 * Decides by extension which files are taken and steers the scan through folders and drives.
 * ApplyFilter settles containers first and then holds a file's extension against the exclude list
 * before the include list or the all flag. DeSerialize walks the fields in the order Serialize
 * writes them, and Clone gives a separate filter that reaches the same verdicts.
 */
#include "data/C_KVFiltreExtension.h"

#include "data/C_KVDataUtils.h"
#include "data/I_KVDataInfo.h"
#include "data/KVDataListText.h"
#include "data/KVFilterTerms.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVReport.h"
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
    // Type, mask, flag and two counts make 5 fields, which is what a text with two empty lists
    // has.
    if (fields.size() < 5)
        return false;
    m_diskMask = static_cast<uint64_t>(KVStrToInt(fields.at(1)));
    m_all = StrToBool(fields.at(2));
    // Moved past the include count and its items by the first read: with 2 includes it goes from 3
    // to 6, where the exclude count stands.
    int next = 3;
    m_include.append(KVReadCountedList(fields, next));
    // The exclude count must follow a complete include list.
    if (next >= fields.size())
        return false;
    m_exclude.append(KVReadCountedList(fields, next));
    return true;
}

int C_KVFiltreExtension::ApplyFilter(const I_KVDataInfo* record) const
{
    if (!record || !record->GetCapability(KVDATACAP_PATH))
        return KVFILTER_NO_OPINION;
    if (C_KVDataUtils::IsFolder(record)) {
        // An ordinary folder is entered without asking the mask, which applies to drives alone.
        if (!KVIsDrive(record))
            return KVFILTER_DESCEND;
        if (!KVDriveMatches(record, m_diskMask))
            return KVFILTER_EXCLUDED;
        if (KVReportLevel() >= KVREPORT_FULL)
            KVReport(QStringLiteral("C_KVFiltreExtension::ApplyFilter() scan it !"), KVREPORT_FULL, 0);
        return KVFILTER_DESCEND;
    }
    const QString ext = KVRecordExtension(record);
    // Exclusion wins over both ways of being taken: with the all flag set and "tmp" excluded, a
    // "TMP" file is refused while a "txt" file is selected.
    if (m_exclude.contains(ext, Qt::CaseInsensitive))
        return KVFILTER_EXCLUDED;
    if (m_all || m_include.contains(ext, Qt::CaseInsensitive))
        return KVFILTER_SELECTED;
    return KVFILTER_NO_OPINION;
}

I_KVDataFilter* C_KVFiltreExtension::Clone() const
{
    auto* copy = new C_KVFiltreExtension;
    copy->m_diskMask = m_diskMask;
    copy->m_all = m_all;
    if (!m_all)
        copy->m_include = m_include;
    copy->m_exclude = m_exclude;
    return copy;
}
