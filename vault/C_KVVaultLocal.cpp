/*
 * Serves a folder of the local disk as a vault. Requests receive records whose paths are relative
 * to the root that Init sets, turn them into disk paths with AddRootToPath, refuse those that
 * leave the root, and write the name, date or size found on disk back into the record. Init
 * therefore comes first; an empty root stands for the whole machine, whose top is a list of
 * drives. C_KVLocalLister reads folders and C_KVLocalWriter writes files. The folder calculation
 * and ReceiveCommand share m_calculating and m_stop, through which a cancel command ends a running
 * calculation.
 */
#include "vault/C_KVVaultLocal.h"

#include "core/C_KVAppCenter.h"
#include "core/C_KVCoreOption.h"
#include "core/command/I_KVCommandSwitch.h"
#include "data/C_KVChildInfo.h"
#include "data/C_KVDataContainer.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/I_KVVaultInfo.h"
#include "data/I_KVVaultResult.h"
#include "foundation/I_KVCommand.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVPaths.h"
#include "foundation/KVStringUtils.h"
#include "foundation/KVSystemInfo.h"
#include "vault/C_KVLocalLister.h"
#include "vault/C_KVLocalPaths.h"
#include "vault/C_KVLocalWriter.h"
#include "vault/KVLocalReport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <sys/stat.h>

namespace {

constexpr uint64_t kCapabilities = 0x35B;
constexpr int32_t kLastCapability = 9;

// Gives null both for a null record and for one of a class without a name.
const C_KVDataWithName* Named(const I_KVDataInfo* record)
{
    return dynamic_cast<const C_KVDataWithName*>(record);
}

C_KVDataWithName* Named(I_KVDataInfo* record)
{
    return dynamic_cast<C_KVDataWithName*>(record);
}

// Tests the type and the class, so that a caller may use Named() on an accepted record without
// testing it for null.
bool IsFileRecord(const I_KVDataInfo* record)
{
    return record && record->GetType() == KVTYPE_FILE && Named(record);
}

bool IsFolderRecord(const I_KVDataInfo* record)
{
    return record && record->GetType() == KVTYPE_FOLDER && Named(record);
}

// The name a write gives its item, with the caption that the interface shows.
void Rename(C_KVDataWithName* record, const QString& name)
{
    record->SetName(name);
    record->GetDisplayInfo()->SetCaption(name);
}

bool ListSubVault()
{
    C_KVAppCenter* centre = GetAppCenter();
    return centre && centre->ListSubVault();
}

// Read at each call, so a changed option counts from the next listing; without a centre or its
// options the answer is false.
bool DiscardBigFiles()
{
    C_KVAppCenter* centre = GetAppCenter();
    return centre && centre->GetCoreOption()
        && centre->GetCoreOption()->GetBool(QStringLiteral("BACKUP_DISCARDBIGFILES"));
}

// Writes the error line and leaves the result code to the caller. It also serves for names that
// IsPlainName refuses.
void LeavesRoot(const char* operation, const QString& text)
{
    KVLocalError(QStringLiteral("C_KVVaultLocal::") + QLatin1String(operation)
        + QStringLiteral("() > path leaves the vault root : ") + text);
}

} // namespace

C_KVVaultLocal::C_KVVaultLocal()
{
    KVLocalTrace(QStringLiteral(" C_KVVaultLocal::C_KVVaultLocal()"), KVREPORT_SECONDARY);
}

C_KVVaultLocal::~C_KVVaultLocal()
{
    Unregister();
    KVLocalTrace(QStringLiteral(" C_KVVaultLocal::~C_KVVaultLocal()"), KVREPORT_SECONDARY);
}

// m_switch is set only when the switch accepted the receiver, so Unregister knows whether there is
// something to undo.
void C_KVVaultLocal::Register()
{
    C_KVAppCenter* centre = GetAppCenter();
    I_KVCommandSwitch* commandSwitch = centre ? centre->GetCmdSwitch() : nullptr;
    if (!commandSwitch)
        return;
    if (commandSwitch->AddReceive(this, KVSWITCH_PRIORITY_NORMAL)) {
        commandSwitch->RegisterCommandID(CMD_TOOL_CANCEL_LOCAL_VAULT, this);
        m_switch = commandSwitch;
    }
}

void C_KVVaultLocal::Unregister()
{
    if (!m_switch)
        return;
    // The centre may already be gone at the end of the process, and with it its switch.
    C_KVAppCenter* centre = GetAppCenter();
    if (centre && centre->GetCmdSwitch() == m_switch)
        m_switch->RemoveReceive(this);
    m_switch = nullptr;
}

