/*
 * Lists, looks up, backs up and restores the people of the Mac address book. Each request takes
 * one shared lock and works on the book given by GetSharedAddressBook(). A backup is a small XML
 * file with hex-coded fields, an optional picture and the whole vCard in base64. On restore, a
 * file marked "mac" is rebuilt from its vCard and any other from its separate fields; both ways
 * end by adding a person and saving the book. The picture and the vCard pass through working files
 * under tmppath(), which must be made private before they are written.
 */
#include "sources/contacts/C_KVVaultContactMac.h"

#include "data/C_KVDataContactsInfo.h"
#include "data/C_KVDataContainer.h"
#include "data/C_KVDataUtils.h"
#include "data/C_KVDisplayInfo.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"
#include "platform/addressbook/C_KVABMultiValue.h"
#include "platform/addressbook/C_KVABPerson.h"
#include "platform/addressbook/I_KVAddressBook.h"
#include "sources/contacts/KVContactFile.h"
#include "sources/contacts/KVContactLog.h"
#include "sources/mail/Base64.h"

#include <QDomDocument>
#include <QFile>
#include <QMutex>

#include <memory>

// Static, so all instances share it. The Req_ methods hold it for their whole length, which also
// keeps two calls from using the same fixed working file names at once. The helpers run with it
// already held and must not take it again, since a plain QMutex is not recursive.
QMutex C_KVVaultContactMac::m_locker;

using kvcontacts::C_Locked;
using kvcontacts::Error;
using kvcontacts::Trace;

namespace {

// Every person is listed with this size, whatever it holds.
constexpr uint64_t kContactSize = 30720;

// The name is appended as it is, so tmppath() has to bring the separator itself.
QString Work(const char* name)
{
    return tmppath() + QLatin1String(name);
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write counts as a failure. The flush brings out a write error while it can still be
    // reported, before Base64 reads the file by its path.
    return OpenPrivate(file, QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size()
        && file.flush();
}

bool ReadBytes(const QString& path, QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // An empty file is a success with empty bytes; only a failed open gives false.
    bytes = file.readAll();
    return true;
}

bool Put(QFile& file, const QByteArray& bytes)
{
    return file.write(bytes) == bytes.size();
}

bool PutElement(QFile& file, const char* name, const QString& value)
{
    // The value goes in as hexadecimal digits, so characters such as "<" or "&" in a name cannot
    // break the XML, and the conversion to Latin-1 loses nothing.
    const QByteArray tag(name);
    return Put(file, "<" + tag + ">" + KvStringToHexStringUTF8(value).toLatin1() + "</" + tag + ">");
}

// The first child element of that name, its text; "" when absent.
QString ChildText(const QDomElement& parent, const char* name)
{
    // The text is returned undecoded, which suits the provider mark, the vCard and the picture:
    // Req_GET writes those without hexadecimal coding. The other fields need HexField.
    return parent.firstChildElement(QLatin1String(name)).text();
}

// The decoded value of the first child of the first name present; "" when none is.
QString HexField(const QDomElement& parent, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const QDomElement element = parent.firstChildElement(QLatin1String(name));
        // Presence decides, not content: with the names "lastname" and "name", an empty "lastname"
        // element gives "" even when "name" holds text. The order of the list is therefore the
        // order of preference.
        if (!element.isNull())
            return KvHexStringToStringUTF8(element.text());
    }
    return QString();
}

// The two forms of one modification date: the text becomes a record's date and the seconds its
// hash data. Req_LIST and Req_EXIST both get them from DateOf, so their results can be compared.
struct s_ABDate {
    QString text;
    QString seconds;
};

// A person without a modification date is dated by nothing: "" and 0 seconds.
s_ABDate DateOf(const C_KVABPerson& person)
{
    const QDateTime date = person.CopyDateValue(KVAB_MODIFICATION_DATE);
    if (!date.isValid())
        return { QString(), QStringLiteral("0") };
    return { KVABDateLocalText(date), QString::number(KVABDateEpochSeconds(date)) };
}

} // namespace

