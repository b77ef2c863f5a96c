/*
 * Judges records against an extension whitelist, a drive mask and a list of exempt vaults.
 * ApplyFilter tests in a fixed order with the exemption first; past that test it answers only with
 * an exclusion or no opinion, so a listed extension is let through without being selected. The
 * text form is one "|"-joined line with the mask and two counted lists, which DeSerialize reads in
 * the order Serialize writes them.
 */
#include "data/C_KVFiltreExcludeExtension.h"

#include "data/C_KVDataUtils.h"
#include "data/I_KVDataInfo.h"
#include "data/KVDataListText.h"
#include "data/KVFilterTerms.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVStringUtils.h"

C_KVFiltreExcludeExtension::C_KVFiltreExcludeExtension()
    : m_diskMask(0)
{
}

C_KVFiltreExcludeExtension::~C_KVFiltreExcludeExtension() = default;

void C_KVFiltreExcludeExtension::DoNotApplyOnThisVault(long vaultID)
{
    // Narrowed first, so that the duplicate test compares the value that would be stored.
    const auto id = static_cast<int32_t>(vaultID);
    if (!m_exemptVaults.contains(id))
        m_exemptVaults.append(id);
}

QString C_KVFiltreExcludeExtension::Serialize() const
{
    QStringList fields { C_KVSerialize::Serialize(GetType(), 0), IntToStr(m_diskMask) };
    KVAppendCountedList(fields, m_extensions);
    QStringList vaults;
    // A negative ID is sign-extended to 64 bits before IntToStr gets it: -1 goes in as
    // 18446744073709551615.
    for (int32_t id : m_exemptVaults)
        vaults.append(IntToStr(static_cast<uint64_t>(static_cast<int64_t>(id))));
    KVAppendCountedList(fields, vaults);
    return Join(fields, QLatin1Char('|'));
}

bool C_KVFiltreExcludeExtension::DeSerialize(QString& text)
{
    if (C_KVSerialize::ExtractType(text) != GetType())
        return false;
    const QStringList fields = Split(text, QLatin1Char('|'));
    if (fields.size() < 3)
        return false;
    m_diskMask = static_cast<uint64_t>(KVStrToInt(fields.at(1)));
    // Starts on the whitelist count and is carried over to the second call, which has to begin
    // where the first list ended.
    int next = 2;
    m_extensions.append(KVReadCountedList(fields, next));
    for (const QString& id : KVReadCountedList(fields, next))
        DoNotApplyOnThisVault(static_cast<long>(KVStrToInt(id)));
    return true;
}

int C_KVFiltreExcludeExtension::ApplyFilter(const I_KVDataInfo* record) const
{
    if (!record)
        return KVFILTER_NO_OPINION;
    // Tested ahead of the path capability, so on an exempt vault even a record without a path is
    // selected.
    if (m_exemptVaults.contains(record->GetVaultID()))
        return KVFILTER_SELECTED;
    if (!record->GetCapability(KVDATACAP_PATH))
        return KVFILTER_NO_OPINION;
    // The mask alone settles a drive; it does not reach the extension test.
    if (KVIsDrive(record))
        return KVDriveMatches(record, m_diskMask) ? KVFILTER_NO_OPINION : KVFILTER_EXCLUDED;
    if (C_KVDataUtils::IsFolder(record))
        return KVFILTER_NO_OPINION;
    return m_extensions.contains(KVRecordExtension(record), Qt::CaseInsensitive) ? KVFILTER_NO_OPINION
                                                                                 : KVFILTER_EXCLUDED;
}

I_KVDataFilter* C_KVFiltreExcludeExtension::Clone() const
{
    auto* copy = new C_KVFiltreExcludeExtension;
    copy->m_extensions = m_extensions;
    copy->m_diskMask = m_diskMask;
    copy->m_exemptVaults = m_exemptVaults;
    return copy;
}
