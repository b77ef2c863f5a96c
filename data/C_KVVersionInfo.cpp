/*
 * Stores three numbers as named fields behind a type and version header. Serialize() and
 * DeSerialize() must use the same field names.
 */
#include "data/C_KVVersionInfo.h"

#include "foundation/C_KVFLU.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVStringUtils.h"

C_KVVersionInfo::C_KVVersionInfo()
    : C_KVVersionInfo(0, 0)
{
}

C_KVVersionInfo::C_KVVersionInfo(int32_t count, uint64_t size)
    : m_count(count)
    , m_size(size)
    , m_versionID(0)
{
}

C_KVVersionInfo::~C_KVVersionInfo() = default;

QString C_KVVersionInfo::Serialize() const
{
    C_KVFLU fields;
    // The count is widened with its sign, as every signed number of a record text.
    fields.AddParam(QStringLiteral("nbV"), IntToStr(static_cast<uint64_t>(static_cast<int64_t>(m_count))));
    fields.AddParam(QStringLiteral("sV"), IntToStr(m_size));
    fields.AddParam(QStringLiteral("vID"), IntToStr(m_versionID));
    return C_KVSerialize::Serialize(GetType(), GetClassVersion()) + fields.GetFLUString();
}

bool C_KVVersionInfo::DeSerialize(QString& text)
{
    C_KVFLU fields;
    // The accepted version is fixed at 1 here, while Serialize() writes GetClassVersion(); the two
    // must agree for a text to be read back.
    if (!C_KVSerialize::ExtractFLU(text, GetType(), 1, fields))
        return false;
    // The cast to 32 bits drops the sign extension that Serialize() added, as for a count of -1.
    m_count = static_cast<int32_t>(KVStrToInt(fields.GetParam(QStringLiteral("nbV"))));
    m_size = static_cast<uint64_t>(KVStrToInt(fields.GetParam(QStringLiteral("sV"))));
    m_versionID = static_cast<uint64_t>(KVStrToInt(fields.GetParam(QStringLiteral("vID"))));
    return true;
}
