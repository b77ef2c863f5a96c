/*
 * Wraps one KContacts card and, where possible, the exact vCard text it was read from. Reading
 * splits the bytes, parses the cards and keeps a card's text when that text, parsed alone, gives
 * the same card again. Getters turn the card into texts, dates and labelled multi-values; setters
 * turn them back and drop the kept text, except that a UID change patches it.
 * CopyVCardRepresentation prefers the kept text, so a setter that changed the card but left the
 * text in place would have its change missing from the output.
 */
#include "platform/addressbook/C_KVABPerson.h"

#include "platform/addressbook/KVABPersonData.h"
#include "platform/addressbook/KVVCardText.h"

#include <KContacts/Address>
#include <KContacts/Email>
#include <KContacts/PhoneNumber>
#include <KContacts/Picture>
#include <KContacts/VCardConverter>

#include <QUuid>

namespace {

// One label per value: the first kind the card names, in the order the vault looks for them.
QString EmailLabel(KContacts::Email::Type type)
{
    // The type is a set of bits and the first match wins: an address marked both Home and Work is
    // labelled home.
    if (type & KContacts::Email::Home)
        return QLatin1String(KVAB_EMAIL_HOME_LABEL);
    if (type & KContacts::Email::Work)
        return QLatin1String(KVAB_EMAIL_WORK_LABEL);
    return QLatin1String(KVAB_OTHER_LABEL);
}

KContacts::Email::Type EmailType(const QString& label)
{
    if (label == QLatin1String(KVAB_EMAIL_HOME_LABEL))
        return KContacts::Email::Home;
    if (label == QLatin1String(KVAB_EMAIL_WORK_LABEL))
        return KContacts::Email::Work;
    // An unknown label ends here too. Other carries neither the Home nor the Work bit, so
    // EmailLabel gives the "other" label when the value is read back.
    return KContacts::Email::Other;
}

QString PhoneLabel(KContacts::PhoneNumber::Type type)
{
    // Cell is tested before Home and Work, so a number marked Cell and Home counts as mobile.
    if (type & KContacts::PhoneNumber::Cell)
        return QLatin1String(KVAB_PHONE_MOBILE_LABEL);
    if (type & KContacts::PhoneNumber::Home)
        return QLatin1String(KVAB_PHONE_HOME_LABEL);
    if (type & KContacts::PhoneNumber::Work)
        return QLatin1String(KVAB_PHONE_WORK_LABEL);
    return QLatin1String(KVAB_OTHER_LABEL);
}

KContacts::PhoneNumber::Type PhoneType(const QString& label)
{
    if (label == QLatin1String(KVAB_PHONE_MOBILE_LABEL))
        return KContacts::PhoneNumber::Cell;
    if (label == QLatin1String(KVAB_PHONE_HOME_LABEL))
        return KContacts::PhoneNumber::Home;
    if (label == QLatin1String(KVAB_PHONE_WORK_LABEL))
        return KContacts::PhoneNumber::Work;
    // Voice has none of the bits PhoneLabel tests, so such a number reads back under the "other"
    // label.
    return KContacts::PhoneNumber::Voice;
}

QString AddressLabel(KContacts::Address::Type type)
{
    if (type & KContacts::Address::Home)
        return QLatin1String(KVAB_ADDRESS_HOME_LABEL);
    if (type & KContacts::Address::Work)
        return QLatin1String(KVAB_ADDRESS_WORK_LABEL);
    return QLatin1String(KVAB_OTHER_LABEL);
}

KContacts::Address::Type AddressType(const QString& label)
{
    if (label == QLatin1String(KVAB_ADDRESS_HOME_LABEL))
        return KContacts::Address::Home;
    if (label == QLatin1String(KVAB_ADDRESS_WORK_LABEL))
        return KContacts::Address::Work;
    // Postal plays the same part for addresses: AddressLabel finds neither Home nor Work in it and
    // answers "other".
    return KContacts::Address::Postal;
}

// The picture's kind as the card names it, from the bytes' signature.
QString ImageType(const QByteArray& bytes)
{
    if (bytes.startsWith("\x89PNG"))
        return QStringLiteral("png");
    if (bytes.startsWith("GIF8"))
        return QStringLiteral("gif");
    if (bytes.startsWith("II*") || bytes.startsWith("MM\0*"))
        return QStringLiteral("tiff");
    // Jpeg is the fallback, so bytes of an unrecognised kind get this name as well.
    return QStringLiteral("jpeg");
}

} // namespace

C_KVABPerson C_KVABPerson::Create()
{
    auto data = QSharedPointer<s_Data>::create();
    // The UID is set at once because the address book derives the file name from it.
    data->card.setUid(QUuid::createUuid().toString(QUuid::WithoutBraces));
    return C_KVABPerson(data);
}

