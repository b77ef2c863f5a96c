/*
 * Checks that a JSON node is an array of four integers and reads or writes it as a rectangle.
 * Parse returns the first problem found, or an empty text for a good value; rect and SetRect touch
 * the elements only once the value is validated. The kvcusto functions apply the same rules to a
 * member of a larger skin value.
 */
#include "gui/custo/C_KVCustoBorder.h"

#include "core/C_KVJsonObject.h"

QString C_KVCustoBorder::Parse() const
{
    if (!m_node)
        return QStringLiteral("border value is null");
    if (m_node->GetType() != KVJSON_ARRAY)
        return QStringLiteral("border value is not an array");
    if (m_node->GetArraySize() != 4)
        return QStringLiteral("border value is not an array of size 4");
    // The sign is tested on the LowInt value, the same one rect() uses, so an extent that passes
    // is not read back as negative.
    for (int i = 0; i < 4; ++i) {
        const C_KVJsonObject* element = m_node->GetArrayAt(i);
        const QString index = QString::number(i);
        if (!element)
            return QLatin1String("border array index ") + index + QLatin1String(" is invalid");
        if (element->GetType() != KVJSON_INTEGER)
            return QLatin1String("border array index ") + index + QLatin1String(" is not integer");
        // Position may be negative, extent not.
        if (i >= 2 && kvcusto::LowInt(element->GetInteger()) < 0)
            return QString::number(element->GetInteger())
                + QLatin1String(" is not positive  for border on border array index ") + index;
    }
    return QString();
}

QRect C_KVCustoBorder::rect() const
{
    if (!m_validated || !m_node)
        return QRect();
    // The elements are used without a null test because Parse accepts only four present integers.
    auto at = [this](int i) { return kvcusto::LowInt(m_node->GetArrayAt(i)->GetInteger()); };
    return QRect(at(0), at(1), at(2), at(3));
}

// Zero extents pass, as they do in Parse.
bool C_KVCustoBorder::IsValidRect(const QRect& rect)
{
    return rect.width() >= 0 && rect.height() >= 0;
}

void C_KVCustoBorder::SetRect(const QRect& rect)
{
    if (!m_validated || !m_node)
        return;
    // Width and height, not right() and bottom(): QRect(5, 5, 10, 20) is stored as 5, 5, 10, 20,
    // while its right() would be 14.
    const int values[] = { rect.left(), rect.top(), rect.width(), rect.height() };
    for (int i = 0; i < 4; ++i)
        if (C_KVJsonObject* element = m_node->GetArrayAt(i))
            element->SetInteger(values[i]);
}

bool C_KVCustoBorder::operator==(const C_KVCustoBorder& other) const
{
    // An invalid value equals nothing, not even itself; otherwise two of them could both read as
    // QRect() and match.
    if (!isValid() || !other.isValid())
        return false;
    return rect() == other.rect();
}

namespace kvcusto {
QRect RectOf(C_KVJsonObject* member, bool& present)
{
    const C_KVCustoBorder border(member);
    present = member && border.isValid();
    return border.rect();
}

C_KVCustoBorder BorderOf(C_KVJsonObject* member)
{
    const C_KVCustoBorder border(member);
    return C_KVCustoBorder(border);
}

QString CheckBorder(const C_KVJsonObject* object, const QString& prefix, const QString& name)
{
    C_KVJsonObject* member = object ? object->GetObjectValue(name) : nullptr;
    if (!member)
        return QString();
    const QString error = C_KVCustoBorder(member).GetError();
    return error.isEmpty() ? error : prefix + error;
}

C_KVJsonObject* NewRectArray(const QRect& rect)
{
    C_KVJsonObject* array = C_KVJsonObject::NewArray();
    // The order rect() expects; a default QRect() gives 0, 0, 0, 0, which Parse accepts.
    for (int value : { rect.left(), rect.top(), rect.width(), rect.height() })
        array->AppendToArray(value);
    return array;
}
} // namespace kvcusto
