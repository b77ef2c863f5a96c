/*
 * Extends the widget skin with one font entry and three image names, all string members. The key
 * constants are shared by Parse, the getters and the setters, so a value is checked, read and
 * written under the same name.
 */
#include "gui/custo/C_KVCustoButton.h"

#include "core/C_KVJsonObject.h"

namespace {
const QString kFontMouseOver = QStringLiteral("font_mouseover");
const QString kImgClick = QStringLiteral("img_click");
const QString kImgDisable = QStringLiteral("img_disable");
const QString kImgNormal = QStringLiteral("img_normal");
} // namespace

QString C_KVCustoButton::Parse() const
{
    const QString kind = QStringLiteral("button");
    QString error = ParseAs(kind);
    const QString prefix = kind + QLatin1Char(' ');
    // Keeps the first problem, including one from ParseAs, so the text names a single fault and
    // these members are looked at only after the widget part has passed.
    for (const QString& name : { kFontMouseOver, kImgClick, kImgDisable, kImgNormal })
        if (error.isEmpty())
            error = kvcusto::CheckString(m_node, prefix, name);
    return error;
}

QString C_KVCustoButton::font_mouseover(bool& present) const
{
    return StringMember(kFontMouseOver, present);
}

QString C_KVCustoButton::img_normal(bool& present) const
{
    return StringMember(kImgNormal, present);
}

QString C_KVCustoButton::img_click(bool& present) const
{
    return StringMember(kImgClick, present);
}

QString C_KVCustoButton::img_disable(bool& present) const
{
    return StringMember(kImgDisable, present);
}

// As in the other setters, the text is wrapped in a new string node and handed to SetMember; no
// pointer to it is kept here.
void C_KVCustoButton::SetImgNormal(const QString& file)
{
    SetMember(kImgNormal, new C_KVJsonObject(file));
}

void C_KVCustoButton::SetImgClick(const QString& file)
{
    SetMember(kImgClick, new C_KVJsonObject(file));
}

void C_KVCustoButton::SetImgDisable(const QString& file)
{
    SetMember(kImgDisable, new C_KVJsonObject(file));
}

void C_KVCustoButton::SetFontMouseOver(const QString& font)
{
    SetMember(kFontMouseOver, new C_KVJsonObject(font));
}

// A member added to this class needs a line here too, or two skins differing only in it compare
// equal.
bool C_KVCustoButton::operator==(const C_KVCustoButton& other) const
{
    return C_KVCustoWidget::operator==(other) && kvcusto::SameMember(*this, other, &C_KVCustoButton::font_mouseover)
        && kvcusto::SameMember(*this, other, &C_KVCustoButton::img_normal)
        && kvcusto::SameMember(*this, other, &C_KVCustoButton::img_click)
        && kvcusto::SameMember(*this, other, &C_KVCustoButton::img_disable);
}
