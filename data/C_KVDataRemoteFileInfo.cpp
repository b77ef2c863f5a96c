/*
 * Describes one file kept on a remote service and fills that description from several sources.
 * Import takes a listing line, BuildFrom another record, ChildClassDeSerialize the saved text
 * (through ReadLegacy for version 0) and RestoreFromMetaData a meta data string.
 * ChildClassSerialize and BuildMetaData write directory ID, digest and cipher out again. Readers
 * and writers are tied by key names and fixed field positions, so a change on one side needs the
 * same change on the other.
 */
#include "data/C_KVDataRemoteFileInfo.h"

#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataMailInfo.h"
#include "data/C_KVItemMetaData.h"
#include "data/C_KVVersionInfo.h"
#include "data/KVItemFileName.h"
#include "data/KVRecordDate.h"
#include "foundation/C_KVFLU.h"
#include "foundation/C_KVToolCrypt.h"
#include "foundation/I_KVCentreAccess.h"
#include "foundation/KVPaths.h"
#include "foundation/KVStringUtils.h"

namespace {
const QString kName = QStringLiteral("name");
const QString kDigest = QStringLiteral("digest");
const QString kCrypto = QStringLiteral("crypto");
const QString kFormer = QStringLiteral("former");
const QString kDeposit = QStringLiteral("dput");
const QString kDirectory = QStringLiteral("did");
const QString kHash = QStringLiteral("hash");
// These minimums follow the highest index read: Import uses fields up to 6 without a test of its
// own, ReadLegacy up to 13, and up to 18 in the full form.
constexpr int kListingFields = 7;
constexpr int kLegacyFields = 14;
constexpr int kLegacyFullFields = 19;
constexpr int kVersion1Fields = 8;

// The service writes its own clock; the setting "delta_server_time" holds how far it runs ahead of
// ours, in seconds. Computed on the plain reading, so that a change of daylight saving time shifts
// nothing.
QString CorrectDepositDate(const QString& serviceDate)
{
    // With a setting of 120, a service time of 12:02:00 becomes 12:00:00. Without centre access or
    // setting the date is only rewritten in the record format, and one that cannot be parsed
    // becomes empty.
    QDateTime date = KVParseRecordDate(serviceDate);
    if (!date.isValid())
        return QString();
    if (I_KVCentreAccess* access = GetCentreAccess()) {
        const QString delta = access->GetConfValue(QStringLiteral("delta_server_time"));
        if (!delta.isEmpty())
            date = date.addSecs(-KVStrToInt(delta));
    }
    return KVRecordDateText(date);
}
} // namespace

C_KVDataRemoteFileInfo::C_KVDataRemoteFileInfo()
    : m_crypto(NOT_CRYPTED)
{
    GetDisplayInfo()->SetIcon(KVICON_FILE);
}

C_KVDataRemoteFileInfo::C_KVDataRemoteFileInfo(const C_KVDataRemoteFileInfo& other)
    : C_KVDataWithName(other)
    , m_crypto(other.m_crypto)
    , m_serverDirectoryID(other.m_serverDirectoryID)
    , m_digest(other.m_digest)
    , m_depositDate(other.m_depositDate)
{
    // The copy gets new display info made from its name and the file icon, so a caption set on the
    // source, as ReadLegacy does, is not taken over.
    SetDisplayInfo(C_KVDisplayInfo(GetName(), KVICON_FILE));
}

C_KVDataRemoteFileInfo::~C_KVDataRemoteFileInfo() = default;

bool C_KVDataRemoteFileInfo::GetCapability(e_KVDataCap cap) const
{
    return cap == KVDATACAP_PATH || cap == KVDATACAP_FILE || cap == KVDATACAP_REMOTE;
}

I_KVDataInfo* C_KVDataRemoteFileInfo::Clone() const
{
    return new C_KVDataRemoteFileInfo(*this);
}

// Must run after SetMetaData, since it reads the stored meta data. A mail loses its hash, a
// contact takes the one in its meta data, and other types keep what they have.
void C_KVDataRemoteFileInfo::HashFromMetaData()
{
    const C_KVItemMetaData data(GetMetaData());
    const int type = data.Type();
    if (type == KVTYPE_MAIL)
        SetHashData(QString());
    else if (type == KVTYPE_CONTACT)
        SetHashData(data.Value(kHash));
}

