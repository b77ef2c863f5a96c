/*
 * Holds the members common to the widget-like skins and the checks that derived kinds build on.
 * ParseAs takes the kind word as a parameter, so a derived class gets the same tests with its own
 * name in the messages and can add its own members afterwards. Accessors and setters go through
 * the base class and have effect only once the value is validated.
 */
#include "gui/custo/C_KVCustoWidget.h"

#include "core/C_KVJsonObject.h"

namespace {
const QString kEnable = QStringLiteral("enable");
const QString kFont = QStringLiteral("font");
const QString kGeometry = QStringLiteral("geometry");
const QString kText = QStringLiteral("text");
const QString kVisible = QStringLiteral("visible");
} // namespace

QString C_KVCustoWidget::Parse() const
{
    return ParseAs(QStringLiteral("widget"));
}

QString C_KVCustoWidget::ParseAs(const QString& kind) const
{
    if (!m_node)
        return kind + QLatin1String(" value is null");
    // Without this test a node of another type would pass, since a member that is not found counts
    // as merely absent.
    if (m_node->GetType() != KVJSON_OBJECT)
        return kind + QLatin1String(" is not an object");
    // Members in ascending name order; the members of the derived kinds are theirs to check.
    const QString prefix = kind + QLatin1Char(' ');
    // For the kind "link" a wrong type here gives "link enable is not a bool".
    QString error = kvcusto::CheckBool(m_node, prefix, kEnable);
    if (error.isEmpty())
        error = kvcusto::CheckString(m_node, prefix, kFont);
    if (error.isEmpty())
        error = kvcusto::CheckBorder(m_node, prefix, kGeometry);
    if (error.isEmpty())
        error = kvcusto::CheckString(m_node, prefix, kText);
    if (error.isEmpty())
        error = kvcusto::CheckBool(m_node, prefix, kVisible);
    return error;
}

QRect C_KVCustoWidget::geometry(bool& present) const
{
    return kvcusto::RectOf(Member(kGeometry), present);
}

C_KVCustoBorder C_KVCustoWidget::geometry() const
{
    // With no geometry, or before validation, the helper is given null.
    return kvcusto::BorderOf(Member(kGeometry));
}

bool C_KVCustoWidget::visible(bool& present) const
{
    return BoolMember(kVisible, present);
}

bool C_KVCustoWidget::enable(bool& present) const
{
    return BoolMember(kEnable, present);
}

QString C_KVCustoWidget::font(bool& present) const
{
    // Returns the name of a font entry, not a font; the interpreter checks that the name exists.
    return StringMember(kFont, present);
}

QString C_KVCustoWidget::text(bool& present) const
{
    return StringMember(kText, present);
}

void C_KVCustoWidget::SetGeometry(const QRect& geometry)
{
    // SetMember takes over the new array in either case, storing it or freeing it.
    SetMember(kGeometry, kvcusto::NewRectArray(geometry));
}

void C_KVCustoWidget::SetGeometry(C_KVJsonObject* geometry)
{
    SetMember(kGeometry, geometry);
}

void C_KVCustoWidget::SetVisible(bool visible)
{
    SetMember(kVisible, new C_KVJsonObject(visible));
}

void C_KVCustoWidget::SetEnable(bool enable)
{
    SetMember(kEnable, new C_KVJsonObject(enable));
}

void C_KVCustoWidget::SetFont(const QString& font)
{
    SetMember(kFont, new C_KVJsonObject(font));
}

void C_KVCustoWidget::SetText(const QString& text)
{
    // Writing a text does not look it up among the string entries, so a new name is not checked
    // here.
    SetMember(kText, new C_KVJsonObject(text));
}

bool C_KVCustoWidget::operator==(const C_KVCustoWidget& other) const
{
    // Derived kinds call this first, so their own comparisons run on validated values and can read
    // members at once.
    if (!isValid() || !other.isValid())
        return false;
    // Fonts and texts are compared by name, so two widgets naming different entries differ even if
    // those entries hold the same content.
    return kvcusto::SameMember(*this, other, &C_KVCustoWidget::geometry)
        && kvcusto::SameMember(*this, other, &C_KVCustoWidget::visible)
        && kvcusto::SameMember(*this, other, &C_KVCustoWidget::enable)
        && kvcusto::SameMember(*this, other, &C_KVCustoWidget::font)
        && kvcusto::SameMember(*this, other, &C_KVCustoWidget::text);
}
