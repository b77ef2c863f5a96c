/*
 * Checks and handles a JSON array of three colour components. Parse settles whether the node is
 * usable; r, g and b then read through Element, and SetRGB overwrites the existing elements in
 * place, so the array keeps its size.
 */
#include "gui/custo/C_KVCustoColor.h"

#include "core/C_KVJsonObject.h"

QString C_KVCustoColor::Parse() const
{
    if (!m_node)
        return QStringLiteral("rgb value is null");
    if (m_node->GetType() != KVJSON_ARRAY)
        return QStringLiteral("rgb value is not an array");
    if (m_node->GetArraySize() != 3)
        return QStringLiteral("rgb value  is not an array of size 3");
    // For the range test below, 0 and 255 pass, 256 fails, and -1 fails because it reads as
    // 4294967295.
    for (int i = 0; i < 3; ++i) {
        const C_KVJsonObject* element = m_node->GetArrayAt(i);
        const QString index = QString::number(i);
        if (!element)
            return QLatin1String("rgb array index ") + index + QLatin1String(" is invalid");
        if (element->GetType() != KVJSON_INTEGER)
            return QLatin1String("rgb array index ") + index + QLatin1String(" is not integer");
        // The low 32 bits read as unsigned: every negative value is out of range too.
        if (static_cast<quint32>(kvcusto::LowInt(element->GetInteger())) > 255)
            return QString::number(element->GetInteger()) + QLatin1String("is not a rgb color in rgb array index ")
                + index;
    }
    return QString();
}

// 0 also stands for an unvalidated value or a missing element, so ask isValid() to tell that from
// a real 0.
int C_KVCustoColor::Element(int index) const
{
    if (!m_validated || !m_node)
        return 0;
    const C_KVJsonObject* element = m_node->GetArrayAt(index);
    return element ? kvcusto::LowInt(element->GetInteger()) : 0;
}

int C_KVCustoColor::r() const
{
    return Element(0);
}

int C_KVCustoColor::g() const
{
    return Element(1);
}

int C_KVCustoColor::b() const
{
    return Element(2);
}

bool C_KVCustoColor::IsRGB(int red, int green, int blue)
{
    auto inRange = [](int v) { return v >= 0 && v <= 255; };
    return inRange(red) && inRange(green) && inRange(blue);
}

void C_KVCustoColor::SetRGB(int red, int green, int blue)
{
    if (!m_validated || !m_node)
        return;
    // One bad component clears all three: 300, 10, 20 stores 0, 0, 0, which keeps the value within
    // what Parse accepts.
    if (!IsRGB(red, green, blue))
        red = green = blue = 0;
    const int values[] = { red, green, blue };
    for (int i = 0; i < 3; ++i)
        if (C_KVJsonObject* element = m_node->GetArrayAt(i))
            element->SetInteger(values[i]);
}

bool C_KVCustoColor::operator==(const C_KVCustoColor& other) const
{
    // Without this test two unvalidated colours would both read 0, 0, 0 and compare equal.
    if (!isValid() || !other.isValid())
        return false;
    return r() == other.r() && g() == other.g() && b() == other.b();
}
