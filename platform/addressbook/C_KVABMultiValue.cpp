/*
 * Stores labelled values in the order they are added and reads them back by index. An entry has
 * both a text and a dictionary, and each Add leaves one of them empty, so reading the wrong kind
 * gives an empty value.
 */
#include "platform/addressbook/C_KVABMultiValue.h"

QString C_KVABMultiValue::CopyLabelAtIndex(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries.at(index).label : QString();
}

QString C_KVABMultiValue::CopyValueAtIndex(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries.at(index).text : QString();
}

C_KVABMultiValue::Dictionary C_KVABMultiValue::CopyDictionaryAtIndex(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries.at(index).dictionary : Dictionary();
}

void C_KVABMultiValue::Add(const QString& value, const QString& label)
{
    m_entries.append({ label, value, Dictionary() });
}

void C_KVABMultiValue::Add(const Dictionary& value, const QString& label)
{
    m_entries.append({ label, QString(), value });
}
