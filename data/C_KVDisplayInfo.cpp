#include "data/C_KVDisplayInfo.h"

#include "foundation/C_KVFLU.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVStringUtils.h"

C_KVDisplayInfo::C_KVDisplayInfo()
    : C_KVDisplayInfo(QString(), KVICON_NONE)
{
}

C_KVDisplayInfo::C_KVDisplayInfo(const QString& caption, e_KVDiplayIcon icon)
    : m_caption(caption)
    , m_icon(icon)
{
}

C_KVDisplayInfo::~C_KVDisplayInfo() = default;

QString C_KVDisplayInfo::Serialize() const
{
    if (m_caption.isEmpty() && m_icon == KVICON_NONE)
        return QString();
    C_KVFLU fields;
    fields.AddParam(QStringLiteral("caption"), m_caption);
    fields.AddParam(QStringLiteral("ico"), QString::number(static_cast<int32_t>(m_icon)));
    return C_KVSerialize::Serialize(GetType(), GetClassVersion()) + fields.GetFLUString();
}

bool C_KVDisplayInfo::DeSerialize(QString& text)
{
    QString body = text;
    e_KVType type;
    int version = 0;
    if (!C_KVSerialize::ExtractString(body, type, version) || type != GetType() || version != 1)
        return false;
    C_KVFLU fields;
    fields.SetFLUString(body);
    m_caption = fields.GetParam(QStringLiteral("caption"));
    m_icon = static_cast<e_KVDiplayIcon>(static_cast<int32_t>(KVStrToInt(fields.GetParam(QStringLiteral("ico")))));
    return true;
}