bool C_KVVaultLocal::Init(const I_KVVaultInfo* config)
{
    if (!config || config->GetType() != KVTYPE_VAULT_LOCAL_CONFIG)
        return false;
    Register();
    QString root = config->GetRoot();
    KVLocalTrace(QStringLiteral(" C_KVVaultLocal::Init() > ") + root, KVREPORT_SECONDARY);
    // The root ends in a slash or is empty: /home/u becomes /home/u/, while / and an empty text
    // both become empty, the form that stands for the whole machine.
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    if (root == QLatin1String("/"))
        root.clear();
    m_root = root;
    return true;
}

// The root and the command registration stay as they are; the destructor ends the registration.
bool C_KVVaultLocal::Shut()
{
    KVLocalTrace(QStringLiteral(" C_KVVaultLocal::Shut()"), KVREPORT_SECONDARY);
    return true;
}

bool C_KVVaultLocal::GetVaultCapability(e_KVVaultCap cap)
{
    return KVCapabilityFromMask(kCapabilities, kLastCapability, cap);
}

// The flag set here is read by RecursiveGETCHILDINFO when it enters a folder, so the folder being
// counted is finished first. The return value is true for any command but null, acted upon or not.
bool C_KVVaultLocal::ReceiveCommand(I_KVCommand* command)
{
    if (!command)
        return false;
    // A stop sent while nothing is calculated would otherwise end the next, unrelated calculation.
    if (command->GetCommandID() == CMD_TOOL_CANCEL_LOCAL_VAULT && command->IsCancel() && m_calculating.load() > 0)
        m_stop.store(true);
    return true;
}

bool C_KVVaultLocal::AddRootToPath(const QString& text, QString& diskPath) const
{
    return C_KVLocalPaths::AddRootToPath(m_root, text, diskPath);
}

// A record with neither path nor name is the vault's top and maps to the root itself. With an
// empty root this gives an empty path, which callers must handle: Req_LIST lists the drives,
// RecursiveGETCHILDINFO refuses.
bool C_KVVaultLocal::FolderDiskPath(const C_KVDataWithName* folder, QString& diskPath) const
{
    if (folder->GetAbsolutePath().isEmpty() && folder->GetName().isEmpty()) {
        diskPath = m_root;
        return true;
    }
    return AddRootToPath(folder->GetAbsoluteName(), diskPath);
}

// Lists one level of a folder. out is set only on success, and the container then belongs to the
// caller; on failure it keeps its old value.
e_KVNetResult C_KVVaultLocal::Req_LIST(
    uint64_t, const I_KVDataInfo* item, I_KVDataContainer*& out, s_KVLISTOptions options)
{
    if (!item) {
        KVLocalError(QStringLiteral("C_KVVaultLocal::Req_LIST() > data info is NULL"));
        return KVNET_BAD_PARAMETER;
    }
    if (item->GetType() == KVTYPE_FILE) {
        KVLocalError(QStringLiteral("C_KVVaultLocal::Req_LIST() > cannot list a file"));
        return KVNET_BAD_PARAMETER;
    }
    if (!IsFolderRecord(item)) {
        KVLocalError(QStringLiteral("C_KVVaultLocal::Req_LIST() > cannot list a non folder data"));
        return KVNET_BAD_PARAMETER;
    }
    const C_KVDataWithName* folder = Named(item);
    QString diskPath;
    if (!FolderDiskPath(folder, diskPath)) {
        LeavesRoot("Req_LIST", folder->GetAbsoluteName());
        return KVNET_BAD_PARAMETER;
    }
    // Tested before the directory check and the depth check, so neither applies to the drive list.
    if (diskPath.isEmpty())
        return ListDrives(folder, out, options);

    if (!DirExists(diskPath)) {
        KVReport(QStringLiteral("C_KVVaultLocal::Req_LIST() > Bad Path ( ") + diskPath + QStringLiteral(" )"),
            KVREPORT_PRIMARY, 128, 1);
        return KVNET_LOCAL_FS_FAILURE;
    }
    if (options.depth != 1) {
        KVLocalError(QStringLiteral("C_KVVaultLocal::Req_LIST > recursive not yet implemented"));
        return KVNET_NOT_SUPPORTED;
    }
    // The two filters together would exclude files and folders alike, so the combination is
    // refused.
    if (options.filesOnly && options.foldersOnly) {
        KVLocalError(QStringLiteral("C_KVVaultLocal::Req_LIST > recursive not yet implemented"));
        return KVNET_BAD_PARAMETER;
    }
    auto container = std::make_unique<C_KVDataContainer>(true, true);
    if (!container->GetFile()) {
        KVLocalError(QStringLiteral("C_KVVaultLocal::Req_LIST() > new DataFileContainer failed"));
        return KVNET_FAILURE;
    }
    C_KVLocalLister::s_Options listing;
    listing.filesOnly = options.filesOnly;
    listing.foldersOnly = options.foldersOnly;
    listing.firstOnly = options.firstOnly;
    listing.withHidden = options.withHidden;
    listing.withSystem = options.withSystem;
    listing.listSubVault = ListSubVault();
    listing.discardBigFiles = DiscardBigFiles();
    if (!diskPath.endsWith(QLatin1Char('/')))
        diskPath += QLatin1Char('/');
    const e_KVNetResult result = C_KVLocalLister::List(diskPath, folder->GetAbsoluteName(), folder->GetVaultID(),
        folder->GetApplicationData(), listing, container.get());
    if (result != KVNET_OK)
        return result;
    out = container.release();
    return KVNET_OK;
}

