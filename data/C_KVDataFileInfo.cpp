/*
 * Describes a local file and converts it to and from serialized text and meta data, and builds one
 * from other kinds of record. The permissions are a pair, the flags and whether they were ever
 * read, and writers and readers have to keep the two together. ReadPermissions is where both
 * formats turn text back into that pair. Text of version 0 takes its own path through ReadLegacy,
 * which leaves the permissions alone.
 */
#include "data/C_KVDataFileInfo.h"

#include "data/C_KVItemMetaData.h"
#include "data/KVItemFileName.h"
#include "foundation/C_KVFLU.h"
#include "foundation/KVPaths.h"
#include "foundation/KVStringUtils.h"

namespace {
const QString kName = QStringLiteral("name");
const QString kPermissions = QStringLiteral("permissions");
// Beside "permissions" 0 when nobody read the mode: readers that do not know it take 0 as no mode,
// and a 0 without it stays the mode 000 that was read, as records of earlier versions wrote it.
const QString kPermissionsUnknown = QStringLiteral("permissions_unknown");
const QString kHidden = QStringLiteral("hidden");
const QString kSystem = QStringLiteral("system");
const QString kReadOnly = QStringLiteral("readonly");
// The file's own size: what the service stores is the enciphered copy, longer than the file.
const QString kUserSize = QStringLiteral("size");
// The highest index ReadLegacy reads is 10, so eleven fields are the least it can work with.
constexpr int kLegacyFields = 11;

// The number is the value of Qt's flags, not a Unix octal mode: "24576" is 0x6000, ReadOwner
// together with WriteOwner.
QFile::Permissions ToPermissions(const QString& text)
{
    return QFile::Permissions(static_cast<int>(KVStrToInt(text)));
}
} // namespace

C_KVDataFileInfo::C_KVDataFileInfo()
{
    GetDisplayInfo()->SetIcon(KVICON_FILE);
}

C_KVDataFileInfo::C_KVDataFileInfo(const QString& absoluteName, int32_t vaultID, const QString& applicationData)
    : C_KVDataWithName(absoluteName)
{
    // Stored directly: the parent of a new record must not be made while the record is built.
    C_KVDataInfo::SetVaultID(vaultID);
    SetApplicationData(applicationData);
    // Replaces the whole display info; the name is already there because the base constructor has
    // split it from the path.
    SetDisplayInfo(C_KVDisplayInfo(GetName(), KVICON_FILE));
}

C_KVDataFileInfo::C_KVDataFileInfo(
    const QString& folder, const QString& name, int32_t vaultID, const QString& applicationData)
    : C_KVDataWithName(folder, name)
{
    C_KVDataInfo::SetVaultID(vaultID);
    SetApplicationData(applicationData);
    SetDisplayInfo(C_KVDisplayInfo(GetName(), KVICON_FILE));
}

C_KVDataFileInfo::C_KVDataFileInfo(const C_KVDataFileInfo& other)
    : C_KVDataWithName(other)
    , m_permissions(other.m_permissions)
    , m_hasPermissions(other.m_hasPermissions)
{
}

C_KVDataFileInfo::~C_KVDataFileInfo() = default;

bool C_KVDataFileInfo::GetCapability(e_KVDataCap cap) const
{
    return cap == KVDATACAP_PATH || cap == KVDATACAP_FILE;
}

I_KVDataInfo* C_KVDataFileInfo::Clone() const
{
    return new C_KVDataFileInfo(*this);
}

// The switch runs only when the common conversion declined, and it then decides the name by the
// type of the source. The casts rely on that type: a new case that reads a name must be a kind
// derived from C_KVDataWithName.
bool C_KVDataFileInfo::BuildFrom(const C_KVDataInfo* source, int32_t vaultID)
{
    if (C_KVDataInfo::BuildFrom(source, vaultID))
        return true;
    if (!source)
        return false;
    switch (source->GetType()) {
    case KVTYPE_FILE: {
        const auto* file = static_cast<const C_KVDataFileInfo*>(source);
        // The name first: it would otherwise replace the copied ID with path + name.
        SetName(file->GetName());
        SetID(file->GetID());
        SetMetaData(file->GetMetaData());
        return true;
    }
    case KVTYPE_MAIL:
        SetName(KVItemFileName(source->GetDisplayInfo()->GetCaption(), QStringLiteral(".eml")));
        return true;
    case KVTYPE_BOOKMARK:
    case KVTYPE_CONTACT:
        SetName(KVItemFileName(source->GetDisplayInfo()->GetCaption(), QStringLiteral(".xml")));
        return true;
    case KVTYPE_REMOTE_FILE:
        SetName(static_cast<const C_KVDataWithName*>(source)->GetName());
        return true;
    default:
        return false;
    }
}

QString C_KVDataFileInfo::ChildClassSerialize() const
{
    const QString& name = GetName();
    QString text;
    // Only a size estimate to spare reallocations; a longer text still grows as needed.
    text.reserve(40 + name.size());
    C_KVFLU::AppendParam(text, kName, name);
    // The flags are never negative: written as QString::number writes them, without its temporary.
    C_KVFLU::AppendParam(
        text, kPermissions, static_cast<unsigned long long>(m_hasPermissions ? static_cast<int>(m_permissions) : 0));
    // Written only for an unread mode. A file whose mode really is 000 gets "permissions" 0
    // without this mark, and ReadPermissions tells the two apart by it.
    if (!m_hasPermissions)
        C_KVFLU::AppendParam(text, kPermissionsUnknown, 1ULL);
    C_KVFLU::AppendEnd(text);
    return text;
}

