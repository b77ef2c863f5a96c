/*
 * Fills a backup-set record from a service reply or from its own serialized text, and works out
 * how much space is left. Import and DeSerialize read the same eleven values under different keys,
 * and both finish with ApplyUnlimitedRule. Free space and quota use -1 for unknown, so code here
 * tests for kUnknown before it calculates with either. LeftByQuota does the subtraction for
 * GetSizeFree and for the copy made from a pointer.
 */
#include "data/C_KVDataBackupInfo.h"

#include "foundation/C_KVFLU.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVStringUtils.h"

#include <limits>

namespace {
const QString kName = QStringLiteral("name");
const QString kWorkstationID = QStringLiteral("wsid");
const QString kWorkstationName = QStringLiteral("wsname");
const QString kSession = QStringLiteral("session");
const QString kNetwork = QStringLiteral("network");
const QString kNbFiles = QStringLiteral("nb");
const QString kUsed = QStringLiteral("size");
const QString kFree = QStringLiteral("sizefree");
const QString kQuota = QStringLiteral("sizemax");
const QString kDate = QStringLiteral("date");
// The key reads "limited", yet the value under it is m_unlimited: true means no limit. Serialize
// and DeSerialize share this constant, and texts already written depend on its spelling.
const QString kUnlimited = QStringLiteral("limited");

// The cast keeps the bit pattern, so a negative figure reaches IntToStr as a large unsigned
// number: -1 as 18446744073709551615.
QString SignedToStr(int64_t value)
{
    return IntToStr(static_cast<uint64_t>(value));
}
} // namespace

C_KVDataBackupInfo::C_KVDataBackupInfo()
    : m_nbFiles(0)
    , m_used(0)
    , m_free(kUnknown)
    , m_quota(0)
    , m_unlimited(false)
{
}

C_KVDataBackupInfo::C_KVDataBackupInfo(const C_KVDataBackupInfo* other)
    : C_KVDataBackupInfo()
{
    if (!other)
        return;
    *this = *other;
    // With a quota of 100 and 30 used, the copy gets 70 as its free space; the source object stays
    // unknown. Without a quota there is nothing to subtract from, and the copy stays unknown too.
    if (m_free == kUnknown && m_quota != kUnknown) {
        // Never -1 from the sum, which would read as unknown again.
        const uint64_t left = LeftByQuota();
        // The difference can exceed the signed range when the used figure is negative: the largest
        // quota minus -1 gives 2^63, which is stored as the largest signed value instead.
        m_free = left > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                                   : static_cast<int64_t>(left);
    }
}

C_KVDataBackupInfo::~C_KVDataBackupInfo() = default;

// Callers must have ruled out an unknown quota first, because -1 would be treated here as a real
// quota. With a quota of 100 and 120 used the result is 0.
uint64_t C_KVDataBackupInfo::LeftByQuota() const
{
    // An account over its quota has nothing left, not an unsigned wrap-around of the difference.
    if (m_quota <= m_used)
        return 0;
    return static_cast<uint64_t>(m_quota) - static_cast<uint64_t>(m_used);
}

uint64_t C_KVDataBackupInfo::GetSizeFree() const
{
    // A reported figure wins over the quota, even when the two disagree. Negative values other
    // than -1 count as 0 rather than turning into a huge unsigned number.
    if (m_free != kUnknown)
        return m_free < 0 ? 0 : static_cast<uint64_t>(m_free);
    if (m_quota == kUnknown)
        return std::numeric_limits<uint64_t>::max();
    return LeftByQuota();
}

// This only ever sets the flag: a set already marked unlimited stays so even when it has a quota.
// It must run after free space, quota and the flag have been read, or the flag's own value would
// overwrite the result.
void C_KVDataBackupInfo::ApplyUnlimitedRule()
{
    if (m_quota == kUnknown && m_free == kUnknown)
        m_unlimited = true;
}

bool C_KVDataBackupInfo::Import(const C_KVFLU* reply, int)
{
    if (!reply)
        return false;
    m_name = reply->GetParam(QStringLiteral("backup_name"));
    m_workstationID = reply->GetParam(QStringLiteral("workstation_id"));
    m_workstationName = reply->GetParam(QStringLiteral("workstation_name"));
    m_session = reply->GetParam(QStringLiteral("session_name"));
    m_network = reply->GetParam(QStringLiteral("network_name"));
    m_nbFiles = static_cast<int32_t>(KVStrToInt(reply->GetParam(QStringLiteral("nb_files"))));
    m_used = KVStrToInt(reply->GetParam(QStringLiteral("backup_space_used")));
    m_free = KVStrToInt(reply->GetParam(QStringLiteral("user_space_free")));
    m_quota = KVStrToInt(reply->GetParam(QStringLiteral("user_space_quota")));
    m_date = reply->GetParam(QStringLiteral("date_last_used"));
    m_unlimited = KVStrToInt(reply->GetParam(QStringLiteral("backup_unlimited"))) != 0;
    ApplyUnlimitedRule();
    return true;
}

QString C_KVDataBackupInfo::Serialize() const
{
    C_KVFLU fields;
    fields.AddParam(kName, m_name);
    fields.AddParam(kWorkstationID, m_workstationID);
    fields.AddParam(kWorkstationName, m_workstationName);
    fields.AddParam(kSession, m_session);
    fields.AddParam(kNetwork, m_network);
    fields.AddParam(kNbFiles, IntToStr(static_cast<uint32_t>(m_nbFiles)));
    fields.AddParam(kUsed, SignedToStr(m_used));
    fields.AddParam(kFree, SignedToStr(m_free));
    fields.AddParam(kQuota, SignedToStr(m_quota));
    fields.AddParam(kDate, m_date);
    fields.AddParam(kUnlimited, BoolToStr(m_unlimited));
    return C_KVSerialize::Serialize(GetType(), GetClassVersion()) + fields.GetFLUString();
}

bool C_KVDataBackupInfo::DeSerialize(QString& text)
{
    C_KVFLU fields;
    // Only version 1 is read, while Serialize writes GetClassVersion(); raising that version needs
    // a matching reader here.
    if (!C_KVSerialize::ExtractFLU(text, GetType(), 1, fields))
        return false;
    m_name = fields.GetParam(kName);
    m_workstationID = fields.GetParam(kWorkstationID);
    m_workstationName = fields.GetParam(kWorkstationName);
    m_session = fields.GetParam(kSession);
    m_network = fields.GetParam(kNetwork);
    m_nbFiles = static_cast<int32_t>(KVStrToInt(fields.GetParam(kNbFiles)));
    m_used = KVStrToInt(fields.GetParam(kUsed));
    m_free = KVStrToInt(fields.GetParam(kFree));
    m_quota = KVStrToInt(fields.GetParam(kQuota));
    m_date = fields.GetParam(kDate);
    m_unlimited = StrToBool(fields.GetParam(kUnlimited));
    ApplyUnlimitedRule();
    return true;
}

// The strings are compared exactly, so names differing only in case belong to two different sets.
bool C_KVDataBackupInfo::operator==(const C_KVDataBackupInfo& other) const
{
    return m_name == other.m_name && m_workstationID == other.m_workstationID
        && m_workstationName == other.m_workstationName && m_session == other.m_session && m_network == other.m_network;
}
