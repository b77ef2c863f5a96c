/*
 * Holds a contact record and moves it between its forms: the keyed text of version 1, the old "|"
 * text of version 0, and the meta data built for a stored item. All the readers fill the same
 * members, and the ID is a checksum over some of them. That ID is made on demand and then kept, so
 * fields belong in place before the first GetID, or GenerateID has to follow a change. SetVaultID
 * can overwrite the provider, which makes its place among the other setters matter.
 */
#include "data/C_KVDataContactsInfo.h"

#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVItemMetaData.h"
#include "foundation/C_KVFLU.h"
#include "foundation/C_KVToolCRC.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"

namespace {
// Used by both the serialized text and the meta data, as is the phone key, while the name keys
// differ ("sname" in one, "alias" in the other). Changing this value changes both formats.
const QString kMail = QStringLiteral("mail");
const QString kShortName = QStringLiteral("sname");
const QString kFirstName = QStringLiteral("fname");
const QString kLastName = QStringLiteral("lname");
const QString kPhone = QStringLiteral("phone");
const QString kProvider = QStringLiteral("sp");
const QString kSourceID = QStringLiteral("id");
const QString kMetaProvider = QStringLiteral("provider");
const QString kMetaAlias = QStringLiteral("alias");
const QString kMetaFirstName = QStringLiteral("firstname");
const QString kMetaLastName = QStringLiteral("lastname");
const QString kMetaHash = QStringLiteral("hash");
// ReadLegacy reads indexes up to 14 on the strength of this minimum and tests separately for index
// 16.
constexpr int kLegacyFields = 16;
constexpr unsigned long kTraceTag = 1;

e_KVContactsSourceProvider ToProvider(const QString& text)
{
    return static_cast<e_KVContactsSourceProvider>(static_cast<int32_t>(KVStrToInt(text)));
}

// The provider travels as its enum number, e.g. KVCONTACTS_PROVIDER_THUNDERBIRD as "3", so the
// enum values are part of the stored formats and must not be renumbered.
QString ProviderText(e_KVContactsSourceProvider provider)
{
    return IntToStr(static_cast<uint32_t>(provider));
}
} // namespace

C_KVDataContactsInfo::C_KVDataContactsInfo()
    : m_provider(KVCONTACTS_PROVIDER_NONE)
{
}

C_KVDataContactsInfo::C_KVDataContactsInfo(const C_KVDataContactsInfo& other)
    : C_KVDataInfo(other)
    , m_mail(other.m_mail)
    , m_shortName(other.m_shortName)
    , m_firstName(other.m_firstName)
    , m_lastName(other.m_lastName)
    , m_phone(other.m_phone)
    , m_sourceID(other.m_sourceID)
    , m_provider(other.m_provider)
{
}

C_KVDataContactsInfo::~C_KVDataContactsInfo() = default;

I_KVDataInfo* C_KVDataContactsInfo::Clone() const
{
    return new C_KVDataContactsInfo(*this);
}

// The base getter is called by its full name because a plain GetID() here would call itself
// without end. Once stored, the ID does not follow later changes made through the setters of this
// class.
const QString& C_KVDataContactsInfo::GetID() const
{
    if (C_KVDataInfo::GetID().isEmpty())
        StoreGeneratedID(MakeID());
    return C_KVDataInfo::GetID();
}

QString C_KVDataContactsInfo::MakeID() const
{
    const QChar mark(QLatin1Char('#'));
    const QString text
        = GetAbsolutePath() + mark + m_mail + mark + m_shortName + mark + m_firstName + mark + m_lastName;
    QString id = C_KVToolCRC::crcStr(text).mid(1);
    KVReport(QStringLiteral("GENERATE ID Contact : ") + text + QStringLiteral(" : ") + id, KVREPORT_FULL, kTraceTag);
    return id;
}

void C_KVDataContactsInfo::GenerateID()
{
    SetID(MakeID());
}