C_KVVaultContactMac::C_KVVaultContactMac()
    : C_KVSourceVault(-1)
{
}

C_KVVaultContactMac::~C_KVVaultContactMac() = default;

// There is nothing to prepare, as each request fetches the shared address book itself.
bool C_KVVaultContactMac::Init(const I_KVVaultInfo*)
{
    return true;
}

bool C_KVVaultContactMac::Shut()
{
    return true;
}

bool C_KVVaultContactMac::GetVaultCapability(e_KVVaultCap cap)
{
    // The capability is judged by its number: 0, 1, 5 and everything from 15 up are granted, while
    // 2 to 4 and 6 to 14 are refused. Renumbering the enumeration changes the answers, and a value
    // added at its end is granted without a change here.
    const int value = static_cast<int>(cap);
    return value == 0 || value == 1 || value == 5 || value >= 15;
}

// Labels are compared exactly and the lowest position wins: with the labels work, home, home, a
// search for home sets index to 1. When nothing matches, index keeps its former value, so callers
// must test the result before using it.
bool C_KVVaultContactMac::FindFirstMatch(const C_KVABMultiValue& values, const QString& label, int& index)
{
    for (int i = 0; i < values.Count(); ++i) {
        if (values.CopyLabelAtIndex(i) == label) {
            index = i;
            return true;
        }
    }
    return false;
}

// Chooses the one address that stands for the person. FillRecord stores it and MatchesOthers
// compares against it, so a change of the order here also changes which people Req_EXIST
// recognises.
QString C_KVVaultContactMac::MailOf(const C_KVABPerson& person)
{
    const C_KVABMultiValue mails = person.CopyMultiValue(KVAB_EMAIL);
    int index = -1;
    if (FindFirstMatch(mails, QLatin1String(KVAB_EMAIL_HOME_LABEL), index)) {
        QString home = mails.CopyValueAtIndex(index);
        // An empty home entry does not end the search: with home "" and work "w" the result is
        // "w".
        if (!home.isEmpty())
            return home;
    }
    // The search reuses index, which may still point at an empty home entry; the value is read
    // only after the search has set it anew.
    if (FindFirstMatch(mails, QLatin1String(KVAB_EMAIL_WORK_LABEL), index) && !mails.CopyValueAtIndex(index).isEmpty())
        return mails.CopyValueAtIndex(index);
    // Most programs of this platform write addresses without a kind: the preferred one, else the first.
    return mails.PrimaryIndex() >= 0 ? mails.CopyValueAtIndex(mails.PrimaryIndex()) : mails.CopyValueAtIndex(0);
}

void C_KVVaultContactMac::FillRecord(const C_KVABPerson& person, C_KVDataContactsInfo& record)
{
    const QString uid = person.CopyValue(KVAB_UID);
    // Req_GET finds the person again by searching KVAB_UID for this ID, so it has to stay the
    // unchanged UID.
    record.SetID(uid);
    record.SetSourceID(uid);
    record.SetProvider(KVCONTACTS_PROVIDER_MAC);
    record.SetAbsolutePath(QStringLiteral("/"));
    record.SetSize(kContactSize);
    record.SetAllAttributes(1);

    const QString first = person.CopyValue(KVAB_FIRST_NAME);
    const QString last = person.CopyValue(KVAB_LAST_NAME);
    const C_KVABMultiValue mails = person.CopyMultiValue(KVAB_EMAIL);
    int index = -1;
    // Home and work are fetched apart from MailOf because the caption below tries them by kind.
    // The address from MailOf adds a candidate only when both of these are empty.
    const QString home = FindFirstMatch(mails, QLatin1String(KVAB_EMAIL_HOME_LABEL), index)
        ? mails.CopyValueAtIndex(index)
        : QString();
    const QString work = FindFirstMatch(mails, QLatin1String(KVAB_EMAIL_WORK_LABEL), index)
        ? mails.CopyValueAtIndex(index)
        : QString();
    const QString mail = MailOf(person);
    record.SetMail(mail);
    record.SetFirstName(first);
    record.SetLastName(last);

    // With both names empty this is a single space, which the list below turns into "" so that it
    // cannot become the caption.
    const QString full = first + QLatin1Char(' ') + last;
    QString alias;
    // The first candidate that is not empty names the person: nickname, full name, home, work and
    // chosen mail, then organisation. Someone with no nickname and no names but a home address is
    // shown under that address; when all are empty, so is the caption.
    for (const QString& candidate : { person.CopyValue(KVAB_NICKNAME), full == QLatin1String(" ") ? QString() : full,
             home, work, mail, person.CopyValue(KVAB_ORGANIZATION) }) {
        if (!candidate.isEmpty()) {
            alias = candidate;
            break;
        }
    }
    record.SetShortName(alias);
    record.GetDisplayInfo()->SetCaption(alias);

    const s_ABDate date = DateOf(person);
    record.SetDateLastModif(date.text);
    record.SetHashData(date.seconds);
}