// Each drive takes its path, vault identifier and application data from the listed folder, and is
// marked as a drive that can be neither deleted nor renamed.
e_KVNetResult C_KVVaultLocal::ListDrives(
    const C_KVDataWithName* folder, I_KVDataContainer*& out, const s_KVLISTOptions& options)
{
    auto container = std::make_unique<C_KVDataContainer>(true, options.sort);
    if (!container->GetFile()) {
        KVLocalError(QStringLiteral("C_KVVaultLocal::Req_LIST() > new DataFileContainer failed"));
        return KVNET_FAILURE;
    }
    const QStringList drives = GetDrives(QString(), false);
    for (const QString& drive : drives) {
        C_KVDataFolderInfo record(drive, static_cast<int32_t>(GetVaultID()), QStringLiteral("-"));
        // The drive "/" is a folder with a path and no name, unlike the top that lists it.
        if (record.GetName().isEmpty())
            record.SetAbsolutePath(drive);
        record.SetAbsolutePath(folder->GetAbsolutePath() + folder->GetName());
        record.SetVaultID(folder->GetVaultID());
        record.SetApplicationData(folder->GetApplicationData());
        record.SetAttribute(KVATTRIBUTE_DRIVE, true);
        record.SetAttribute(KVATTRIBUTE_DELETE, false);
        record.SetAttribute(KVATTRIBUTE_RENAME, false);
        // Read after the marks above, as the mask is matched against them.
        const uint32_t attributes = static_cast<uint32_t>(record.GetAllAttributes());
        // A mask of 0 lets all drives through; otherwise one shared bit is enough: mask 6 keeps
        // attributes 4 and drops attributes 1.
        if (options.attributeMask != 0 && (options.attributeMask & attributes) == 0) {
            KVLocalTrace(QStringLiteral("C_KVVaultLocal::Req_LIST() > drive ") + drive
                + QStringLiteral(" left out, mask ") + QString::number(options.attributeMask)
                + QStringLiteral(" attributes ") + QString::number(attributes));
            continue;
        }
        container->Add(&record);
    }
    out = container.release();
    return KVNET_OK;
}

// Checks the arguments and keeps the count of running calls around RecursiveGETCHILDINFO, which
// comes back here for each subfolder. On success the caller owns *out.
e_KVNetResult C_KVVaultLocal::Req_GETCHILDINFO(
    uint64_t transaction, const I_KVDataInfo* folder, I_KVChildInfo** out, bool withHidden, bool withSystem)
{
    if (!folder) {
        KVLocalError(QStringLiteral("C_KVVaultLocal::Req_GETCHILDINFO() > data info is NULL"));
        return KVNET_BAD_PARAMETER;
    }
    if (!out) {
        KVLocalError(QStringLiteral("C_KVVaultLocal::Req_GETCHILDINFO() > par_childInfo is NULL"));
        return KVNET_BAD_PARAMETER;
    }
    if (!IsFolderRecord(folder)) {
        KVLocalError(QStringLiteral("C_KVVaultLocal::Req_GETCHILDINFO() > cannot calculate a non folder data"));
        return KVNET_BAD_PARAMETER;
    }
    // Raised before the work starts, as ReceiveCommand ignores a stop while the count is 0. In a
    // folder two levels below the start it is 3, and it is back to 0 when the outermost call ends.
    // Calculations running side by side share the count and the flag, so one stop reaches them
    // all.
    m_calculating.fetch_add(1);
    const e_KVNetResult result = RecursiveGETCHILDINFO(transaction, folder, out, withHidden, withSystem);
    // Cleared once the outermost call ends: a stop that came late for a subfolder still ends the rest.
    if (m_calculating.fetch_sub(1) == 1)
        m_stop.store(false);
    return result;
}

