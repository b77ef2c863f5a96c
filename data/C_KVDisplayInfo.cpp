/*
 * Turns a caption and an icon into one FLU text and back. The text holds a header, the caption,
 * the icon number and an end mark; reading replaces both fields, but only after the header has
 * been accepted.
 */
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
    QString text;
    text.reserve(64 + m_caption.size());
    C_KVSerialize::AppendHeader(text, GetType(), GetClassVersion());
    C_KVFLU::AppendParam(text, QStringLiteral("caption"), m_caption);
    // The enum is signed while the numeric form takes an unsigned value, so an icon of -1 is
    // written as the text "-1" instead of widening to 18446744073709551615.
    const int32_t icon = static_cast<int32_t>(m_icon);
    if (icon >= 0)
        C_KVFLU::AppendParam(text, QStringLiteral("ico"), static_cast<unsigned long long>(icon));
    else
        C_KVFLU::AppendParam(text, QStringLiteral("ico"), QString::number(icon));
    C_KVFLU::AppendEnd(text);
    return text;
}

bool C_KVDisplayInfo::DeSerialize(QString& text)
{
    C_KVFLU fields;
    if (!C_KVSerialize::ExtractFLU(text, GetType(), 1, fields))
        return false;
    m_caption = fields.GetParam(QStringLiteral("caption"));
    // The number is not checked against the enum: an unlisted value such as 2 is kept and written
    // out again by Serialize.
    m_icon = static_cast<e_KVDiplayIcon>(static_cast<int32_t>(KVStrToInt(fields.GetParam(QStringLiteral("ico")))));
    return true;
}
