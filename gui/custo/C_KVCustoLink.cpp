/*
 * Adds an optional string "url" to the widget skin, checking, reading, writing and comparing it on
 * top of what the base class does.
 */
#include "gui/custo/C_KVCustoLink.h"

#include "core/C_KVJsonObject.h"

namespace {
const QString kUrl = QStringLiteral("url");
}

QString C_KVCustoLink::Parse() const
{
    const QString kind = QStringLiteral("link");
    const QString error = ParseAs(kind);
    // The address is checked last, so a bad widget member is reported first.
    return error.isEmpty() ? kvcusto::CheckString(m_node, kind + QLatin1Char(' '), kUrl) : error;
}

QString C_KVCustoLink::url(bool& present) const
{
    return StringMember(kUrl, present);
}

void C_KVCustoLink::SetUrl(const QString& url)
{
    SetMember(kUrl, new C_KVJsonObject(url));
}

bool C_KVCustoLink::operator==(const C_KVCustoLink& other) const
{
    return C_KVCustoWidget::operator==(other) && kvcusto::SameMember(*this, other, &C_KVCustoLink::url);
}