C_KVABPerson C_KVABPerson::CreateWithVCardRepresentation(const QByteArray& vcard)
{
    // The whole input is parsed even though one person is returned; further cards are dropped.
    const QList<C_KVABPerson> people = FromVCards(vcard);
    return people.isEmpty() ? C_KVABPerson() : people.first();
}

QList<C_KVABPerson> C_KVABPerson::FromVCards(const QByteArray& bytes)
{
    // The split texts serve two ends: adapted by ForParsing and joined, they are what the parser
    // reads; unchanged, they are what a person may keep. When the split finds no card, the parser
    // gets the raw bytes instead.
    const QList<QByteArray> texts = kvvcard::SplitCards(bytes);
    QByteArray readable;
    for (const QByteArray& text : texts)
        readable += kvvcard::ForParsing(text);
    const KContacts::Addressee::List cards
        = KContacts::VCardConverter().parseVCards(texts.isEmpty() ? bytes : readable);
    QList<C_KVABPerson> people;
    for (int i = 0; i < cards.size(); ++i) {
        // Text i belongs to card i only if both lists have the same length. With 3 texts and 2
        // parsed cards the pairing is unknown, so neither person keeps a text. The UID is left out
        // of the check since a card without one gets a different random UID in each parse.
        auto data = QSharedPointer<s_Data>::create();
        data->card = cards.at(i);
        // Where the cards do not pair up one to one, KF5 Contacts' writer is all there is.
        if (cards.size() == texts.size() && ReadsAs(texts.at(i), cards.at(i), false))
            data->text = texts.at(i);
        people.append(C_KVABPerson(data));
    }
    return people;
}

// Parses the text by itself and compares the result with the card by writing both as vCard 3.0.
// This is the test a text must pass before it may stand in for the card on output.
bool C_KVABPerson::ReadsAs(const QByteArray& text, const KContacts::Addressee& card, bool withUid)
{
    KContacts::Addressee::List alone = KContacts::VCardConverter().parseVCards(kvvcard::ForParsing(text));
    // A text that yields no card or several cannot represent this one. The UID has to be compared
    // here, because the next step overwrites it.
    if (alone.size() != 1 || (withUid && alone.first().uid() != card.uid()))
        return false;
    // KF5 Contacts gives a card without UID a random one, and each phone and address a random id:
    // neither counts, so the two are compared as KF5 writes them.
    alone.first().setUid(card.uid());
    const KContacts::VCardConverter converter;
    return converter.createVCard(alone.first(), KContacts::VCardConverter::v3_0)
        == converter.createVCard(card, KContacts::VCardConverter::v3_0);
}

QString C_KVABPerson::CopyValue(e_KVABProperty property) const
{
    if (!m_data)
        return QString();
    const KContacts::Addressee& card = m_data->card;
    switch (property) {
    case KVAB_UID:
        return card.uid();
    case KVAB_FIRST_NAME:
        return card.givenName();
    case KVAB_LAST_NAME:
        return card.familyName();
    case KVAB_NICKNAME:
        return card.nickName();
    case KVAB_ORGANIZATION:
        return card.organization();
    default:
        return QString();
    }
}

QDateTime C_KVABPerson::CopyDateValue(e_KVABProperty property) const
{
    if (!m_data || property != KVAB_MODIFICATION_DATE)
        return QDateTime();
    const QDateTime revision = m_data->card.revision();
    // A card without a valid revision falls back to the modification time of its file, which the
    // folder book fills in when it reads the card.
    return revision.isValid() ? revision : m_data->fileTime;
}

C_KVABMultiValue C_KVABPerson::CopyMultiValue(e_KVABProperty property) const
{
    C_KVABMultiValue values;
    if (!m_data)
        return values;
    const KContacts::Addressee& card = m_data->card;
    switch (property) {
    case KVAB_EMAIL:
        for (const KContacts::Email& email : card.emailList()) {
            // Count is taken before Add, so it is the index this e-mail is about to get: if the
            // second of three is preferred, Count is 1 and the primary index becomes 1. Later
            // preferred e-mails do not replace the first.
            if (email.isPreferred() && values.PrimaryIndex() < 0)
                values.SetPrimaryIndex(values.Count());
            values.Add(email.mail(), EmailLabel(email.type()));
        }
        break;
    case KVAB_PHONE:
        for (const KContacts::PhoneNumber& phone : card.phoneNumbers())
            values.Add(phone.number(), PhoneLabel(phone.type()));
        break;
    case KVAB_ADDRESS:
        for (const KContacts::Address& address : card.addresses()) {
            // The three keys are inserted even when their values are empty, so an address without
            // a street still has a street entry. Other parts of the address are not passed on.
            C_KVABMultiValue::Dictionary dictionary;
            dictionary.insert(QLatin1String(KVAB_ADDRESS_STREET_KEY), address.street());
            dictionary.insert(QLatin1String(KVAB_ADDRESS_ZIP_KEY), address.postalCode());
            dictionary.insert(QLatin1String(KVAB_ADDRESS_CITY_KEY), address.locality());
            values.Add(dictionary, AddressLabel(address.type()));
        }
        break;
    default:
        break;
    }
    return values;
}