bool C_KVDataRemoteFileInfo::Import(
    const QString& line, const QString& rootPath, int vaultID, const QString& applicationData)
{
    QStringList fields;
    if (!ImportListingHead(line, kListingFields, QStringLiteral("F"), QStringLiteral("D"),
            QStringLiteral("C_KVDataRemoteFileInfo"), QStringLiteral("Directory, not a file"), rootPath, vaultID,
            applicationData, fields))
        return false;
    SetSize(static_cast<uint64_t>(KVStrToInt(fields.at(2))));
    // Added to the attributes already present, so that those set while the head of the line was
    // read are not lost.
    SetAllAttributes(GetAllAttributes() | KVRightsToAttributes(fields.at(3)));
    SetDateLastModif(fields.at(4));
    m_depositDate = CorrectDepositDate(fields.at(5));
    m_serverDirectoryID = fields.at(6);
    // The optional fields are tested by the highest index each step needs, so shorter lines still
    // import with less detail.
    if (fields.size() > 7)
        m_formerPath = fields.at(7);
    if (fields.size() > 9) {
        // A single space is how the service writes "no meta data".
        SetMetaData(fields.at(9) == QLatin1String(" ") ? QString() : fields.at(9));
        HashFromMetaData();
    }
    // Fields 10 to 13 are taken together or not at all: a line of 12 fields has a digest and a
    // cipher, yet both are left alone.
    if (fields.size() > 13) {
        m_digest = fields.at(10);
        QString cipher = fields.at(11);
        m_crypto = StringToCrypto(SupprEndL(cipher));
        const int32_t count = static_cast<int32_t>(KVStrToInt(fields.at(12)));
        if (count > 0)
            SetVersionInfo(new C_KVVersionInfo(count, static_cast<uint64_t>(KVStrToInt(fields.at(13)))));
    }
    return true;
}

// The base class has the first say, and its success ends the work. Otherwise the source's type
// decides how a name is made; a null source or an unlisted type gives false.
bool C_KVDataRemoteFileInfo::BuildFrom(const C_KVDataInfo* source, int32_t vaultID)
{
    if (C_KVDataInfo::BuildFrom(source, vaultID))
        return true;
    if (!source)
        return false;
    // GetType() is what justifies the static casts below: a type reported by a class other than
    // the one named here would make them invalid.
    switch (source->GetType()) {
    case KVTYPE_FILE:
        SetName(static_cast<const C_KVDataFileInfo*>(source)->GetName());
        // The source holds the plain size, while this record is given the size the file has once
        // encrypted.
        SetSize(C_KVToolCrypt::GetCryptedSize(source->GetSize()));
        return true;
    case KVTYPE_MAIL: {
        // The subject is cut by UTF-8 bytes, not characters, so accented text keeps fewer letters.
        // The ID goes into the suffix, which for ID 42 is "_#42.eml", so mails with the same
        // subject get different suffixes.
        const QString subject
            = KVLeftUtf8Bytes(static_cast<const C_KVDataMailInfo*>(source)->GetMailSubject(), kStoredSubjectBytes);
        SetName(KVItemFileName(subject, QStringLiteral("_#") + source->GetID() + QStringLiteral(".eml")));
        return true;
    }
    case KVTYPE_BOOKMARK:
    case KVTYPE_CONTACT:
        SetName(KVItemFileName(source->GetID(), QStringLiteral(".xml")));
        return true;
    case KVTYPE_REMOTE_FILE: {
        const auto* remote = static_cast<const C_KVDataRemoteFileInfo*>(source);
        // The name first: it would otherwise replace the copied ID with path + name.
        SetName(remote->GetName());
        SetID(remote->GetID());
        m_serverDirectoryID = remote->m_serverDirectoryID;
        m_crypto = remote->m_crypto;
        m_digest = remote->m_digest;
        SetMetaData(remote->GetMetaData());
        m_depositDate = remote->m_depositDate;
        return true;
    }
    default:
        return false;
    }
}

QString C_KVDataRemoteFileInfo::ChildClassSerialize() const
{
    C_KVFLU fields;
    fields.AddParam(kName, GetName());
    fields.AddParam(kDigest, m_digest);
    // Written as a number here but as text by CryptoToString in BuildMetaData; each reader must
    // use the matching conversion.
    fields.AddParam(kCrypto, QString::number(static_cast<int32_t>(m_crypto)));
    fields.AddParam(kDeposit, m_depositDate);
    fields.AddParam(kDirectory, m_serverDirectoryID);
    return fields.GetFLUString();
}

// Version 0 is the text split at "|", version 1 the keyed form that ChildClassSerialize writes.
// Any other version is refused before a member changes.
bool C_KVDataRemoteFileInfo::ChildClassDeSerialize(QString& text, int version)
{
    if (version == 0)
        return ReadLegacy(text);
    if (version != 1)
        return false;
    C_KVFLU fields;
    fields.SetFLUString(text);
    SetName(fields.GetParam(kName));
    m_digest = fields.GetParam(kDigest);
    m_crypto = static_cast<e_KVCrypto>(static_cast<int32_t>(KVStrToInt(fields.GetParam(kCrypto))));
    m_formerPath = fields.GetParam(kFormer);
    m_depositDate = fields.GetParam(kDeposit);
    m_serverDirectoryID = fields.GetParam(kDirectory);
    return true;
}

