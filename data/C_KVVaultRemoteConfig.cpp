/*
 * Writes and reads the remote vault's settings in two layouts that are not interchangeable: seven
 * parts for commands, six for the disk. Each writer and its reader address the parts by position,
 * so a change of order or number must be made in both and in the part count they check.
 */
#include "data/C_KVVaultRemoteConfig.h"

#include "data/KVConfigText.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVStringUtils.h"

#include <QStringList>

namespace {
constexpr int kCommandParts = 7;
constexpr int kDiskParts = 6;

QString Number(int32_t value)
{
    // The sign is kept while widening to 64 bits: -1 is passed on as 18446744073709551615. The
    // readers cast back to 32 bits.
    return IntToStr(static_cast<uint64_t>(static_cast<int64_t>(value)));
}
} // namespace

C_KVVaultRemoteConfig::C_KVVaultRemoteConfig(long initId)
    : m_spareFlag(true)
    , m_useCache(true)
    , m_initId(static_cast<int32_t>(initId))
{
}

C_KVVaultRemoteConfig::C_KVVaultRemoteConfig(const QString& root)
    : m_root(root)
    , m_spareFlag(true)
    , m_useCache(true)
    , m_initId(0)
{
}

C_KVVaultRemoteConfig::~C_KVVaultRemoteConfig() = default;

QString C_KVVaultRemoteConfig::Serialize() const
{
    return KVJoinConfigText({ C_KVSerialize::Serialize(GetType(), 0), m_root, m_spareText1, m_spareText2,
        BoolToStr(m_spareFlag), Number(m_initId), BoolToStr(m_useCache) });
}

bool C_KVVaultRemoteConfig::DeSerialize(QString& text)
{
    if (C_KVSerialize::ExtractType(text) != GetType())
        return false;
    const QStringList parts = KVSplitConfigText(text, kCommandParts);
    if (parts.size() < kCommandParts)
        return false;
    // All checks are done by now, so a refused text cannot leave a half-read configuration.
    m_root = parts.at(1);
    m_spareText1 = parts.at(2);
    m_spareText2 = parts.at(3);
    m_spareFlag = StrToBool(parts.at(4));
    m_initId = static_cast<int32_t>(KVStrToInt(parts.at(5)));
    m_useCache = StrToBool(parts.at(6));
    return true;
}

QString C_KVVaultRemoteConfig::ToDisk() const
{
    // With spare texts a and b the disk holds b, then a; the command text holds a, then b.
    // FromDisk() reads them back in the disk's order.
    return KVJoinConfigText({ C_KVSerialize::Serialize(GetType(), 0), m_root, m_spareText2, m_spareText1,
        Number(m_initId), BoolToStr(m_useCache) });
}

bool C_KVVaultRemoteConfig::FromDisk(QString& text)
{
    if (C_KVSerialize::ExtractType(text) != GetType())
        return false;
    const QStringList parts = KVSplitConfigText(text, kDiskParts);
    if (parts.size() < kDiskParts)
        return false;
    m_root = parts.at(1);
    m_spareText2 = parts.at(2);
    m_spareText1 = parts.at(3);
    // Without the spare flag, the start folder sits at index 4 here, but at 5 in the command text.
    m_initId = static_cast<int32_t>(KVStrToInt(parts.at(4)));
    m_useCache = StrToBool(parts.at(5));
    // The disk text does not carry this flag, so a true value does not survive ToDisk() and
    // FromDisk().
    m_spareFlag = false;
    return true;
}