e_KVNetResult C_KVVaultContactMac::Req_LIST(
    uint64_t, const I_KVDataInfo* item, I_KVDataContainer*& out, s_KVLISTOptions options)
{
    C_Locked locked(m_locker, "C_KVVaultContactMac::Req_LIST() is locked, waiting...");
    // The list is asked of a folder. On a refusal out is left as the caller passed it, since the
    // container is made only afterwards.
    if (!item || !C_KVDataUtils::IsFolder(item)) {
        Error(QStringLiteral("C_KVVaultContactMac::Req_LIST() Invalid DataInfo"));
        return KVNET_BAD_PARAMETER;
    }
    Trace(QStringLiteral("C_KVVaultContactMac::Req_LIST() ") + item->GetID());
    out = new C_KVDataContainer(false, true);
    for (const C_KVABPerson& person : GetSharedAddressBook()->CopyArrayOfAllPeople()) {
        C_KVDataContactsInfo record;
        // The vault ID and application data come from the folder asked about, not from the address
        // book, so they are set here and not in FillRecord.
        record.SetVaultID(item->GetVaultID());
        record.SetApplicationData(item->GetApplicationData());
        FillRecord(person, record);
        out->Add(&record);
        // Tested after the add, so a caller that wants only the first person gets one record if
        // the book has any. An empty book gives an empty container and still KVNET_OK.
        if (options.firstOnly)
            break;
    }
    return KVNET_OK;
}

// Tells apart several people found by the same value: the name that was not searched for, the
// chosen mail and the mobile number must all equal the record's. A missing mobile number counts as
// "".
bool C_KVVaultContactMac::MatchesOthers(
    const C_KVABPerson& person, const C_KVDataContactsInfo& record, bool byFirstName)
{
    const QString other = byFirstName ? person.CopyValue(KVAB_LAST_NAME) : person.CopyValue(KVAB_FIRST_NAME);
    if (other != (byFirstName ? record.GetLastName() : record.GetFirstName()))
        return false;
    if (MailOf(person) != record.GetMail())
        return false;
    const C_KVABMultiValue phones = person.CopyMultiValue(KVAB_PHONE);
    int index = -1;
    const QString mobile = FindFirstMatch(phones, QLatin1String(KVAB_PHONE_MOBILE_LABEL), index)
        ? phones.CopyValueAtIndex(index)
        : QString();
    return mobile == record.GetPhone();
}

