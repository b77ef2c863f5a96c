#include "data/KVFilterTerms.h"

#include "data/C_KVDataUtils.h"
#include "data/C_KVDataWithName.h"
#include "foundation/KVPaths.h"

bool KVIsDrive(const I_KVDataInfo* record)
{
    return C_KVDataUtils::IsFolder(record) && record->GetAttribute(KVATTRIBUTE_DRIVE);
}

bool KVDriveMatches(const I_KVDataInfo* record, uint64_t mask)
{
    return KVIsDrive(record) && (record->GetAllAttributes() & mask) != 0;
}

QString KVRecordExtension(const I_KVDataInfo* record)
{
    if (!record)
        return QString();
    // Every file-like kind has a name; the ID of the others is their path and name where they have one.
    const auto* named = dynamic_cast<const C_KVDataWithName*>(record);
    return extension(named ? named->GetAbsoluteName() : record->GetID());
}