bool C_KVDataFileInfo::ChildClassDeSerialize(QString& text, int version)
{
    if (version == 0)
        return ReadLegacy(text);
    if (version != 1)
        return false;
    C_KVFLU fields;
    fields.SetFLUString(text);
    SetName(fields.GetParam(kName));
    ReadPermissions(fields.GetParam(kPermissions), StrToBool(fields.GetParam(kPermissionsUnknown)));
    return true;
}

QString C_KVDataFileInfo::PermissionsText() const
{
    return m_hasPermissions ? QString::number(static_cast<int>(m_permissions)) : QString();
}

// An empty text, or "0" with the mark, means unknown. "0" without the mark is the known mode 000,
// and "24576" is taken as known even with the mark. The known case goes through SetPermissions,
// which also sets m_hasPermissions; the unknown case has to clear both members itself.
void C_KVDataFileInfo::ReadPermissions(const QString& text, bool unknown)
{
    // Records of earlier versions left the field out when nobody read the mode.
    if (text.isEmpty() || (unknown && KVStrToInt(text) == 0)) {
        m_permissions = QFile::Permissions();
        m_hasPermissions = false;
        return;
    }
    SetPermissions(ToPermissions(text));
}

// Fewer than eleven fields return false with the record unchanged. The legacy directory bit is
// tested last, so a refused folder text has already filled this record and it should not be used
// as a file.
bool C_KVDataFileInfo::ReadLegacy(const QString& text)
{
    const QStringList fields = Split(text, QLatin1Char('|'));
    if (fields.size() < kLegacyFields)
        return false;
    SetAbsoluteName(fields.at(0));
    GetDisplayInfo()->SetCaption(ExtractName(fields.at(1)));
    SetSize(static_cast<uint64_t>(KVStrToInt(fields.at(2))));
    SetAllAttributes(static_cast<uint64_t>(KVStrToInt(fields.at(3))));
    SetDateLastModif(fields.at(4));
    SetVaultID(static_cast<int32_t>(KVStrToInt(fields.at(6))));
    SetApplicationData(fields.at(7));
    SetMetaData(fields.at(10));
    return !GetAttribute(KVATTRIBUTE_LEGACY_DIRECTORY);
}

// "permissions" is written in both cases, with "0" standing in for an unread mode and the extra
// mark telling it from mode 000. The keys must stay those that RestoreFromMetaData compares.
QString C_KVDataFileInfo::BuildMetaData() const
{
    QList<C_KVItemMetaData::Entry> entries { { kHidden, BoolToStr(GetAttribute(KVATTRIBUTE_HIDDEN)) },
        { kSystem, BoolToStr(GetAttribute(KVATTRIBUTE_SYSTEM)) },
        { kReadOnly, BoolToStr(GetAttribute(KVATTRIBUTE_READONLY)) } };
    if (m_hasPermissions) {
        entries.append({ kPermissions, PermissionsText() });
    } else {
        entries.append({ kPermissions, QStringLiteral("0") });
        entries.append({ kPermissionsUnknown, QStringLiteral("1") });
    }
    entries.append({ kUserSize, QString::number(GetSize()) });
    return C_KVItemMetaData::Build(KVTYPE_FILE, entries);
}

bool C_KVDataFileInfo::RestoreFromMetaData(const QString& meta)
{
    const C_KVItemMetaData data(meta);
    const int type = data.Type();
    // Unlike a contact, a file stops at a wrong type, before any attribute is touched.
    if (type != KVTYPE_FILE) {
        C_KVItemMetaData::ReportError(QStringLiteral("C_KVDataFileInfo::RestoreFromMetaData() metadata bad type ")
            + QString::number(type) + QStringLiteral(" : ") + data.Text());
        return false;
    }
    if (!data.HasVersion())
        return false;
    if (data.Version() == C_KVItemMetaData::kVersion1) {
        C_KVItemMetaData::ReportError(
            QStringLiteral("C_KVDataFileInfo::RestoreFromMetaData() metadata version 1 not read ") + data.Text());
        return false;
    }
    // A text of any other version names no type, so it was refused above.
    bool unknown = false;
    // The mark is looked up in a pass of its own because BuildMetaData writes it after
    // "permissions". In a single pass, "permissions" 0 would be read before its mark was seen and
    // pass for the known mode 000.
    for (const C_KVItemMetaData::Entry& entry : data.Entries())
        if (entry.first == kPermissionsUnknown)
            unknown = StrToBool(entry.second);
    // Only the bits named in the text are set or cleared; the other attributes keep their values.
    for (const C_KVItemMetaData::Entry& entry : data.Entries()) {
        if (entry.first == kHidden)
            SetAttribute(KVATTRIBUTE_HIDDEN, StrToBool(entry.second));
        else if (entry.first == kSystem)
            SetAttribute(KVATTRIBUTE_SYSTEM, StrToBool(entry.second));
        else if (entry.first == kReadOnly)
            SetAttribute(KVATTRIBUTE_READONLY, StrToBool(entry.second));
        else if (entry.first == kPermissions)
            ReadPermissions(entry.second, unknown);
    }
    // False here does not mean that nothing was restored: the attributes and permissions above are
    // already in place.
    return false;
}