// Reads by position. A text of fewer than 14 fields is refused with the record untouched; one of
// 14 to 18 fields is read without digest, cipher, version and ID.
bool C_KVDataRemoteFileInfo::ReadLegacy(const QString& text)
{
    const QStringList fields = Split(text, QLatin1Char('|'));
    if (fields.size() < kLegacyFields)
        return false;
    SetVersionInfo(nullptr);
    SetAbsoluteName(fields.at(1));
    GetDisplayInfo()->SetCaption(ExtractName(fields.at(2)));
    SetSize(static_cast<uint64_t>(KVStrToInt(fields.at(3))));
    SetAllAttributes(KVRightsToAttributes(fields.at(4)));
    SetDateLastModif(fields.at(5));
    // Taken as it stands, unlike in Import: a second clock correction would shift a saved date
    // again.
    m_depositDate = fields.at(6);
    SetVaultID(static_cast<int32_t>(KVStrToInt(fields.at(7))));
    SetApplicationData(fields.at(8));
    m_serverDirectoryID = fields.at(9);
    m_formerPath = fields.at(10);
    // Field 4 has replaced all attributes above, so the numeric ones must be added after it, not
    // before.
    SetAllAttributes(GetAllAttributes() | static_cast<uint64_t>(KVStrToInt(fields.at(11))));
    SetMetaData(fields.at(13));
    if (fields.size() >= kLegacyFullFields) {
        m_digest = fields.at(14);
        m_crypto = static_cast<e_KVCrypto>(static_cast<int32_t>(KVStrToInt(fields.at(15))));
        const int32_t count = static_cast<int32_t>(KVStrToInt(fields.at(16)));
        if (count > 0)
            SetVersionInfo(new C_KVVersionInfo(count, static_cast<uint64_t>(KVStrToInt(fields.at(17)))));
        // A 0 in this field leaves the ID as it was.
        if (KVStrToInt(fields.at(18)) > 0)
            SetID(fields.at(18));
    }
    HashFromMetaData();
    // Old texts wrote folders of the service as file records marked "D".
    if (fields.at(0) == QLatin1String("D")) {
        // The record is already filled when false is returned; the attribute lets a caller tell an
        // old folder from a text that could not be read.
        SetAttribute(KVATTRIBUTE_LEGACY_DIRECTORY, true);
        return false;
    }
    return true;
}

// Uses the same three keys that RestoreFromMetaData looks up for version "2".
QString C_KVDataRemoteFileInfo::BuildMetaData() const
{
    return C_KVItemMetaData::Build(KVTYPE_REMOTE_FILE,
        { { kDirectory, m_serverDirectoryID }, { kDigest, m_digest }, { kCrypto, CryptoToString(m_crypto) } });
}

bool C_KVDataRemoteFileInfo::RestoreFromMetaData(const QString& meta)
{
    const C_KVItemMetaData data(meta);
    if (data.Type() != KVTYPE_REMOTE_FILE)
        return false;
    const QStringList fields = data.Fields();
    if (fields.isEmpty())
        return false;
    if (fields.at(0) == QLatin1String("1")) {
        // Version 1 is read by position, so the count must be exact: with a field more or less,
        // the values might land in the wrong members.
        if (fields.size() != kVersion1Fields) {
            C_KVItemMetaData::ReportError(
                QStringLiteral("C_KVDataRemoteFileInfo::RestoreFromMetaData() metadata version 1 not correct ")
                + data.Text());
            return false;
        }
        SetVersionInfo(nullptr);
        m_serverDirectoryID = fields.at(2);
        m_digest = fields.at(3);
        m_crypto = static_cast<e_KVCrypto>(static_cast<int32_t>(KVStrToInt(fields.at(4))));
        const int32_t count = static_cast<int32_t>(KVStrToInt(fields.at(5)));
        if (count > 0)
            SetVersionInfo(new C_KVVersionInfo(count, static_cast<uint64_t>(KVStrToInt(fields.at(6)))));
        const uint64_t versionID = static_cast<uint64_t>(KVStrToInt(fields.at(7)));
        // Version info exists here only when the count in field 5 was positive, because it was
        // cleared above; without it there is nothing to hold the version ID.
        if (versionID != 0 && GetVersionInfo())
            GetVersionInfo()->SetVersionID(versionID);
        return true;
    }
    if (fields.at(0) == QLatin1String("2")) {
        m_serverDirectoryID = data.Value(kDirectory);
        m_digest = data.Value(kDigest);
        m_crypto = StringToCrypto(data.Value(kCrypto));
        return false;
    }
    C_KVItemMetaData::ReportError(
        QStringLiteral("C_KVDataRemoteFileInfo::RestoreFromMetaData() unknow metadata version") + data.Text());
    return false;
}
