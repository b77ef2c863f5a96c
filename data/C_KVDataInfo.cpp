/*
 * Holds the state the item kinds share, writes it as a text and copies it between kinds. Serialize
 * puts named fields behind a type and version header, and DeSerialize reads them back through the
 * virtual setters, so that a kind can react to the values as they arrive; the kind's own fields
 * travel as one nested text through the ChildClass methods. BuildFrom fills a record from a
 * private clone of its source. Changing the path drops the parent folder and GetParent makes a new
 * one on demand, so the code sets the path before any parent.
 */
#include "data/C_KVDataInfo.h"

#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVVersionInfo.h"
#include "foundation/C_KVFLU.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVStringUtils.h"

namespace {
// A clone that is not a full record (no kind of this library makes one) is dropped.
C_KVDataInfo* CloneRecord(const C_KVDataInfo& record)
{
    I_KVDataInfo* clone = record.Clone();
    auto* full = dynamic_cast<C_KVDataInfo*>(clone);
    if (!full)
        delete clone;
    return full;
}

// Field names of the record text, shared by Serialize and DeSerialize. Texts already written carry
// them, so after a change the old fields would no longer be found.
const QString kId = QStringLiteral("id");
const QString kHash = QStringLiteral("hash");
const QString kPath = QStringLiteral("path");
const QString kSize = QStringLiteral("size");
const QString kDate = QStringLiteral("date");
const QString kAttributes = QStringLiteral("att");
const QString kVault = QStringLiteral("vault");
const QString kApplication = QStringLiteral("app");
const QString kMeta = QStringLiteral("meta");
const QString kVersion = QStringLiteral("version");
const QString kDisplay = QStringLiteral("display");
const QString kChild = QStringLiteral("child");
} // namespace

C_KVDataInfo::C_KVDataInfo()
    : m_size(0)
    , m_attributes(0)
    , m_vaultID(kNoVault)
    , m_applicationData(QStringLiteral("-"))
{
}

C_KVDataInfo::C_KVDataInfo(const C_KVDataInfo& other)
    : m_id(other.m_id)
    , m_hash(other.m_hash)
    , m_size(other.m_size)
    , m_date(other.m_date)
    , m_attributes(other.m_attributes)
    , m_vaultID(other.m_vaultID)
    , m_meta(other.m_meta)
    , m_applicationData(other.m_applicationData)
    , m_display(other.m_display)
{
    // Qualified, since a virtual call in a constructor goes no further than this class anyway. It
    // has to come before the parent below, because storing a path drops the parent.
    C_KVDataInfo::SetAbsolutePath(other.m_path);
    // A parent the source has not made yet is made by the copy when asked, from the same path and
    // vault: copying it now would make and copy every folder up to the root for each record.
    if (other.m_parent) {
        m_parent.reset(new C_KVDataFolderInfo(*other.m_parent));
        m_ownParent = other.m_ownParent;
    }
    if (other.m_version)
        m_version.reset(new C_KVVersionInfo(*other.m_version));
    if (other.m_builtFrom)
        m_builtFrom.reset(CloneRecord(*other.m_builtFrom));
}

C_KVDataInfo::~C_KVDataInfo() = default;

QString C_KVDataInfo::Serialize() const
{
    // Every record written to a list goes through here: one text, grown once.
    const QString& id = GetID();
    const QString display = m_display.Serialize();
    const QString child = ChildClassSerialize();
    QString text;
    text.reserve(160 + id.size() + m_hash.size() + m_path.size() + m_date.size() + m_applicationData.size()
        + m_meta.size() + display.size() + child.size());
    C_KVSerialize::AppendHeader(text, GetType(), GetClassVersion());
    C_KVFLU::AppendParam(text, kId, id);
    C_KVFLU::AppendParam(text, kHash, m_hash);
    C_KVFLU::AppendParam(text, kPath, m_path);
    C_KVFLU::AppendParam(text, kSize, static_cast<unsigned long long>(m_size));
    C_KVFLU::AppendParam(text, kDate, m_date);
    C_KVFLU::AppendParam(text, kAttributes, static_cast<unsigned long long>(m_attributes));
    // Widened with its sign: no vault (-1) is written "18446744073709551615".
    C_KVFLU::AppendParam(text, kVault, static_cast<unsigned long long>(static_cast<int64_t>(m_vaultID)));
    C_KVFLU::AppendParam(text, kApplication, m_applicationData);
    C_KVFLU::AppendParam(text, kMeta, m_meta);
    if (m_version)
        C_KVFLU::AppendParam(text, kVersion, m_version->Serialize());
    C_KVFLU::AppendParam(text, kDisplay, display);
    C_KVFLU::AppendParam(text, kChild, child);
    C_KVFLU::AppendEnd(text);
    return text;
}