// Vault 110200, for example, sets KVCONTACTS_PROVIDER_THUNDERBIRD. A vault that is not listed
// leaves the provider as it was.
void C_KVDataContactsInfo::SetVaultID(int32_t vaultID)
{
    C_KVDataInfo::SetVaultID(vaultID);
    switch (vaultID) {
    case 110300:
        m_provider = KVCONTACTS_PROVIDER_OUTLOOK;
        break;
    case 110400:
        m_provider = KVCONTACTS_PROVIDER_WINCONTACT;
        break;
    case 110200:
        m_provider = KVCONTACTS_PROVIDER_THUNDERBIRD;
        break;
    case 110100:
        m_provider = KVCONTACTS_PROVIDER_OE;
        break;
    case 110500:
        m_provider = KVCONTACTS_PROVIDER_MAC;
        break;
    default:
        break;
    }
}

bool C_KVDataContactsInfo::BuildFrom(const C_KVDataInfo* source, int32_t vaultID)
{
    if (C_KVDataInfo::BuildFrom(source, vaultID)) {
        GetDisplayInfo()->SetIcon(KVICON_CONTACT);
        return true;
    }
    // Reached only when the common conversion declined. The type check is what makes the cast
    // below valid.
    if (!source || source->GetType() != KVTYPE_CONTACT)
        return false;
    const auto* contact = static_cast<const C_KVDataContactsInfo*>(source);
    // Reading through GetID makes the source generate a missing ID first, so both records end up
    // with the same one.
    SetID(contact->GetID());
    SetMetaData(contact->GetMetaData());
    m_mail = contact->m_mail;
    m_shortName = contact->m_shortName;
    m_firstName = contact->m_firstName;
    m_lastName = contact->m_lastName;
    m_phone = contact->m_phone;
    m_provider = contact->m_provider;
    m_sourceID = contact->m_sourceID;
    return true;
}

QString C_KVDataContactsInfo::ChildClassSerialize() const
{
    C_KVFLU fields;
    fields.AddParam(kMail, m_mail);
    fields.AddParam(kShortName, m_shortName);
    fields.AddParam(kFirstName, m_firstName);
    fields.AddParam(kLastName, m_lastName);
    fields.AddParam(kPhone, m_phone);
    fields.AddParam(kProvider, ProviderText(m_provider));
    fields.AddParam(kSourceID, m_sourceID);
    return fields.GetFLUString();
}

// Version 1 is the keyed text of ChildClassSerialize, so a key added there has to be read here
// too. An unknown version is refused with the record untouched.
bool C_KVDataContactsInfo::ChildClassDeSerialize(QString& text, int version)
{
    if (version == 0)
        return ReadLegacy(text);
    if (version != 1)
        return false;
    C_KVFLU fields;
    fields.SetFLUString(text);
    m_mail = fields.GetParam(kMail);
    m_shortName = fields.GetParam(kShortName);
    m_firstName = fields.GetParam(kFirstName);
    m_lastName = fields.GetParam(kLastName);
    m_phone = fields.GetParam(kPhone);
    m_provider = ToProvider(fields.GetParam(kProvider));
    m_sourceID = fields.GetParam(kSourceID);
    return true;
}

void C_KVDataContactsInfo::Reset()
{
    m_mail.clear();
    m_shortName.clear();
    m_firstName.clear();
    m_lastName.clear();
    m_phone.clear();
    m_sourceID.clear();
    SetHashData(QString());
    SetApplicationData(QString());
    SetDateLastModif(QString());
    SetMetaData(QString());
    m_provider = KVCONTACTS_PROVIDER_NONE;
    SetAllAttributes(0);
    // The base setter is named explicitly so that the provider switch of the override does not run
    // during a reset.
    C_KVDataInfo::SetVaultID(kNoVault);
    SetAbsolutePath(QStringLiteral("/"));
}