// Adds a folder's own figures to those of its subfolders, depth first. *out is written at the end,
// so an error or a stop yields no partial total.
e_KVNetResult C_KVVaultLocal::RecursiveGETCHILDINFO(
    uint64_t transaction, const I_KVDataInfo* folder, I_KVChildInfo** out, bool withHidden, bool withSystem)
{
    if (m_stop.load())
        return KVNET_CANCELLED;
    const C_KVDataWithName* named = Named(folder);
    if (!named || !out)
        return KVNET_BAD_PARAMETER;
    QString diskPath;
    if (!FolderDiskPath(named, diskPath)) {
        LeavesRoot("Req_GETCHILDINFO", named->GetAbsoluteName());
        return KVNET_BAD_PARAMETER;
    }
    if (diskPath.isEmpty()) {
        KVLocalError(QStringLiteral("C_KVVaultLocal::Req_GETCHILDINFO() > cannot calculate / of workstation"));
        return KVNET_BAD_PARAMETER;
    }
    if (!diskPath.endsWith(QLatin1Char('/')))
        diskPath += QLatin1Char('/');

    uint32_t count = 0;
    uint64_t size = 0;
    QStringList subfolders;
    const e_KVNetResult listed
        = C_KVLocalLister::CountFolder(diskPath, withHidden, withSystem, ListSubVault(), count, size, subfolders);
    if (listed != KVNET_OK)
        return listed;

    // Subfolder records carry vault paths, not disk paths, because the next call adds the root
    // again. The name is what follows the last slash: /home/u/a/b gives b.
    const QString base = named->GetAbsoluteName();
    for (const QString& subfolder : subfolders) {
        const QString name = subfolder.mid(subfolder.lastIndexOf(QLatin1Char('/')) + 1);
        C_KVDataFolderInfo record(base + name, named->GetVaultID(), QString());
        I_KVChildInfo* child = nullptr;
        // One failing subfolder ends the whole calculation with its result.
        const e_KVNetResult result = Req_GETCHILDINFO(transaction, &record, &child, withHidden, withSystem);
        if (result != KVNET_OK) {
            delete child;
            return result;
        }
        if (child) {
            count += child->Count();
            size += child->GetSize();
            delete child;
        }
    }
    *out = new C_KVChildInfo(count, size);
    return KVNET_OK;
}

e_KVNetResult C_KVVaultLocal::Req_INFO(uint64_t, unsigned long long* used, unsigned long long* maximum)
{
    if (!used || !maximum)
        return KVNET_BAD_PARAMETER;
    // The whole machine has no single drive to measure.
    if (m_root.isEmpty() || m_root == QLatin1String("/"))
        return KVNET_NOT_SUPPORTED;
    // Counts the characters after the first: /a/ leaves 2 and is refused, /ab/ leaves 3 and
    // passes.
    if (m_root.mid(1).size() < 3)
        return KVNET_BAD_PARAMETER;
    // The first figure is what remains, the second the total: 30 and 100 give a maximum of 100 and
    // 70 used.
    const QPair<quint64, quint64> figures = GetDriveSizeInfo(m_root);
    *maximum = figures.second;
    *used = figures.second - figures.first;
    return KVNET_OK;
}

// path and name are joined as they are, so path must bring its own slash. A missing item gives
// KVNET_ITEM_MISSING and leaves *size untouched.
e_KVNetResult C_KVVaultLocal::Req_GETSIZE(
    uint64_t, const QString& path, const QString& name, unsigned long long* size, bool)
{
    if (!size)
        return KVNET_BAD_PARAMETER;
    QString diskPath;
    if (!AddRootToPath(path + name, diskPath)) {
        LeavesRoot("Req_GETSIZE", path + name);
        return KVNET_BAD_PARAMETER;
    }
    const QFileInfo info(diskPath);
    if (diskPath.isEmpty() || !info.exists())
        return KVNET_ITEM_MISSING;
    *size = static_cast<unsigned long long>(info.size());
    return KVNET_OK;
}

