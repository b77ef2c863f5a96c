#include "data/C_KVDataFolderInfo.h"

#include "foundation/C_KVFLU.h"
#include "foundation/KVStringUtils.h"

C_KVDataFolderInfo::C_KVDataFolderInfo()
    : m_special(KVSPECIALFOLDER_NONE)
{
    GetDisplayInfo()->SetIcon(KVICON_FOLDER);
}

C_KVDataFolderInfo::C_KVDataFolderInfo(const QString& absoluteName, int32_t vaultID, const QString& applicationData)
    : C_KVDataWithName(absoluteName)
    , m_special(KVSPECIALFOLDER_NONE)
{
    // Stored directly: the parent of a new record must not be made while the record is built.
    C_KVDataInfo::SetVaultID(vaultID);
    SetApplicationData(applicationData);
    SetDisplayInfo(C_KVDisplayInfo(GetName(), KVICON_FOLDER));
}

C_KVDataFolderInfo::C_KVDataFolderInfo(const C_KVDataFolderInfo& other)
    : C_KVDataWithName(other)
    , m_special(other.m_special)
{
}

C_KVDataFolderInfo::~C_KVDataFolderInfo() = default;

bool C_KVDataFolderInfo::GetCapability(e_KVDataCap cap) const
{
    return cap == KVDATACAP_PATH || cap == KVDATACAP_FILE;
}

I_KVDataInfo* C_KVDataFolderInfo::Clone() const
{
    return new C_KVDataFolderInfo(*this);
}

QString C_KVDataFolderInfo::GetAbsoluteName() const
{
    QString name = GetAbsolutePath() + GetName() + QLatin1Char('/');
    return name.replace(QLatin1String("//"), QLatin1String("/"));
}

QString C_KVDataFolderInfo::ChildClassSerialize() const
{
    C_KVFLU fields;
    fields.AddParam(QStringLiteral("name"), GetName());
    fields.AddParam(QStringLiteral("spe"), QString::number(static_cast<int32_t>(m_special)));
    if (!m_origin.isEmpty())
        fields.AddParam(QStringLiteral("from"), m_origin);
    fields.AddParam(QStringLiteral("did"), m_serverDirectoryID);
    return fields.GetFLUString();
}

bool C_KVDataFolderInfo::ChildClassDeSerialize(QString& text, int version)
{
    if (version == 0)
        return true;
    if (version != 1)
        return false;
    C_KVFLU fields;
    fields.SetFLUString(text);
    SetName(fields.GetParam(QStringLiteral("name")));
    SetSpecialFolder(
        static_cast<e_KVSpecialFolder>(static_cast<int32_t>(KVStrToInt(fields.GetParam(QStringLiteral("spe"))))));
    m_origin = fields.GetParam(QStringLiteral("from"));
    m_serverDirectoryID = fields.GetParam(QStringLiteral("did"));
    return true;
}