e_KVNetResult C_KVVaultContactMac::Req_EXIST(uint64_t, const I_KVDataInfo* item, I_KVDataInfo** out)
{
    C_Locked locked(m_locker, "C_KVVaultContactMac::Req_EXIST() is locked, waiting...");
    // The cast gives null for a null item as well as for another type, so one test covers both.
    const auto* record = dynamic_cast<const C_KVDataContactsInfo*>(item);
    if (!record || !out) {
        Error(QStringLiteral("C_KVVaultContactMac::Req_EXIST() Bad Param"));
        return KVNET_BAD_PARAMETER;
    }
    Trace(QStringLiteral("C_KVVaultContactMac::Req_EXIST() ") + record->GetID());
    *out = nullptr;

    // Left unset here because each branch below either sets it or returns. The search uses the
    // first of first name, last name and short name that holds text.
    e_KVABProperty property;
    QString value;
    if (!record->GetFirstName().isEmpty()) {
        property = KVAB_FIRST_NAME;
        value = record->GetFirstName();
    } else if (!record->GetLastName().isEmpty()) {
        property = KVAB_LAST_NAME;
        value = record->GetLastName();
    } else if (!record->GetShortName().isEmpty()) {
        property = KVAB_NICKNAME;
        value = record->GetShortName();
    } else {
        // Without any name there is nothing to search by. As with a search that finds nobody, the
        // answer is KVNET_OK with a null *out, so callers must look at the pointer and not only at
        // the result.
        return KVNET_OK;
    }
    const QList<C_KVABPerson> found = GetSharedAddressBook()->CopyArrayOfMatchingPeople(property, value);
    C_KVABPerson match;
    if (found.size() == 1) {
        // The only person of that name must still have the whole name: one who shares only the first
        // name is somebody else, who would keep the record's person from being restored.
        if (found.first().CopyValue(KVAB_FIRST_NAME) == record->GetFirstName()
            && found.first().CopyValue(KVAB_LAST_NAME) == record->GetLastName())
            match = found.first();
    } else {
        // Reached with several people or with none. The first who fits is taken; with an empty
        // list match stays null.
        for (const C_KVABPerson& person : found) {
            if (MatchesOthers(person, *record, property == KVAB_FIRST_NAME)) {
                match = person;
                break;
            }
        }
    }
    if (match.IsNull())
        return KVNET_OK;

    const s_ABDate date = DateOf(match);
    KVReport(date.text + QLatin1Char(' ') + record->GetDateLastModif(), KVREPORT_PRIMARY, 1);
    // The answer is a clone of the caller's record, dated by the person found; the record passed
    // in is const and stays as it was.
    I_KVDataInfo* clone = record->Clone();
    clone->SetDateLastModif(date.text);
    clone->SetHashData(date.seconds);
    *out = clone;
    return KVNET_OK;
}

// Writes the fields as separate elements. PutMac reads none of them, as it takes the person from
// the vCard, so they serve readers that do not go through it.
bool C_KVVaultContactMac::WriteContact(QFile& file, const C_KVABPerson& person)
{
    const QString first = person.CopyValue(KVAB_FIRST_NAME);
    const QString last = person.CopyValue(KVAB_LAST_NAME);
    const C_KVABMultiValue addresses = person.CopyMultiValue(KVAB_ADDRESS);
    const C_KVABMultiValue phones = person.CopyMultiValue(KVAB_PHONE);
    const C_KVABMultiValue mails = person.CopyMultiValue(KVAB_EMAIL);
    int index = -1;
    C_KVABMultiValue::Dictionary home;
    // Without a home address the dictionary stays empty, and the address, zipcode and town
    // elements are still written, with no text.
    if (FindFirstMatch(addresses, QLatin1String(KVAB_ADDRESS_HOME_LABEL), index))
        home = addresses.CopyDictionaryAtIndex(index);
    // Only the first entry with the label is taken, and a missing one gives "". An address without
    // a kind therefore appears in neither mail element, although MailOf may choose it for the
    // listing.
    auto labelled = [&index](const C_KVABMultiValue& values, const char* label) {
        return FindFirstMatch(values, QLatin1String(label), index) ? values.CopyValueAtIndex(index) : QString();
    };
    // The chain stops at the first write that fails, so the elements after it are then absent.
    return PutElement(file, "pseudo", person.CopyValue(KVAB_NICKNAME)) && PutElement(file, "firstname", first)
        && PutElement(file, "name", last) && PutElement(file, "fullname", first + QLatin1Char(' ') + last)
        && PutElement(file, "address", home.value(QLatin1String(KVAB_ADDRESS_STREET_KEY)))
        && PutElement(file, "zipcode", home.value(QLatin1String(KVAB_ADDRESS_ZIP_KEY)))
        && PutElement(file, "town", home.value(QLatin1String(KVAB_ADDRESS_CITY_KEY)))
        && PutElement(file, "phonehome", labelled(phones, KVAB_PHONE_HOME_LABEL))
        && PutElement(file, "phonemobile", labelled(phones, KVAB_PHONE_MOBILE_LABEL))
        && PutElement(file, "mail1", labelled(mails, KVAB_EMAIL_HOME_LABEL))
        && PutElement(file, "mail2", labelled(mails, KVAB_EMAIL_WORK_LABEL))
        && PutElement(file, "lastmodification", DateOf(person).text);
}

