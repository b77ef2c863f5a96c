/*
 * Packs several small classes into one 64-bit number, so that comparing two numbers compares the
 * records criterion by criterion. Evaluate first looks for the interrupted upload, which gets a
 * fixed value above any other result, then asks the backup selection about the record and combines
 * the answers with the kind, size and age classes. In each class a higher number means earlier.
 */
#include "engine/actions/C_KVBackupPriority.h"

#include "data/I_KVDataInfo.h"
#include "data/KVDataTypes.h"
#include "engine/C_KVBackupCore.h"
#include "engine/C_KVCurrentUploadManager.h"
#include "selection/C_KVBackupSelection.h"

#include <algorithm>
#include <memory>

namespace {

constexpr uint64_t kSmallSize = 0x100000;
constexpr uint64_t kMediumSize = 0xa00000;
// Ages are in seconds, as secsTo counts them: 604800 is 7 days and 2419200 is 28 days.
constexpr uint64_t kRecentAge = 604800;
constexpr uint64_t kMediumAge = 2419200;

} // namespace

C_KVBackupPriority::C_KVBackupPriority()
    : C_KVBackupPriority(kSmallSize, kMediumSize, kRecentAge, kMediumAge)
{
}

C_KVBackupPriority::C_KVBackupPriority(uint64_t sizeA, uint64_t sizeB, uint64_t ageA, uint64_t ageB)
    : m_smallSize(std::min(sizeA, sizeB))
    , m_mediumSize(std::max(sizeA, sizeB))
    , m_recentAge(std::min(ageA, ageB))
    , m_mediumAge(std::max(ageA, ageB))
{
}

I_KVPriority* C_KVBackupPriority::Clone() const
{
    return new C_KVBackupPriority(m_smallSize, m_mediumSize, m_recentAge, m_mediumAge);
}

uint64_t C_KVBackupPriority::Evaluate(const I_KVDataInfo* record) const
{
    return Evaluate(record, QDateTime::currentDateTime());
}

uint64_t C_KVBackupPriority::Evaluate(const I_KVDataInfo* record, const QDateTime& now) const
{
    if (IsInterruptedUpload(record))
        return kInterruptedUpload;
    // This test can come second because IsInterruptedUpload accepts a null record and answers
    // false.
    if (!record)
        return 0;
    const C_KVBackupSelection* selection = GetBackupSelection();
    const uint32_t backupNow = selection && selection->IsDataBackupNow(record) ? 1 : 0;
    const int extension = selection ? selection->GetFileExtensionType(record) : 4;
    // Each class has bits of its own, so a lower criterion never outweighs a higher one. A file of
    // kind 0, size class 2, age class 2 and type class 5 gives 0x00020205; asked for now, it gives
    // 0x20020205. The interrupted upload uses bit 30, above them all.
    const uint32_t high = backupNow << 29 | uint32_t(KindClass(record->GetVaultID())) << 24
        | uint32_t(SizeClass(record->GetSize())) << 16 | uint32_t(AgeClass(record->GetDateLastModif(), now)) << 8
        | uint32_t(FileTypeClass(extension));
    return uint64_t(high) << 32;
}

bool C_KVBackupPriority::IsInterruptedUpload(const I_KVDataInfo* record) const
{
    const C_KVBackupCore* core = GetBackupCore();
    const C_KVCurrentUploadManager* manager = core ? core->GetCurrentUploadManager() : nullptr;
    const QString text = manager ? manager->GetCurrentUpload() : QString();
    if (text.isEmpty())
        return false;
    const std::unique_ptr<I_KVDataInfo> interrupted(KVRebuildDataInfo(text));
    // The hash data of a file is its modification date: alone it would put every file changed in the
    // same second first. The interrupted upload is this item in this state.
    return record && interrupted && !interrupted->GetHashData().isEmpty() && record->IsSameData(interrupted.get())
        && record->IsSameID(interrupted.get());
}

// Vaults not listed get 0, so a new kind of vault ranks with the lowest until its number is added
// here.
int C_KVBackupPriority::KindClass(long vault)
{
    switch (vault) {
    case 100005:
    case 100007:
    case 100008:
    case 100009:
    case 100013:
    case 110000:
    case 110100:
    case 110200:
    case 110300:
    case 110400:
    case 110500:
        return 3;
    case 101500:
        return 2;
    case 101000:
    case 101100:
    case 101200:
    case 101300:
    case 101400:
    case 101600:
    case 101999:
        return 1;
    default:
        return 0;
    }
}

int C_KVBackupPriority::SizeClass(uint64_t size) const
{
    // The bounds are exclusive: with the defaults, 1048575 gives 2, 1048576 gives 1 and 10485760
    // gives 0.
    if (size < m_smallSize)
        return 2;
    return size < m_mediumSize ? 1 : 0;
}

int C_KVBackupPriority::AgeClass(const QString& modified, const QDateTime& now) const
{
    const QDateTime date = QDateTime::fromString(modified, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // A date that does not parse counts as long past.
    if (!date.isValid())
        return 0;
    const qint64 age = date.secsTo(now);
    // A date in the future ranks with the oldest ones.
    if (age < 0)
        return 0;
    if (uint64_t(age) < m_recentAge)
        return 2;
    return uint64_t(age) < m_mediumAge ? 1 : 0;
}

// The type numbers are not in order of rank: 0 comes first, then 3, 1, 2 together with 4, and 5.
// Evaluate passes 4 when there is no selection, which gives the middle class 2.
int C_KVBackupPriority::FileTypeClass(int extensionType)
{
    switch (extensionType) {
    case 0:
        return 5;
    case 3:
        return 4;
    case 1:
        return 3;
    case 2:
    case 4:
        return 2;
    case 5:
        return 1;
    default:
        return 0;
    }
}
