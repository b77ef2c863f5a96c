// A person of the address book, or one made to be added to it. A handle: copies share one person,
// so that a value set through one copy is seen through every other. A default-made handle is null.
#pragma once

#include "platform/addressbook/C_KVABMultiValue.h"
#include "platform/addressbook/KVABTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSharedPointer>
#include <QString>

namespace KContacts {
class Addressee;
}

class C_KVABPerson
{
public:
    C_KVABPerson() = default;

    // A new empty person with a fresh unique ID.
    static C_KVABPerson Create();
    // A new person from the first card of the bytes; null when the bytes hold no vCard.
    static C_KVABPerson CreateWithVCardRepresentation(const QByteArray& vcard);
    // A new person for each card of the bytes, in order.
    static QList<C_KVABPerson> FromVCards(const QByteArray& bytes);

    bool IsNull() const { return !m_data; }

    // A text property; "" when the person has none (or the property is not a text).
    QString CopyValue(e_KVABProperty property) const;
    // The modification date; invalid when the person has none.
    QDateTime CopyDateValue(e_KVABProperty property) const;
    C_KVABMultiValue CopyMultiValue(e_KVABProperty property) const;
    // False for a property of the other kind, or a null person.
    bool SetValue(e_KVABProperty property, const QString& value);
    bool SetValue(e_KVABProperty property, const C_KVABMultiValue& value);

    // The picture's bytes as stored; empty when the person has none.
    QByteArray CopyImageData() const;
    bool SetImageData(const QByteArray& bytes);

    // The person as a vCard: the card as read while only its UID changed, else a vCard 3.0.
    QByteArray CopyVCardRepresentation() const;

private:
    friend class C_KVVCardFolderBook;
    // Whether KF5 Contacts reads the text alone as that card, its UID too when asked.
    static bool ReadsAs(const QByteArray& text, const KContacts::Addressee& card, bool withUid);
    struct s_Data;
    explicit C_KVABPerson(QSharedPointer<s_Data> data)
        : m_data(std::move(data))
    {
    }

    QSharedPointer<s_Data> m_data;
};
