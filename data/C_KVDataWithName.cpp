#include "data/C_KVDataWithName.h"

#include "data/C_KVDataFolderInfo.h"
#include "foundation/KVPaths.h"

C_KVDataWithName::C_KVDataWithName() = default;

C_KVDataWithName::C_KVDataWithName(const QString& absoluteName)
{
    SetAbsoluteName(absoluteName);
}

C_KVDataWithName::C_KVDataWithName(const C_KVDataWithName& other)
    : C_KVDataInfo(other)
{
    SetName(other.GetName());
}

C_KVDataWithName::~C_KVDataWithName() = default;

void C_KVDataWithName::UpdateID()
{
    SetID(GetAbsolutePath() + m_name);
}

void C_KVDataWithName::SetAbsolutePath(const QString& path)
{
    if (!path.isEmpty())
        StorePath(path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/'));
    UpdateID();
}

void C_KVDataWithName::SetDateLastModif(const QString& date)
{
    C_KVDataInfo::SetDateLastModif(date);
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
    if (path.isEmpty() && !m_name.isEmpty())
        path = QStringLiteral("/");
    StorePath(path.replace(QLatin1String("//"), QLatin1String("/")));
    UpdateID();
}

C_KVDataFolderInfo* C_KVDataWithName::ToFolder_OldCompatibility() const
{
    if (!GetAttribute(KVATTRIBUTE_LEGACY_DIRECTORY))
        return nullptr;
    auto* folder = new C_KVDataFolderInfo(GetAbsoluteName(), GetVaultID(), GetApplicationData());
    folder->SetAllAttributes(GetAllAttributes());
    return folder;
}