bool C_KVABPerson::SetValue(e_KVABProperty property, const QString& value)
{
    if (!m_data)
        return false;
    KContacts::Addressee& card = m_data->card;
    // The kept text no longer matches once another property changes, and it would win over the
    // card on output, so it is dropped first. A new UID can be patched into it instead.
    if (property != KVAB_UID)
        m_data->text.clear();
    switch (property) {
    case KVAB_UID:
        card.setUid(value);
        if (!m_data->text.isEmpty()) {
            // The patched text is parsed again and must give this card with the new UID. If it
            // does not, it is dropped and output falls back to the KContacts writer.
            m_data->text = kvvcard::WithUid(m_data->text, value);
            if (!ReadsAs(m_data->text, card, true))
                m_data->text.clear();
        }
        return true;
    case KVAB_FIRST_NAME:
        card.setGivenName(value);
        return true;
    case KVAB_LAST_NAME:
        card.setFamilyName(value);
        return true;
    case KVAB_NICKNAME:
        card.setNickName(value);
        return true;
    case KVAB_ORGANIZATION:
        card.setOrganization(value);
        return true;
    default:
        return false;
    }
}

bool C_KVABPerson::SetValue(e_KVABProperty property, const C_KVABMultiValue& value)
{
    if (!m_data)
        return false;
    // Multi-values are not patched into the kept text; from here on the card alone is the source
    // for output.
    m_data->text.clear();
    KContacts::Addressee& card = m_data->card;
    switch (property) {
    case KVAB_EMAIL: {
        // The new list replaces the old one as a whole, so a caller that adds one e-mail must pass
        // the existing ones too. An empty multi-value removes them.
        KContacts::Email::List emails;
        for (int i = 0; i < value.Count(); ++i) {
            KContacts::Email email(value.CopyValueAtIndex(i));
            email.setType(EmailType(value.CopyLabelAtIndex(i)));
            emails.append(email);
        }
        card.setEmailList(emails);
        return true;
    }
    case KVAB_PHONE: {
        KContacts::PhoneNumber::List phones;
        for (int i = 0; i < value.Count(); ++i)
            phones.append(KContacts::PhoneNumber(value.CopyValueAtIndex(i), PhoneType(value.CopyLabelAtIndex(i))));
        card.setPhoneNumbers(phones);
        return true;
    }
    case KVAB_ADDRESS: {
        KContacts::Address::List addresses;
        for (int i = 0; i < value.Count(); ++i) {
            const C_KVABMultiValue::Dictionary dictionary = value.CopyDictionaryAtIndex(i);
            // Each address is built anew from its label and the three known keys; a key missing
            // from the dictionary gives an empty field.
            KContacts::Address address(AddressType(value.CopyLabelAtIndex(i)));
            address.setStreet(dictionary.value(QLatin1String(KVAB_ADDRESS_STREET_KEY)));
            address.setPostalCode(dictionary.value(QLatin1String(KVAB_ADDRESS_ZIP_KEY)));
            address.setLocality(dictionary.value(QLatin1String(KVAB_ADDRESS_CITY_KEY)));
            addresses.append(address);
        }
        card.setAddresses(addresses);
        return true;
    }
    default:
        return false;
    }
}

QByteArray C_KVABPerson::CopyImageData() const
{
    if (!m_data)
        return QByteArray();
    const KContacts::Picture photo = m_data->card.photo();
    // A card may give its picture as a link instead of embedded data. Such a picture has no bytes
    // here and counts as none.
    return photo.isIntern() && !photo.isEmpty() ? photo.rawData() : QByteArray();
}

bool C_KVABPerson::SetImageData(const QByteArray& bytes)
{
    if (!m_data)
        return false;
    // The picture the card holds already leaves its text as it is.
    if (bytes == CopyImageData())
        return true;
    m_data->text.clear();
    KContacts::Picture photo;
    // With empty bytes the picture stays empty, and setting it removes the photo from the card.
    if (!bytes.isEmpty())
        photo.setRawData(bytes, ImageType(bytes));
    m_data->card.setPhoto(photo);
    return true;
}

QByteArray C_KVABPerson::CopyVCardRepresentation() const
{
    if (!m_data)
        return QByteArray();
    if (!m_data->text.isEmpty())
        return m_data->text;
    // Reached for a person made by Create, one whose text failed ReadsAs, and one changed since it
    // was read.
    const KContacts::VCardConverter converter;
    return converter.createVCard(m_data->card, KContacts::VCardConverter::v3_0);
}
