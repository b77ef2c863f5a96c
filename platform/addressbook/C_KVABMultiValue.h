// A labelled multi-value of a person (its e-mails, phones or addresses), in the person's order. A
// value is a text, or for an address a dictionary under the address keys.
#pragma once

#include <QMap>
#include <QString>
#include <QVector>

class C_KVABMultiValue
{
public:
    using Dictionary = QMap<QString, QString>;

    int Count() const { return m_entries.size(); }
    // "" for an index out of range.
    QString CopyLabelAtIndex(int index) const;
    QString CopyValueAtIndex(int index) const;
    Dictionary CopyDictionaryAtIndex(int index) const;

    void Add(const QString& value, const QString& label);
    void Add(const Dictionary& value, const QString& label);

    // The index of the value the person prefers (the address book's primary value), -1 for none.
    int PrimaryIndex() const { return m_primary; }
    void SetPrimaryIndex(int index) { m_primary = index; }

private:
    struct s_Entry {
        QString label;
        QString text;
        Dictionary dictionary;
    };
    QVector<s_Entry> m_entries;
    int m_primary = -1;
};