// Too few fields return false before Reset, so the record keeps its values. The legacy directory
// bit also returns false, but only after the members are filled, because ToFolder_OldCompatibility
// builds the folder from them.
bool C_KVDataContactsInfo::ReadLegacy(const QString& text)
{
    const QStringList fields = Split(text, QLatin1Char('|'));
    if (fields.size() < kLegacyFields)
        return false;
    Reset();
    SetHashData(fields.at(0));
    SetAbsolutePath(ExtractPath(fields.at(1)));
    m_shortName = ExtractName(fields.at(1));
    m_firstName = fields.at(2);
    m_lastName = fields.at(3);
    GetDisplayInfo()->SetCaption(ExtractName(fields.at(4)));
    m_mail = fields.at(5);
    m_phone = fields.at(6);
    m_provider = ToProvider(fields.at(7));
    m_sourceID = fields.at(8);
    // Comes after the provider field and wins over it for a contact root vault: provider "1" with
    // vault 110200 ends as KVCONTACTS_PROVIDER_THUNDERBIRD.
    SetVaultID(static_cast<int32_t>(KVStrToInt(fields.at(9))));
    // Combined by OR so that bits set since Reset cleared them are kept.
    SetAllAttributes(GetAllAttributes() | static_cast<uint64_t>(KVStrToInt(fields.at(10))));
    SetApplicationData(fields.at(11));
    SetSize(static_cast<uint64_t>(KVStrToInt(fields.at(12))));
    SetDateLastModif(fields.at(13));
    SetMetaData(fields.at(14));
    // A seventeenth field is a path that replaces the one cut from field 1; the short name taken
    // from field 1 stays.
    if (fields.size() > kLegacyFields)
        SetAbsolutePath(fields.at(16));
    return !GetAttribute(KVATTRIBUTE_LEGACY_DIRECTORY);
}

C_KVDataFolderInfo* C_KVDataContactsInfo::ToFolder_OldCompatibility() const
{
    if (!GetAttribute(KVATTRIBUTE_LEGACY_DIRECTORY))
        return nullptr;
    auto* folder = new C_KVDataFolderInfo(GetAbsolutePath() + m_shortName, GetVaultID(), GetApplicationData());
    folder->SetAllAttributes(GetAllAttributes());
    return folder;
}

QString C_KVDataContactsInfo::BuildMetaData() const
{
    return C_KVItemMetaData::Build(KVTYPE_CONTACT,
        { { kMetaProvider, ProviderText(m_provider) }, { kMetaAlias, m_shortName }, { kMail, m_mail },
            { kMetaFirstName, m_firstName }, { kMetaLastName, m_lastName }, { kPhone, m_phone },
            { kMetaHash, GetHashData() } });
}

// A wrong type or version is only reported and reading goes on; a text without a version is what
// stops it. Unknown keys are skipped, and a key missing from the text leaves its member unchanged.
bool C_KVDataContactsInfo::RestoreFromMetaData(const QString& meta)
{
    const C_KVItemMetaData data(meta);
    if (data.Type() != KVTYPE_CONTACT)
        C_KVItemMetaData::ReportError(QStringLiteral("C_KVDataContactsInfo::RestoreFromMetaData() metadata bad type ")
            + data.Text() + QStringLiteral(" try with corrupted data"));
    if (!data.HasVersion())
        return false;
    if (data.Version() != C_KVItemMetaData::kVersion2)
        C_KVItemMetaData::ReportError(
            QStringLiteral("C_KVDataContactsInfo::RestoreFromMetaData() metadata version not implemented ")
            + data.Text() + QStringLiteral(" try with version 2"));
    for (const C_KVItemMetaData::Entry& entry : data.Entries()) {
        if (entry.first == kMetaProvider)
            m_provider = ToProvider(entry.second);
        else if (entry.first == kMetaAlias)
            m_shortName = entry.second;
        else if (entry.first == kMail)
            m_mail = entry.second;
        else if (entry.first == kMetaFirstName)
            m_firstName = entry.second;
        else if (entry.first == kMetaLastName)
            m_lastName = entry.second;
        else if (entry.first == kPhone)
            m_phone = entry.second;
        else if (entry.first == kMetaHash)
            SetHashData(entry.second);
    }
    GetDisplayInfo()->SetCaption(
        m_mail.isEmpty() ? m_shortName : m_shortName + QStringLiteral(" (") + m_mail + QLatin1Char(')'));
    // A record rebuilt from a stored item carries the stored path and name at first.
    SetID(C_KVItemMetaData::StoredItemID(C_KVDataInfo::GetID()));
    return true;
}