// A missing item is no error: the result is KVNET_OK with *out null, so callers must look at *out
// and not at the result alone. A record returned is a clone that belongs to the caller.
e_KVNetResult C_KVVaultLocal::Req_EXIST(uint64_t, const I_KVDataInfo* item, I_KVDataInfo** out)
{
    if (!item || !out) {
        KVLocalError(QStringLiteral("C_KVVaultLocal::Req_EXIST() > param NULL"));
        return KVNET_BAD_PARAMETER;
    }
    if (!IsFileRecord(item) && !IsFolderRecord(item)) {
        KVLocalError(QStringLiteral("C_KVMetaVault::Req_GET() : I_KVDataInfo not a file"));
        return KVNET_BAD_PARAMETER;
    }
    *out = nullptr;
    QString diskPath;
    if (!AddRootToPath(Named(item)->GetAbsoluteName(), diskPath)) {
        LeavesRoot("Req_EXIST", Named(item)->GetAbsoluteName());
        return KVNET_BAD_PARAMETER;
    }
    const bool folder = item->GetType() == KVTYPE_FOLDER;
    if (folder ? !DirExists(diskPath) : !FileExists(diskPath))
        return KVNET_OK;
    // The clone keeps the record's own fields; date, size and, for a file, the mode come from the
    // disk. A folder gets size 0.
    I_KVDataInfo* copy = item->Clone();
    QString date;
    GetFileModifTime(diskPath, date);
    copy->SetDateLastModif(date);
    unsigned long long size = 0;
    if (!folder) {
        GetFileSize(diskPath, size);
        // What is backed up from this answer must carry the file's mode, as a listed file does.
        if (auto* file = dynamic_cast<C_KVDataFileInfo*>(copy))
            file->SetPermissions(QFile::permissions(diskPath));
    }
    copy->SetSize(size);
    *out = copy;
    return KVNET_OK;
}

// Empty means here that the root folder does not exist; the content of an existing one is not
// looked at.
e_KVNetResult C_KVVaultLocal::Req_IS_EMPTY(bool& empty)
{
    empty = !DirExists(m_root);
    return KVNET_OK;
}

e_KVNetResult C_KVVaultLocal::Req_EXIST_LIST(uint64_t, QList<const I_KVDataInfo*>, I_KVVaultResult*)
{
    return KVNET_NOT_SUPPORTED;
}

e_KVNetResult C_KVVaultLocal::Req_EMPTY_TRASH(uint64_t)
{
    return KVNET_NOT_SUPPORTED;
}

e_KVNetResult C_KVVaultLocal::Req_RESTORE_TRASH(uint64_t, const QList<const I_KVDataInfo*>&, I_KVVaultResult*)
{
    return KVNET_NOT_SUPPORTED;
}

e_KVNetResult C_KVVaultLocal::Req_LINK_CREATE(
    uint64_t, QStringList, QStringList, QString&, QString&, const QString&, bool)
{
    return KVNET_LINK_NOT_SUPPORTED;
}

e_KVNetResult C_KVVaultLocal::Req_LINK_UPDATE(uint64_t, const QString&, const QString&, bool)
{
    return KVNET_LINK_NOT_SUPPORTED;
}

