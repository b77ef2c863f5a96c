/*
 * Presents a JSON array of strings as a QStringList. Parse proves that every element is a string,
 * and the reading and writing methods work only after that.
 */
#include "gui/custo/C_KVCustoStrList.h"

#include "core/C_KVJsonObject.h"

QString C_KVCustoStrList::Parse() const
{
    if (!m_node)
        return QStringLiteral("strlist value is null");
    if (m_node->GetType() != KVJSON_ARRAY)
        return QStringLiteral("strlist value is not an array");
    const int count = m_node->GetArraySize();
    for (int i = 0; i < count; ++i) {
        const C_KVJsonObject* element = m_node->GetArrayAt(i);
        // The index in the message counts from 0, so a bad second element is reported as index 1.
        if (!element)
            return QLatin1String("strlist array index ") + QString::number(i) + QLatin1String(" is null");
        if (element->GetType() != KVJSON_STRING)
            return QLatin1String("strlist array index ") + QString::number(i) + QLatin1String(" is not a string");
    }
    return QString();
}

QStringList C_KVCustoStrList::strlist() const
{
    QStringList list;
    if (!m_validated || !m_node)
        return list;
    const int count = m_node->GetArraySize();
    // Elements are used without a null test because Parse has already refused arrays holding one.
    for (int i = 0; i < count; ++i)
        list.append(m_node->GetArrayAt(i)->GetString());
    return list;
}

void C_KVCustoStrList::SetStrList(const QStringList& list)
{
    if (!m_validated || !m_node)
        return;
    // Emptying first makes this a replacement; an empty list leaves an empty array, which is still
    // valid.
    m_node->EmptyArray();
    for (const QString& text : list)
        m_node->AppendToArray(text);
}

bool C_KVCustoStrList::operator==(const C_KVCustoStrList& other) const
{
    if (!isValid() || !other.isValid())
        return false;
    return strlist() == other.strlist();
}
