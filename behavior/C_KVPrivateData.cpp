/*
 * Adapts a borrowed item record for display, keeping the type, caption and date in members once
 * found, while root, path and version count are read from the record on each call. The caching
 * getters write without a lock, so one adapter must not be used by several threads at once.
 */
#include "behavior/C_KVPrivateData.h"

#include "data/C_KVDataUtils.h"
#include "data/C_KVDisplayInfo.h"
#include "data/C_KVVersionInfo.h"
#include "data/I_KVDataInfo.h"

#include <memory>

C_KVPrivateData::C_KVPrivateData(const I_KVDataInfo* record)
    : m_record(record)
{
}

C_KVPrivateData::~C_KVPrivateData() = default;

int C_KVPrivateData::GetType()
{
    // A separate flag marks the type as known, so 0 can be a cached result as well.
    if (!m_typeKnown) {
        const QString& meta = m_record->GetMetaData();
        m_type = meta.isEmpty() ? static_cast<int>(m_record->GetType()) : C_KVDataUtils::MetaDataToType(meta);
        m_typeKnown = true;
    }
    return m_type;
}

int32_t C_KVPrivateData::GetRoot() const
{
    return m_record->GetVaultID();
}

QString C_KVPrivateData::GetPath() const
{
    return m_record->GetAbsolutePath();
}

QString C_KVPrivateData::GetCaption()
{
    if (!m_caption.isEmpty())
        return m_caption;
    const int type = GetType();
    if (type == KVTYPE_MAIL || type == KVTYPE_CONTACT || type == KVTYPE_BOOKMARK) {
        // The stored record only carries the item's own record in its meta data.
        I_KVDataInfo* built = nullptr;
        C_KVDataUtils::BuildDataInfoFromMetaData(m_record, &built);
        // Owns the rebuilt record for this block only; the caption is copied out before it is
        // destroyed.
        const std::unique_ptr<I_KVDataInfo> owned(built);
        if (owned && owned->GetDisplayInfo())
            m_caption = owned->GetDisplayInfo()->GetCaption();
    } else if (const C_KVDisplayInfo* display = m_record->GetDisplayInfo()) {
        m_caption = display->GetCaption();
    }
    return m_caption;
}

QDateTime C_KVPrivateData::GetDateLastModif()
{
    // Expects text such as "2024-03-05 14:07:09", on a 24-hour clock and taken as local time.
    if (!m_lastModified.isValid())
        m_lastModified = QDateTime::fromString(m_record->GetDateLastModif(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return m_lastModified;
}

int32_t C_KVPrivateData::GetNbVersions() const
{
    const C_KVVersionInfo* versions = m_record->GetVersionInfo();
    return versions ? versions->GetNbVersions() : 0;
}