// Writes a local file into the vault and brings target in line with the name, date and size on
// disk. Without replace the name comes from FreeName, so target may return with another name than
// it came with.
e_KVNetResult C_KVVaultLocal::Req_PUT(
    uint64_t, const QString& localPath, I_KVDataInfo* target, bool replace, e_KVCrypto)
{
    if (localPath.isEmpty() || !target) {
        KVLocalError(QStringLiteral("C_KVVaultLocal::Req_PUT() : I_KVDataInfo == NULL"));
        return KVNET_BAD_PARAMETER;
    }
    if (!IsFileRecord(target)) {
        KVLocalError(QStringLiteral("C_KVVaultLocal::Req_PUT() : I_KVDataInfo not a file"));
        return KVNET_BAD_PARAMETER;
    }
    // The cast relies on a record of type KVTYPE_FILE being a C_KVDataFileInfo; IsFileRecord
    // itself tests the type value and the C_KVDataWithName class.
    auto* record = static_cast<C_KVDataFileInfo*>(Named(target));
    QString folder;
    if (!AddRootToPath(record->GetAbsolutePath(), folder) || folder.isEmpty()) {
        LeavesRoot("Req_PUT", record->GetAbsolutePath());
        return KVNET_BAD_PARAMETER;
    }
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QString wanted = record->GetName();
    // The name is added after the folder was checked against the root, so it needs a check of its
    // own.
    if (!C_KVLocalPaths::IsPlainName(wanted)) {
        LeavesRoot("Req_PUT", record->GetAbsoluteName());
        return KVNET_BAD_PARAMETER;
    }

    ForceDirectory(folder);
    // A source equal to the target folder asks for nothing but the folder.
    if (localPath == folder)
        return KVNET_OK;

    QString name;
    bool replacing = false;
    if (replace && C_KVLocalWriter::SameFile(localPath, folder + wanted)) {
        // The file is already in place: replacing it by itself must not lose it.
        name = wanted;
    } else {
        // Replacing takes three things: the request, an item of that name, and that it is no
        // folder. Otherwise FreeName picks the name, so a folder in the way leads to a file beside
        // it.
        replacing = replace && C_KVLocalPaths::ItemExists(folder + wanted) && !IsDir(folder + wanted);
        name = replacing ? wanted : C_KVLocalPaths::FreeName(folder, wanted);
    }
    // From here target bears the name chosen for the disk, also when the write fails.
    Rename(record, name);
    const QString written = folder + name;

    bool copied = true;
    if (!C_KVLocalWriter::SameFile(localPath, written)) {
        // The mode backed up, 000 included; only a record without one takes the source's.
        mode_t mode = C_KVLocalWriter::ModeOf(record->GetPermissions());
        // 0644 is the last resort, when neither the record nor the source gives a mode.
        if (!record->HasPermissions() && !C_KVLocalWriter::ModeOfFile(localPath, mode))
            mode = 0644;
        // A power cut may bring back what was there before, never a part of the new content: the
        // restore that wrote the source starts again then, so the name need not be synced.
        const QDateTime date = StringToDate(record->GetDateLastModif());
        // A scratch file of the temporary folder (a download) is moved into place rather than copied;
        // a path that only seems to lie there is not.
        const bool scratch = localPath.startsWith(tmppath()) && QDir::cleanPath(localPath) == localPath;
        // If tmppath() were /tmp/, then /tmp/../home/u/f would pass the prefix test but differ
        // from its cleaned form, and so be copied. A failed move falls back to the copy below.
        copied = scratch && C_KVLocalWriter::MoveFile(localPath, written, mode, date, replacing);
        if (!copied)
            copied = C_KVLocalWriter::WriteFile(localPath, written, mode, date, replacing, false);
    }
    // Checked even after a failed write: when an old file is still there, target gets that file's
    // date and size and the result is KVNET_FAILURE; with no file at all it is
    // KVNET_LOCAL_FS_FAILURE.
    if (FileExists(written)) {
        QString date;
        GetFileModifTime(written, date);
        record->SetDateLastModif(date);
        unsigned long long size = 0;
        GetFileSize(written, size);
        record->SetSize(size);
        return copied ? KVNET_OK : KVNET_FAILURE;
    }
    KVLocalError(QStringLiteral("C_KVVaultLocal::Req_PUT() > ") + written + QStringLiteral(" does not exists"));
    return KVNET_LOCAL_FS_FAILURE;
}

// Nothing is copied: localPath becomes the path of the vault's own file, so a caller that changes
// or deletes it changes the vault. Whether the file exists is not tested.
e_KVNetResult C_KVVaultLocal::Req_GET(uint64_t, const I_KVDataInfo* item, QString& localPath, e_KVGetRole)
{
    if (!item) {
        KVLocalError(QStringLiteral("C_KVVaultLocal::Req_GET() > I_KVDataInfo NULL"));
        return KVNET_BAD_PARAMETER;
    }
    if (!IsFileRecord(item)) {
        KVLocalError(QStringLiteral("C_KVMetaVault::Req_GET() : I_KVDataInfo not a file"));
        return KVNET_BAD_PARAMETER;
    }
    QString diskPath;
    if (!AddRootToPath(Named(item)->GetAbsoluteName(), diskPath)) {
        LeavesRoot("Req_GET", Named(item)->GetAbsoluteName());
        return KVNET_BAD_PARAMETER;
    }
    localPath = diskPath;
    return KVNET_OK;
}