bool C_KVDataInfo::DeSerialize(QString& text)
{
    // Taken apart on a copy, so the caller's text stays as it was. Only a text of the record's own
    // kind is accepted; version 0 has no common fields here and goes to the kind as a whole.
    QString body = text;
    e_KVType type;
    int version = 0;
    if (!C_KVSerialize::ExtractString(body, type, version) || type != GetType())
        return false;
    if (version == 0)
        return ChildClassDeSerialize(body, 0);
    if (version != 1)
        return false;

    C_KVFLU fields;
    fields.SetFLUString(body);
    // The order is part of the format: a named record's path and then its name rebuild its ID, and
    // the stored hash is applied after the date, which would otherwise replace it.
    SetID(fields.GetParam(kId));
    // Narrowing undoes the widening in Serialize: of 64 one bits the low 32 remain, which is -1,
    // kNoVault.
    SetVaultID(static_cast<int32_t>(KVStrToInt(fields.GetParam(kVault))));
    SetAbsolutePath(fields.GetParam(kPath));
    SetSize(static_cast<uint64_t>(KVStrToInt(fields.GetParam(kSize))));
    SetDateLastModif(fields.GetParam(kDate));
    SetAllAttributes(static_cast<uint64_t>(KVStrToInt(fields.GetParam(kAttributes))));
    SetApplicationData(fields.GetParam(kApplication));
    SetMetaData(fields.GetParam(kMeta));

    // Cleared first, so a text without version info leaves none behind from before. A version text
    // that cannot be rebuilt is passed over and does not fail the record.
    SetVersionInfo(nullptr);
    QString versionText = fields.GetParam(kVersion);
    if (!versionText.isEmpty()) {
        I_KVSerialize* object = nullptr;
        if (C_KVSerialize::BuildOjectOfType(versionText, KVTYPE_VERSION_INFO, &object)) {
            // SetVersionInfo takes ownership; an object of another class is still ours to delete.
            if (auto* versionInfo = dynamic_cast<C_KVVersionInfo*>(object))
                SetVersionInfo(versionInfo);
            else
                delete object;
        }
    }
    QString displayText = fields.GetParam(kDisplay);
    if (!displayText.isEmpty())
        m_display.DeSerialize(displayText);
    SetHashData(fields.GetParam(kHash));

    QString child = fields.GetParam(kChild);
    return ChildClassDeSerialize(child, 1);
}

void C_KVDataInfo::SetAbsolutePath(const QString& path)
{
    if (path.isEmpty())
        return;
    QString stored = path;
    // Added before the folding: "/a//b" becomes "/a//b/" and then "/a/b/", while "/" stays as it
    // is.
    if (!stored.endsWith(QLatin1Char('/')))
        stored += QLatin1Char('/');
    StorePath(FoldSlashRuns(stored));
}

// The parent goes even when the path is unchanged or the parent came from SetParent, so a caller
// that wants its own parent has to set it afterwards.
void C_KVDataInfo::StorePath(const QString& path)
{
    m_path = path;
    m_parent.reset();
    m_ownParent = false;
}