bool C_KVVaultContactMac::WritePicture(QFile& file, const C_KVABPerson& person)
{
    const QByteArray image = person.CopyImageData();
    // No picture is a success: the element is simply left out.
    if (image.isEmpty())
        return true;
    const QString raw = Work("macpic.tmp");
    const QString encoded = Work("macpic.b64");
    QFile::remove(raw);
    bool ok = true;
    QByteArray text;
    // A picture that cannot be stored, encoded or read back is left out and the backup goes on.
    // Only a failed write to the contact file itself makes the result false.
    if (WriteBytes(raw, image) && Base64::encode(raw, encoded) && ReadBytes(encoded, text))
        ok = Put(file, "<picture>") && Put(file, text) && Put(file, "</picture>");
    QFile::remove(raw);
    QFile::remove(encoded);
    return ok;
}

// Writes the vCard as base64 text. Unlike the picture it may not be skipped: PutMac has nothing
// else to rebuild the person from, so every failed step returns false.
bool C_KVVaultContactMac::WriteVCard(QFile& file, const C_KVABPerson& person)
{
    const QString card = Work("Maccontact.vcard");
    const QString encoded = Work("Maccontact.vcard.b64");
    QFile::remove(card);
    if (!WriteBytes(card, person.CopyVCardRepresentation())) {
        QFile::remove(card);
        return false;
    }
    QFile::remove(encoded);
    const bool coded = Base64::encode(card, encoded);
    // The uncoded card is removed before the outcome is looked at, so it goes whether or not the
    // encoding worked.
    QFile::remove(card);
    QByteArray text;
    return coded && ReadBytes(encoded, text) && Put(file, text);
}

e_KVNetResult C_KVVaultContactMac::Req_GET(uint64_t, const I_KVDataInfo* item, QString& localPath, e_KVGetRole)
{
    C_Locked locked(m_locker, "C_KVVaultContactMac::Req_GET() is locked, waiting");
    const auto* record = dynamic_cast<const C_KVDataContactsInfo*>(item);
    if (!record) {
        Error(QStringLiteral("C_KVVaultContactMac::Req_GET() Invalid DataInfo"));
        return KVNET_BAD_PARAMETER;
    }
    Trace(QStringLiteral("C_KVVaultContactMac::Req_GET() ") + record->GetID());
    // An earlier file at this path must be gone before the new one is created; if it cannot be
    // removed, the request ends with that file still in place.
    if (QFile::exists(localPath) && !QFile::remove(localPath)) {
        Error(QStringLiteral("C_KVVaultContactMac::Req_GET : can't overwrite output file"));
        return KVNET_FAILURE;
    }
    QFile file(localPath);
    if (!OpenPrivate(file, QIODevice::WriteOnly)) {
        Error(QStringLiteral("C_KVVaultContactMac::Req_GET : can't create contact file"));
        return KVNET_FAILURE;
    }
    // Must come before WritePicture and WriteVCard, which put their working files in this
    // directory.
    ForcePrivateDirectory(tmppath());
    bool ok = Put(file, "<contact>");
    const QList<C_KVABPerson> found = GetSharedAddressBook()->CopyArrayOfMatchingPeople(KVAB_UID, record->GetID());
    // The UID must lead to exactly one person. Otherwise the root element is closed, so that the
    // file stays well formed, but the request still fails.
    if (found.size() != 1) {
        Put(file, "</contact>");
        file.close();
        return KVNET_FAILURE;
    }
    const C_KVABPerson& person = found.first();
    ok = ok && WriteContact(file, person) && WritePicture(file, person);
    // From here on the write stands before "&& ok", so it is done even after an earlier failure.
    // If WriteContact fails, for example, the vCard and the closing tags are still attempted,
    // while ok stays false.
    ok = Put(file, "<sourceprovider>mac</sourceprovider><data>") && ok;
    ok = WriteVCard(file, person) && ok;
    ok = Put(file, "</data></contact>") && ok;
    file.close();
    // Closing flushes what is still buffered, so an error such as a full disk may show only now;
    // the file's error is therefore read after close().
    return ok && file.error() == QFileDevice::NoError ? KVNET_OK : KVNET_FAILURE;
}