// Creates one folder under a parent that must exist, unlike Req_PUT, which makes missing folders
// itself. The record returns with the name, date and access marks of the new folder.
e_KVNetResult C_KVVaultLocal::Req_CREATE(uint64_t, I_KVDataInfo* folder)
{
    if (!IsFolderRecord(folder)) {
        KVLocalError(QStringLiteral("C_KVVaultLocal::Req_DELETE() > invalid data info"));
        return KVNET_BAD_PARAMETER;
    }
    C_KVDataWithName* record = Named(folder);
    QString parent;
    if (!AddRootToPath(record->GetAbsolutePath(), parent) || !C_KVLocalPaths::IsPlainName(record->GetName())) {
        LeavesRoot("Req_CREATE", record->GetAbsoluteName());
        return KVNET_BAD_PARAMETER;
    }
    if (!parent.endsWith(QLatin1Char('/')))
        parent += QLatin1Char('/');
    // An empty parent has become / by now, so the top of the whole machine and the disk's own /
    // are both refused.
    if (parent == QLatin1String("/"))
        return KVNET_LINK_NOT_SUPPORTED;
    if (!DirExists(parent))
        return KVNET_LOCAL_FS_FAILURE;

    // The name may be taken between this choice and mkdir, which then fails instead of using the
    // existing folder.
    const QString name = C_KVLocalPaths::FreeName(parent, record->GetName());
    Rename(record, name);
    const QString created = parent + name;
    // The process's umask narrows 0777: with 022 the folder gets 0755.
    if (::mkdir(QFile::encodeName(created).constData(), 0777) != 0)
        return KVNET_DOWNLOAD_FOLDER_FAILED;

    QString date;
    GetFileModifTime(created, date);
    record->SetDateLastModif(date);
    record->SetSize(0);
    // KVATTRIBUTE_READ marks a read-only item here, the opposite of KVATTRIBUTE_WRITE; Req_MOVE
    // refuses a source that bears it.
    const bool writable = QFileInfo(created).isWritable();
    record->SetAttribute(KVATTRIBUTE_READ, !writable);
    record->SetAttribute(KVATTRIBUTE_WRITE, writable);
    return KVNET_OK;
}

// Copies a file inside the vault under a name from FreeName, which target then bears; with move
// the source is deleted afterwards.
e_KVNetResult C_KVVaultLocal::Req_COPY(uint64_t, const I_KVDataInfo* source, I_KVDataInfo* target, bool move)
{
    if (!source || !target) {
        KVLocalError(QStringLiteral("C_KVVaultLocal::Req_COPY() : I_KVDataInfo == NULL"));
        return KVNET_BAD_PARAMETER;
    }
    if (!IsFileRecord(source) || !IsFileRecord(target)) {
        KVLocalError(QStringLiteral("C_KVVaultLocal::Req_COPY() : I_KVDataInfo not a file"));
        return KVNET_BAD_PARAMETER;
    }
    const QString sourceName = Named(source)->GetAbsoluteName();
    C_KVDataWithName* record = Named(target);
    if (sourceName.contains(record->GetAbsoluteName()) && sourceName != record->GetAbsoluteName()) {
        KVLocalError(QStringLiteral("C_KVVaultLocal::Req_COPY() : recursive copy"));
        return KVNET_BAD_PARAMETER;
    }
    QString from;
    QString folder;
    if (!AddRootToPath(sourceName, from) || !AddRootToPath(record->GetAbsolutePath(), folder)
        || !C_KVLocalPaths::IsPlainName(record->GetName())) {
        LeavesRoot("Req_COPY", sourceName + QStringLiteral(" -> ") + record->GetAbsoluteName());
        return KVNET_BAD_PARAMETER;
    }
    if (IsASystemPath(from))
        return KVNET_LINK_NOT_SUPPORTED;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');

    const QString name = C_KVLocalPaths::FreeName(folder, record->GetName());
    Rename(record, name);
    const QString to = folder + name;
    mode_t mode = 0644;
    C_KVLocalWriter::ModeOfFile(from, mode);
    // The last argument is on for a move: as in Req_PUT it decides whether the new name is synced,
    // and a move deletes the source next, so the copy must outlast a power cut first.
    if (!C_KVLocalWriter::WriteFile(from, to, mode, QDateTime(), false, move)) {
        KVLocalError(QStringLiteral("C_KVVaultLocal::Req_COPY() : copy failed ") + from + QStringLiteral(" -> ") + to);
        return KVNET_LOCAL_COPY_FAILED;
    }
    if (move) {
        KVLocalTrace(QStringLiteral(" FS > C_KVVaultLocal::Req_COPY DelFile : ") + from);
        DelFile(from);
    }
    // No date was handed to the writer, so the date recorded is the one found on disk.
    QString date;
    GetFileModifTime(to, date);
    record->SetDateLastModif(date);
    record->SetAttribute(KVATTRIBUTE_WRITE, true);
    record->SetAttribute(KVATTRIBUTE_READ, false);
    return KVNET_OK;
}