void C_KVDataInfo::SetAttribute(e_KVAttribute mask, bool on)
{
    // The mask is widened before it is inverted, so clearing a flag leaves the upper bits alone
    // whatever the width of the enum.
    if (on)
        m_attributes |= mask;
    else
        m_attributes &= ~static_cast<uint64_t>(mask);
}

void C_KVDataInfo::SetVaultID(int32_t vaultID)
{
    m_vaultID = vaultID;
    // This climbs: the parent hands the vault to its own parent, as far as parents have been made.
    // One made later gets the vault in GetParent.
    if (m_parent)
        m_parent->SetVaultID(vaultID);
}

// The record owns the folder, so the pointer holds only until the path changes or another parent
// is set. Without a path there is no parent and the answer is null.
C_KVDataFolderInfo* C_KVDataInfo::GetParent() const
{
    if (!m_parent && !m_path.isEmpty())
        m_parent.reset(new C_KVDataFolderInfo(m_path, m_vaultID, QStringLiteral("-")));
    return m_parent.get();
}

// Takes ownership. Given the folder GetParent returned, it keeps that one and only marks it as the
// record's own; null drops the parent, and the next GetParent makes one from the path again.
void C_KVDataInfo::SetParent(C_KVDataFolderInfo* parent)
{
    if (parent != m_parent.get())
        m_parent.reset(parent);
    m_ownParent = m_parent != nullptr;
}

void C_KVDataInfo::SetVersionInfo(C_KVVersionInfo* version)
{
    if (version != m_version.get())
        m_version.reset(version);
}

void C_KVDataInfo::SetDisplayInfo(const C_KVDisplayInfo& display)
{
    m_display = display;
}

bool C_KVDataInfo::BuildFrom(const C_KVDataInfo* source, int32_t vaultID)
{
    if (!source)
        return false;
    m_builtFrom.reset(CloneRecord(*source));
    const C_KVDataInfo* from = m_builtFrom.get();
    if (!from)
        return false;

    // The order counts: the path drops the parent that is set further down, and the hash follows
    // the date, which for a named record would replace it.
    SetAbsolutePath(from->GetAbsolutePath());
    SetSize(from->GetSize());
    SetDateLastModif(from->GetDateLastModif());
    SetAllAttributes(from->GetAllAttributes());
    // The record now carries the meta data that describes its source: this is how a local file's
    // kind and flags travel with its upload.
    SetMetaData(from->BuildMetaData());
    SetApplicationData(from->GetApplicationData());
    SetHashData(from->GetHashData());

    // A vault ID from 0 up wins; with -1 the record stays in its source's vault.
    const int32_t vault = vaultID > kNoVault ? vaultID : from->GetVaultID();
    if (const C_KVDataFolderInfo* parent = from->GetParent()) {
        auto* copy = new C_KVDataFolderInfo(*parent);
        copy->SetVaultID(vault);
        SetParent(copy);
    }
    if (const C_KVVersionInfo* version = from->GetVersionInfo())
        SetVersionInfo(new C_KVVersionInfo(*version));
    SetDisplayInfo(*from->GetDisplayInfo());

    SetVaultID(vault);
    // Asked of the source, not of the clone: an ID generated on first read could come out
    // differently on the clone.
    SetID(source->GetID());
    // This is the meta data the source itself carried, not the text built above to describe the
    // source.
    return RestoreFromMetaData(from->GetMetaData());
}

bool C_KVDataInfo::IsSameData(const I_KVDataInfo* other) const
{
    return other && GetHashData() == other->GetHashData();
}

bool C_KVDataInfo::IsSameID(const I_KVDataInfo* other) const
{
    if (!other || GetVaultID() != other->GetVaultID() || GetID() != other->GetID())
        return false;
    const C_KVVersionInfo* mine = GetVersionInfo();
    const C_KVVersionInfo* theirs = other->GetVersionInfo();
    // Missing version info matches any version, so the relation does not chain: version 1 equals a
    // record without version and that equals version 2, but 1 and 2 differ.
    if (!mine || !theirs)
        return true;
    return mine->GetVersionID() == theirs->GetVersionID();
}