// Restores a person from the vCard in the "data" element, then lays the separate picture over it.
// It adds the person without looking for one already there; that search belongs to Req_EXIST.
e_KVNetResult C_KVVaultContactMac::PutMac(const QDomElement& root)
{
    const QString data = ChildText(root, "data");
    if (data.isEmpty()) {
        Error(QStringLiteral("C_KVVaultContactMac::Req_PUT() no vCard in the contact file"));
        return KVNET_FAILURE;
    }
    const QString encoded = Work("contact.b64");
    const QString card = Work("contact.vcard");
    QFile::remove(encoded);
    if (!WriteBytes(encoded, data.toLatin1())) {
        Error(QStringLiteral("C_KVVaultContactMac::Req_PUT() cannot write ") + encoded);
        return KVNET_FAILURE;
    }
    QFile::remove(card);
    if (!Base64::decode(encoded, card)) {
        Error(QStringLiteral("C_KVVaultContactMac::Req_PUT() cannot decode the vCard"));
        return KVNET_FAILURE;
    }
    QFile::remove(encoded);
    QByteArray bytes;
    const bool read = ReadBytes(card, bytes);
    // A card that could not be read back becomes a null person, so the one IsNull() test below
    // covers both an unreadable file and data that is no vCard. The working file is removed before
    // that test, on either outcome.
    C_KVABPerson person = read ? C_KVABPerson::CreateWithVCardRepresentation(bytes) : C_KVABPerson();
    QFile::remove(card);
    if (person.IsNull()) {
        Error(QStringLiteral("C_KVVaultContactMac::Req_PUT() the data is not a vCard"));
        return KVNET_FAILURE;
    }

    const QString picture = ChildText(root, "picture");
    if (!picture.isEmpty()) {
        const QString picture64 = Work("macpic.b64");
        const QString pictureData = Work("macpic.dat");
        QFile::remove(picture64);
        QByteArray image;
        // The picture is optional here too: if a step fails, the person keeps whatever the vCard
        // gave and is still restored.
        if (WriteBytes(picture64, picture.toLatin1()) && Base64::decode(picture64, pictureData)
            && ReadBytes(pictureData, image))
            person.SetImageData(image);
        QFile::remove(picture64);
        QFile::remove(pictureData);
    }

    I_KVAddressBook* book = GetSharedAddressBook();
    // Adding and saving must both succeed; Save() is not tried when the add has failed.
    if (!book->AddRecord(person) || !book->Save()) {
        Error(QStringLiteral("C_KVVaultContactMac::Req_PUT() cannot add the person to the address book"));
        return KVNET_FAILURE;
    }
    return KVNET_OK;
}

