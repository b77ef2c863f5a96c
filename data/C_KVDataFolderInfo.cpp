/*
 * Describes a folder and fills it from serialized text or from a line of the service's listing.
 * Import leaves the common head of the line to ImportListingHead, then reads the folder's own
 * fields and turns the service's folder code into a special-folder kind through a fixed table. The
 * absolute name ends in a slash, unlike the path and name it is made from. Serialized text carries
 * the kind as a number, so the kinds have to keep their values.
 */
#include "data/C_KVDataFolderInfo.h"

#include "data/C_KVItemMetaData.h"
#include "data/C_KVVersionInfo.h"
#include "data/KVItemFileName.h"
#include "foundation/C_KVFLU.h"
#include "foundation/KVPaths.h"
#include "foundation/KVStringUtils.h"

namespace {
// The service's folder codes and the special-folder kinds they stand for. Codes without a kind
// (11600, 18500, 24000, 25000 among them) leave the folder as it is.
const struct {
    // The number as the listing sends it. Each code occurs once, so the order of the rows does not
    // matter.
    int code;
    // An e_KVSpecialFolder value held as int, which lets rows give a plain number; Import casts it
    // back on a match.
    int kind;
} kFolderCodes[] = {
    { 1, KVSPECIALFOLDER_MYDOCUMENTS },
    { 2, KVSPECIALFOLDER_MYPICTURES },
    { 3, KVSPECIALFOLDER_MYMUSICS },
    { 4, KVSPECIALFOLDER_MYVIDEOS },
    { 5, KVSPECIALFOLDER_ONLINE_COMPUTER },
    { 8, 51 },
    { 9, 52 },
    { 10, 53 },
    { 11, 54 },
    { 15, 49 },
    { 20, 56 },
    { 42, KVSPECIALFOLDER_TRASH },
    { 69, 46 },
    { 70, 48 },
    { 71, 47 },
    { 200, 55 },
    { 3000, 41 },
    { 3100, 42 },
    { 3200, 44 },
    { 3300, 43 },
    { 4000, 45 },
    { 10000, KVSPECIALFOLDER_MYBACKUP },
    { 11000, 15 },
    { 11100, 32 },
    { 11200, 29 },
    { 11300, 30 },
    { 11400, 33 },
    { 11500, 31 },
    { 13000, 11 },
    { 14000, 12 },
    { 15000, 13 },
    { 16000, 14 },
    { 17000, 10 },
    { 18000, 16 },
    { 18100, 17 },
    { 18200, 18 },
    { 18300, 19 },
    { 18400, 20 },
    { 19000, 35 },
    { 20000, 36 },
    { 21000, 37 },
    { 22000, 39 },
    { 23000, 38 },
    { 30000, 50 },
};
} // namespace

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
    // Needs the name already split off by the base constructor, since it becomes the caption.
    SetDisplayInfo(C_KVDisplayInfo(GetName(), KVICON_FOLDER));
}

C_KVDataFolderInfo::C_KVDataFolderInfo(
    const QString& folder, const QString& name, int32_t vaultID, const QString& applicationData)
    : C_KVDataWithName(folder, name)
    , m_special(KVSPECIALFOLDER_NONE)
{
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

// Path "/Docs/" and name "Work" give "/Docs/Work/". With path "/" and an empty name the parts join
// to "//", which folding brings back to "/".
QString C_KVDataFolderInfo::GetAbsoluteName() const
{
    QString name = GetAbsolutePath() + GetName() + QLatin1Char('/');
    return FoldSlashRuns(name);
}

QString C_KVDataFolderInfo::ChildClassSerialize() const
{
    C_KVFLU fields;
    fields.AddParam(QStringLiteral("name"), GetName());
    fields.AddParam(QStringLiteral("spe"), QString::number(static_cast<int32_t>(m_special)));
    // The origin is written only when there is one, while the directory ID is written even when
    // empty.
    if (!m_origin.isEmpty())
        fields.AddParam(QStringLiteral("from"), m_origin);
    fields.AddParam(QStringLiteral("did"), m_serverDirectoryID);
    return fields.GetFLUString();
}

bool C_KVDataFolderInfo::ChildClassDeSerialize(QString& text, int version)
{
    // Accepted without reading anything, so the name and the other members stay as the caller set
    // them.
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

// Returns false when the head is refused, for instance for a line that describes a file. The
// fields read here are size (2), rights (3), date (4) and directory ID (6); origin (7) and folder
// code (8) may be missing, so each has its own size check.
bool C_KVDataFolderInfo::Import(
    const QString& line, const QString& rootPath, int vaultID, const QString& applicationData)
{
    QStringList fields;
    if (!ImportListingHead(line, 7, QStringLiteral("D"), QStringLiteral("F"), QStringLiteral("C_KVDataFolderInfo"),
            QStringLiteral("File, not a directory"), rootPath, vaultID, applicationData, fields))
        return false;

    const QString& rights = fields.at(3);
    // Combined by OR to keep attributes already set while the head was read.
    SetAllAttributes(GetAllAttributes() | KVRightsToAttributes(rights));
    if (rights.contains(QLatin1String("Olc")))
        SetSpecialFolder(KVSPECIALFOLDER_ONLINE_COMPUTER);

    SetSize(static_cast<uint64_t>(KVStrToInt(fields.at(2))));
    SetDateLastModif(fields.at(4));
    m_serverDirectoryID = fields.at(6);
    if (fields.size() > 7)
        m_origin = fields.at(7);
    // Comes after the rights on purpose of order: a code found in the table is set later than the
    // "Olc" kind. Code 42 gives KVSPECIALFOLDER_TRASH, while 11600 matches no row and leaves the
    // kind as it is.
    if (fields.size() > 8) {
        // Kept as long long for the comparison; narrowed to int, an oversized number could wrap
        // round to a code in the table.
        const long long code = KVStrToInt(fields.at(8));
        for (const auto& entry : kFolderCodes) {
            if (entry.code == code) {
                SetSpecialFolder(static_cast<e_KVSpecialFolder>(entry.kind));
                break;
            }
        }
    }
    return true;
}