e_KVNetResult C_KVVaultLocal::Req_MOVE(uint64_t transaction, const I_KVDataInfo* source, I_KVDataInfo* target)
{
    if (!IsFileRecord(source)) {
        KVLocalError(QStringLiteral("C_KVMetaVault::Req_MOVE() : I_KVDataInfo == NULL or not a file"));
        return KVNET_BAD_PARAMETER;
    }
    // The read-only mark is taken from the record, not from the disk.
    if (source->GetAttribute(KVATTRIBUTE_READ))
        return KVNET_SYSTEM_DELETE_REFUSED;
    return Req_COPY(transaction, source, target, true);
}

// Renames a file within its folder: of renamed only the name is used, while the folder comes from
// item.
e_KVNetResult C_KVVaultLocal::Req_RENAME(uint64_t, const I_KVDataInfo* item, I_KVDataInfo* renamed)
{
    if (!item || !renamed) {
        KVLocalError(QStringLiteral("C_KVMetaVault::Req_COPY() : I_KVDataInfo == NULL"));
        return KVNET_BAD_PARAMETER;
    }
    if (!IsFileRecord(item) || !IsFileRecord(renamed)) {
        KVLocalError(QStringLiteral("C_KVMetaVault::Req_COPY() : I_KVDataInfo not a file"));
        return KVNET_BAD_PARAMETER;
    }
    const C_KVDataWithName* source = Named(item);
    C_KVDataWithName* record = Named(renamed);
    const QString oldName = source->GetName();
    const QString newName = record->GetName();
    QString folder;
    if (!AddRootToPath(source->GetAbsolutePath(), folder) || !C_KVLocalPaths::IsPlainName(oldName)
        || !C_KVLocalPaths::IsPlainName(newName)) {
        LeavesRoot("Req_RENAME", source->GetAbsoluteName() + QStringLiteral(" -> ") + newName);
        return KVNET_BAD_PARAMETER;
    }
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    if (IsASystemPath(folder + oldName))
        return KVNET_SYSTEM_RENAME_REFUSED;
    if (!DirExists(folder))
        return KVNET_LOCAL_FS_FAILURE;
    // Unlike Req_COPY and Req_CREATE, no free name is sought here: a name already taken gives
    // KVNET_LOCAL_RENAME_FAILED.
    if (!C_KVLocalWriter::RenameNoReplace(folder + oldName, folder + newName))
        return KVNET_LOCAL_RENAME_FAILED;
    record->SetName(newName);
    return KVNET_OK;
}

// Handles files one by one, with a result for each position in items; a refused item does not stop
// the ones after it. The trash flag is not read.
e_KVNetResult C_KVVaultLocal::Req_DELETE(
    uint64_t, const QList<const I_KVDataInfo*>& items, bool, I_KVVaultResult* results)
{
    if (!results) {
        KVLocalError(QStringLiteral("C_KVVaultLocal::Req_DELETE() : par_result == NULL"));
        return KVNET_FAILURE;
    }
    // Prepares results for this list first, as the loop then writes them by the item's index.
    results->Init(items);
    for (int i = 0; i < items.size(); ++i) {
        const uint32_t index = static_cast<uint32_t>(i);
        const I_KVDataInfo* item = items.at(i);
        if (!item) {
            results->setResult(index, KVNET_FAILURE);
            continue;
        }
        if (!IsFileRecord(item)) {
            KVLocalError(QStringLiteral("C_KVVaultLocal::Req_DELETE() > invalid data info"));
            results->setResult(index, KVNET_BAD_PARAMETER);
            continue;
        }
        const C_KVDataWithName* record = Named(item);
        QString folder;
        if (!AddRootToPath(record->GetAbsolutePath(), folder) || !C_KVLocalPaths::IsPlainName(record->GetName())) {
            LeavesRoot("Req_DELETE", record->GetAbsoluteName());
            results->setResult(index, KVNET_BAD_PARAMETER);
            continue;
        }
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        const QString path = folder + record->GetName();
        if (IsASystemPath(path)) {
            KVLocalError(QStringLiteral("C_KVVaultLocal::Req_DELETE() > system path : ") + folder);
            results->setResult(index, KVNET_SYSTEM_DELETE_REFUSED);
            continue;
        }
        // A missing folder ends the whole request: the items after this one are not tried.
        if (!DirExists(folder))
            return KVNET_LOCAL_FS_FAILURE;
        results->setResult(index, DelFile(path) ? KVNET_OK : KVNET_LOCAL_DELETE_FAILED);
    }
    return results->getGlobalResult();
}