e_KVNetResult C_KVVaultContactMac::PutFields(const QDomElement& root)
{
    // The contact files of other address books keep their fields in a section of their own.
    const QDomElement common = root.firstChildElement(QStringLiteral("common"));
    // When there is no such section, the fields are looked for directly under the root.
    const QDomElement fields = common.isNull() ? root : common;
    const QString pseudo = HexField(fields, { "pseudo" });
    const QString first = HexField(fields, { "firstname" });
    // Files differ in their element names, so the alternatives are tried in turn; "name" is the
    // one WriteContact uses for the last name.
    const QString last = HexField(fields, { "lastname", "name" });
    const QString street = HexField(fields, { "address" });
    const QString zip = HexField(fields, { "zipcode" });
    const QString town = HexField(fields, { "town" });
    const QString phoneHome = HexField(fields, { "phonehome", "phone" });
    const QString phoneMobile = HexField(fields, { "phonemobile" });
    const QString mail1 = HexField(fields, { "mail1", "mail" });
    const QString mail2 = HexField(fields, { "mail2" });
    // One field with text is enough. Without this test, a file with none of the known elements
    // would add a blank person to the address book.
    bool any = false;
    for (const QString* value :
        { &pseudo, &first, &last, &street, &zip, &town, &phoneHome, &phoneMobile, &mail1, &mail2 })
        any = any || !value->isEmpty();
    if (!any) {
        Error(QStringLiteral("C_KVVaultContactMac::Req_PUT() the contact file holds no field"));
        return KVNET_FAILURE;
    }

    C_KVABPerson person = C_KVABPerson::Create();
    person.SetValue(KVAB_FIRST_NAME, first);
    person.SetValue(KVAB_LAST_NAME, last);
    person.SetValue(KVAB_NICKNAME, pseudo);
    C_KVABMultiValue::Dictionary home;
    home.insert(QLatin1String(KVAB_ADDRESS_STREET_KEY), street);
    home.insert(QLatin1String(KVAB_ADDRESS_CITY_KEY), town);
    home.insert(QLatin1String(KVAB_ADDRESS_ZIP_KEY), zip);
    C_KVABMultiValue addresses;
    addresses.Add(home, QLatin1String(KVAB_ADDRESS_HOME_LABEL));
    person.SetValue(KVAB_ADDRESS, addresses);
    C_KVABMultiValue phones;
    // These labels are the ones FindFirstMatch looks for in MailOf and WriteContact, so a restored
    // contact is read back under the same kinds.
    phones.Add(phoneHome, QLatin1String(KVAB_PHONE_HOME_LABEL));
    phones.Add(phoneMobile, QLatin1String(KVAB_PHONE_MOBILE_LABEL));
    person.SetValue(KVAB_PHONE, phones);
    C_KVABMultiValue mails;
    // Both addresses are added even when empty. MailOf allows for that: with mail1 "" and mail2
    // "w" it passes over the home entry and returns "w".
    mails.Add(mail1, QLatin1String(KVAB_EMAIL_HOME_LABEL));
    mails.Add(mail2, QLatin1String(KVAB_EMAIL_WORK_LABEL));
    person.SetValue(KVAB_EMAIL, mails);

    I_KVAddressBook* book = GetSharedAddressBook();
    if (!book->AddRecord(person) || !book->Save()) {
        Error(QStringLiteral("C_KVVaultContactMac::Req_PUT() cannot add the person to the address book"));
        return KVNET_FAILURE;
    }
    return KVNET_OK;
}

e_KVNetResult C_KVVaultContactMac::Req_PUT(uint64_t, const QString& localPath, I_KVDataInfo*, bool, e_KVCrypto)
{
    C_Locked locked(m_locker, "C_KVVaultContactMac::Req_PUT() is locked, waiting");
    // Declared outside the call so that the parsed document lives as long as root is in use.
    QDomDocument document;
    // The four texts are the messages for a missing file, one that cannot be opened, one that is
    // not XML and one with the wrong root. Each of these failures has to come back as a null
    // element.
    const QDomElement root = kvcontacts::ReadContactFile(localPath, document,
        { "C_KVVaultContactMac::Req_PUT() -> source file does not exists",
            "C_KVVaultContactMac::Req_PUT : couldn't open source file as read only",
            "C_KVVaultContactMac::Req_PUT could not fill XML doc with file content",
            "C_KVVaultContactMac::Req_PUT source file is not a valid KVXMLcontact" });
    if (root.isNull())
        return KVNET_FAILURE;
    ForcePrivateDirectory(tmppath());
    // Only Req_GET's own mark leads to the vCard path; a file with another provider, or with none,
    // is restored field by field.
    if (ChildText(root, "sourceprovider") == QLatin1String("mac"))
        return PutMac(root);
    return PutFields(root);
}
