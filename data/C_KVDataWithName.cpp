/*
 * Keeps a record's leaf name, absolute path and ID in step. The setters store their part and then
 * rebuild the ID from path and name, so a change to either must go through them. Listing lines are
 * checked first and then fed through the same setters.
 */
#include "data/C_KVDataWithName.h"

#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDisplayInfo.h"
#include "data/C_KVItemMetaData.h"
#include "data/KVItemFileName.h"
#include "foundation/KVPaths.h"
#include "foundation/KVStringUtils.h"

C_KVDataWithName::C_KVDataWithName() = default;

C_KVDataWithName::C_KVDataWithName(const QString& absoluteName)
{
    SetAbsoluteName(absoluteName);
}

C_KVDataWithName::C_KVDataWithName(const QString& folder, const QString& name)
{
    // The records of one listing share their folder's text: splitting and folding the joined name
    // would give back this folder and name.
    if (folder.endsWith(QLatin1Char('/')) && !folder.contains(QLatin1String("//")) && !name.isEmpty()
        && !name.contains(QLatin1Char('/'))) {
        // This shortcut bypasses the setters, so it has to set path, name, caption and ID itself.
        StorePath(folder);
        m_name = name;
        GetDisplayInfo()->SetCaption(name);
        SetID(folder + name);
        return;
    }
    SetAbsoluteName(folder + name);
}

C_KVDataWithName::C_KVDataWithName(const C_KVDataWithName& other)
    : C_KVDataInfo(other)
{
    SetName(other.GetName());
}

C_KVDataWithName::~C_KVDataWithName() = default;

bool C_KVDataWithName::ImportListingHead(const QString& line, int minFields, const QString& kind,
    const QString& otherKind, const QString& who, const QString& otherKindText, const QString& rootPath, int vaultID,
    const QString& applicationData, QStringList& fields)
{
    QString text = line;
    SupprEndL(text);
    fields = Split(text, QLatin1Char('|'));
    if (fields.size() < minFields)
        return false;
    // A line with too few fields has already returned, leaving the record untouched; any later
    // refusal still clears the version info.
    SetVersionInfo(nullptr);
    if (fields.at(0) == otherKind) {
        C_KVItemMetaData::ReportError(who + QStringLiteral("::Import() > ") + otherKindText);
        return false;
    }
    if (fields.at(0) != kind)
        return false;
    const QString& fullName = fields.at(1);
    // Tested before the name is joined to rootPath and before vault, path or name change, so a
    // refused line leaves those as they were.
    if (!KVIsContainedPath(fullName)) {
        C_KVItemMetaData::ReportError(who + QStringLiteral("::Import() > Path leaves its root: ") + fullName);
        return false;
    }

    SetVaultID(vaultID);
    SetApplicationData(applicationData);
    SetAbsolutePath(rootPath + ExtractPath(fullName));
    const QString name = ExtractName(fullName);
    SetName(name);
    // SetName fills only an empty caption; a record reused for another line would otherwise keep
    // the previous caption.
    GetDisplayInfo()->SetCaption(name);
    return true;
}

void C_KVDataWithName::UpdateID()
{
    SetID(GetAbsolutePath() + m_name);
}

void C_KVDataWithName::SetAbsolutePath(const QString& path)
{
    // An empty path keeps the stored one.
    if (!path.isEmpty())
        StorePath(path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/'));
    UpdateID();
}

void C_KVDataWithName::SetDateLastModif(const QString& date)
{
    C_KVDataInfo::SetDateLastModif(date);
    // This overwrites any earlier hash, so a different hash must be set after the date.
    SetHashData(date);
}

QString C_KVDataWithName::GetAbsoluteName() const
{
    return GetAbsolutePath() + m_name;
}

void C_KVDataWithName::SetName(const QString& name)
{
    m_name = name;
    if (GetDisplayInfo()->GetCaption().isEmpty())
        GetDisplayInfo()->SetCaption(name);
    UpdateID();
}

void C_KVDataWithName::SetAbsoluteName(const QString& full)
{
    StorePath(ExtractPath(full));
    SetName(ExtractName(full));
    QString path = GetAbsolutePath();
    // "a.txt" becomes "/a.txt", while an empty full name keeps an empty path.
    if (path.isEmpty() && !m_name.isEmpty())
        path = QStringLiteral("/");
    StorePath(FoldSlashRuns(path));
    // SetName built the ID from the unfolded path: "/a//b.txt" must end as "/a/b.txt".
    UpdateID();
}

C_KVDataFolderInfo* C_KVDataWithName::ToFolder_OldCompatibility() const
{
    if (!GetAttribute(KVATTRIBUTE_LEGACY_DIRECTORY))
        return nullptr;
    auto* folder = new C_KVDataFolderInfo(GetAbsoluteName(), GetVaultID(), GetApplicationData());
    // The whole attribute set is carried over, including the legacy directory bit.
    folder->SetAllAttributes(GetAllAttributes());
    return folder;
}
