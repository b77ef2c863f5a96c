/*
 * Static helpers that tell folders and roots apart, make empty records, translate between stored
 * and user sizes, map paths to vaults and convert records from one vault to another. A conversion
 * asks the vault registry about both vaults: differing kinds go through NewDataInfo and BuildFrom,
 * while folders and records of a matching kind are cloned and moved. Rebuilding from meta data
 * takes the same two steps, but the kind comes from the record's own text instead of the registry.
 * Captions and log names come from one constant table, so the helpers keep no state between calls.
 * Records handed out belong to the caller.
 */
#include "data/C_KVDataUtils.h"

#include "data/C_KVDataBookmarkInfo.h"
#include "data/C_KVDataContactsInfo.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataMailInfo.h"
#include "data/C_KVDataRemoteFileInfo.h"
#include "data/C_KVItemMetaData.h"
#include "data/I_KVMetaVaultInfo.h"
#include "data/I_KVVaultInfo.h"
#include "foundation/KVPaths.h"
#include "foundation/KVStringUtils.h"
#include "platform/C_KVVolumeNames.h"

#include <QObject>

#include <memory>

namespace {
// One row per known vault. A null logName makes the log fall back to the number, and a null
// caption marks a vault whose caption does not come from this table.
struct s_VaultName {
    uint32_t id;
    const char* logName;
    const char* caption;
};

// Captions are translated when shown; the boot volume (100000) is named by the system instead.
const s_VaultName kVaults[] = {
    { 0, "ROOT_REMOTE", QT_TRANSLATE_NOOP("QObject", "Remote Root") },
    { 1, "ROOT_REMOTE_MYDOCUMENTS", QT_TRANSLATE_NOOP("QObject", "My Documents") },
    { 2, "ROOT_REMOTE_MYPICTURES", QT_TRANSLATE_NOOP("QObject", "My Pictures") },
    { 3, "ROOT_REMOTE_MYMUSICS", QT_TRANSLATE_NOOP("QObject", "My Music") },
    { 4, "ROOT_REMOTE_MYVIDEOS", QT_TRANSLATE_NOOP("QObject", "My Videos") },
    { 5, "ROOT_REMOTE_MYONLINECOMPUTER", QT_TRANSLATE_NOOP("QObject", "My online computer") },
    { 42, "ROOT_REMOTE_TRASH", QT_TRANSLATE_NOOP("QObject", "Trash") },
    { 10000, "ROOT_REMOTE_MYBACKUP", QT_TRANSLATE_NOOP("QObject", "My Backup") },
    { 11000, "ROOT_REMOTE_MYBACKUP_MAILERS", QT_TRANSLATE_NOOP("QObject", "Mailers") },
    { 11100, "ROOT_REMOTE_MYBACKUP_MAILERS_OUTLOOK", QT_TRANSLATE_NOOP("QObject", "Outlook") },
    { 11200, "ROOT_REMOTE_MYBACKUP_MAILERS_OE", QT_TRANSLATE_NOOP("QObject", "Outlook Express") },
    { 11300, "ROOT_REMOTE_MYBACKUP_MAILERS_THUNDERBIRD", QT_TRANSLATE_NOOP("QObject", "Thunderbird") },
    { 11400, "ROOT_REMOTE_MYBACKUP_MAILERS_WINDOWSMAIL", QT_TRANSLATE_NOOP("QObject", "Windows Mail") },
    { 11500, "ROOT_REMOTE_MYBACKUP_MAILERS_EUDORA", QT_TRANSLATE_NOOP("QObject", "Eudora") },
    { 11600, "ROOT_REMOTE_MYBACKUP_MAILERS_MACMAIL", QT_TRANSLATE_NOOP("QObject", "Mac Mail") },
    { 13000, "ROOT_REMOTE_MYBACKUP_MYDOCUMENTS", QT_TRANSLATE_NOOP("QObject", "My Documents") },
    { 14000, "ROOT_REMOTE_MYBACKUP_MYPICTURES", QT_TRANSLATE_NOOP("QObject", "My Pictures") },
    { 15000, "ROOT_REMOTE_MYBACKUP_MYMUSICS", QT_TRANSLATE_NOOP("QObject", "My Music") },
    { 16000, "ROOT_REMOTE_MYBACKUP_MYVIDEOS", QT_TRANSLATE_NOOP("QObject", "My Videos") },
    { 17000, "ROOT_REMOTE_MYBACKUP_DESKTOP", QT_TRANSLATE_NOOP("QObject", "Desktop") },
    { 18000, "ROOT_REMOTE_MYBACKUP_FAVORITE", QT_TRANSLATE_NOOP("QObject", "Favorites") },
    { 18100, "ROOT_REMOTE_MYBACKUP_FAVORITE_IE", QT_TRANSLATE_NOOP("QObject", "IE Favorites") },
    { 18200, "ROOT_REMOTE_MYBACKUP_FAVORITE_FIREFOX", QT_TRANSLATE_NOOP("QObject", "Firefox Bookmarks") },
    { 18300, "ROOT_REMOTE_MYBACKUP_FAVORITE_SAFARI", QT_TRANSLATE_NOOP("QObject", "Safari Bookmarks") },
    { 18400, "ROOT_REMOTE_MYBACKUP_FAVORITE_CHROME", QT_TRANSLATE_NOOP("QObject", "Chrome Bookmarks") },
    { 18500, "ROOT_REMOTE_MYBACKUP_BOOKMARK_FIREFOX3", QT_TRANSLATE_NOOP("QObject", "Firefox Bookmarks") },
    { 19000, "ROOT_REMOTE_MYBACKUP_WORKSTATION", QT_TRANSLATE_NOOP("QObject", "Remote Workstation") },
    { 20000, "KVVAULT_ROOT_REMOTE_CONTACT", QT_TRANSLATE_NOOP("QObject", "Contacts") },
    { 21000, "KVVAULT_ROOT_REMOTE_CONTACT_OE", QT_TRANSLATE_NOOP("QObject", "Outlook Express contacts") },
    { 22000, "KVVAULT_ROOT_REMOTE_CONTACT_THUNDERBIRD", QT_TRANSLATE_NOOP("QObject", "Thunderbird contacts") },
    { 23000, "KVVAULT_ROOT_REMOTE_CONTACT_OUTLOOK", QT_TRANSLATE_NOOP("QObject", "Outlook contacts") },
    { 24000, "KVVAULT_ROOT_REMOTE_CONTACT_WINCONTACT", QT_TRANSLATE_NOOP("QObject", "Windows contacts") },
    { 25000, "KVVAULT_ROOT_REMOTE_CONTACT_MACCONTACT", QT_TRANSLATE_NOOP("QObject", "Mac contacts") },
    { 100000, "ROOT_LOCAL", nullptr },
    { 100001, "ROOT_LOCAL_MYDOCUMENTS", QT_TRANSLATE_NOOP("QObject", "My Documents") },
    { 100002, "ROOT_LOCAL_MYPICTURES", QT_TRANSLATE_NOOP("QObject", "My Pictures") },
    { 100003, "ROOT_LOCAL_MYVIDEOS", QT_TRANSLATE_NOOP("QObject", "My Videos") },
    { 100004, "ROOT_LOCAL_MYMUSICS", QT_TRANSLATE_NOOP("QObject", "My Music") },
    { 100005, "ROOT_LOCAL_FAVORITE", QT_TRANSLATE_NOOP("QObject", "IE Favorites") },
    { 100006, "ROOT_LOCAL_DESKTOP", QT_TRANSLATE_NOOP("QObject", "Desktop") },
    { 100007, "ROOT_LOCAL_FAVORITE_FIREFOX", QT_TRANSLATE_NOOP("QObject", "Firefox Bookmarks") },
    { 100008, "ROOT_LOCAL_FAVORITE_SAFARI", QT_TRANSLATE_NOOP("QObject", "Safari Bookmarks") },
    { 100009, "ROOT_LOCAL_FAVORITE_CHROME", QT_TRANSLATE_NOOP("QObject", "Chrome Bookmarks") },
    { 100011, nullptr, QT_TRANSLATE_NOOP("QObject", "Safari Bookmarks") },
    { 100012, nullptr, QT_TRANSLATE_NOOP("QObject", "Chrome Bookmarks") },
    { 100013, "KVVAULT_ROOT_BOOKMARK_FIREFOX3", QT_TRANSLATE_NOOP("QObject", "Firefox Bookmarks") },
    { 101000, "ROOT_MAILER", QT_TRANSLATE_NOOP("QObject", "Mailers") },
    { 101100, "ROOT_MAILER_OE", QT_TRANSLATE_NOOP("QObject", "Outlook Express") },
    { 101200, "ROOT_MAILER_THUNDERBIRD", QT_TRANSLATE_NOOP("QObject", "Thunderbird") },
    { 101300, "ROOT_MAILER_OUTLOOK", QT_TRANSLATE_NOOP("QObject", "Outlook") },
    { 101400, "ROOT_MAILER_EUDORA", QT_TRANSLATE_NOOP("QObject", "Eudora") },
    { 101500, "ROOT_MAILER_WINDOWSMAIL", QT_TRANSLATE_NOOP("QObject", "Windows Mail") },
    { 101600, "ROOT_MAILER_MACMAIL", QT_TRANSLATE_NOOP("QObject", "Mac Mail") },
    { 110000, nullptr, QT_TRANSLATE_NOOP("QObject", "Contacts") },
    { 110100, nullptr, QT_TRANSLATE_NOOP("QObject", "Outlook Express contacts") },
    { 110200, nullptr, QT_TRANSLATE_NOOP("QObject", "Thunderbird contacts") },
    { 110300, nullptr, QT_TRANSLATE_NOOP("QObject", "Outlook contacts") },
    { 110400, nullptr, QT_TRANSLATE_NOOP("QObject", "Windows contacts") },
    { 110500, nullptr, QT_TRANSLATE_NOOP("QObject", "Mac contacts") },
    { 120000, nullptr, QT_TRANSLATE_NOOP("QObject", "Sharings") },
};

// Linear search by exact identifier. The result points into the constant table, so it stays valid
// for the whole run and must not be deleted; null means the identifier is not listed.
const s_VaultName* FindVault(uint32_t id)
{
    for (const s_VaultName& vault : kVaults) {
        if (vault.id == id)
            return &vault;
    }
    return nullptr;
}

void ReportError(const QString& message)
{
    C_KVItemMetaData::ReportError(message);
}

QString FoldSlashes(const QString& path)
{
    return FoldSlashRuns(path);
}
} // namespace

bool C_KVDataUtils::IsFolder(const I_KVDataInfo* record)
{
    // A null record counts as no folder, so callers may test a record before checking it.
    return record && record->GetType() == KVTYPE_FOLDER;
}

bool C_KVDataUtils::IsRoot(const I_KVDataInfo* record)
{
    // The static_cast holds only because IsFolder has already confirmed the type, so the order of
    // the two tests matters.
    return IsFolder(record) && static_cast<const C_KVDataFolderInfo*>(record)->GetAbsoluteName() == QLatin1String("/");
}

C_KVDataFolderInfo* C_KVDataUtils::GetRoot(int32_t vaultID)
{
    return new C_KVDataFolderInfo(QStringLiteral("/"), vaultID, QStringLiteral("-"));
}

I_KVDataInfo* C_KVDataUtils::NewDataInfo(e_KVType type)
{
    // The type values may come from parsed meta data, so a number outside the listed kinds has to
    // end in null instead of a record of the wrong class.
    switch (type) {
    case KVTYPE_FILE:
        return new C_KVDataFileInfo;
    case KVTYPE_MAIL:
        return new C_KVDataMailInfo;
    case KVTYPE_FOLDER:
        return new C_KVDataFolderInfo;
    case KVTYPE_BOOKMARK:
        return new C_KVDataBookmarkInfo;
    case KVTYPE_CONTACT:
        return new C_KVDataContactsInfo;
    case KVTYPE_REMOTE_FILE:
        return new C_KVDataRemoteFileInfo;
    default:
        return nullptr;
    }
}

I_KVDataInfo* C_KVDataUtils::NewDataInfo(int32_t vaultID)
{
    I_KVMetaVaultInfo* registry = KVGetMetaVaultInfo();
    // Without a registry there is no way to tell the vault's kind, and the answer is null, just as
    // for a kind that NewDataInfo(e_KVType) does not know.
    return registry ? NewDataInfo(registry->GetDataType(vaultID)) : nullptr;
}

QString C_KVDataUtils::TypeToMetaData(e_KVType type)
{
    return QString::number(static_cast<int>(type));
}

int C_KVDataUtils::MetaDataToType(const QString& meta)
{
    return C_KVItemMetaData(meta).Type();
}

uint64_t C_KVDataUtils::UserSize(const I_KVDataInfo* record)
{
    // A null record has size 0, which keeps sums over records simple.
    if (!record)
        return 0;
    const C_KVItemMetaData meta(record->GetMetaData());
    // Only a file's version 2 meta data is asked for the "size" entry. If it says 1000 while the
    // stored copy takes 1040 bytes, the answer is 1000; every other record answers with its own
    // size.
    if (meta.Type() == KVTYPE_FILE && meta.HasVersion() && meta.Version() == C_KVItemMetaData::kVersion2) {
        bool number = false;
        const qulonglong size = meta.Value(QStringLiteral("size")).toULongLong(&number);
        // An absent or non-numeric entry fails the conversion and falls through to the record's
        // size, so a damaged text does not show up as an empty file.
        if (number)
            return size;
    }
    return record->GetSize();
}

uint64_t C_KVDataUtils::UserShare(uint64_t done, uint64_t whole, uint64_t userSize)
{
    // No ratio can be formed without a whole, and the division below would be by zero. The bytes
    // done then stand for themselves, up to the user's size.
    if (whole == 0)
        return qMin(done, userSize);
    // 128 bits: the product of two sizes of many gigabytes does not fit in 64.
    const unsigned __int128 share = static_cast<unsigned __int128>(qMin(done, whole)) * userSize / whole;
    // The cast loses nothing: done is capped at the whole, so the share cannot exceed userSize.
    // With 50 of 200 bytes done and a user size of 1000 the share is 250, and 300 of 200 still
    // gives 1000. Fractions are rounded down.
    return static_cast<uint64_t>(share);
}

// Changes the caller's path in place along with returning the vault, so the two results must be
// used together.
int32_t C_KVDataUtils::FolderToVault(QString& path)
{
    const struct {
        QString folder;
        int32_t vault;
    } roots[] = {
        { GetImagesPath(), KVVAULT_ROOT_LOCAL_MYPICTURES },
        { GetMusicPath(), KVVAULT_ROOT_LOCAL_MYMUSICS },
        { GetVideosPath(), KVVAULT_ROOT_LOCAL_MYVIDEOS },
        { GetMyDocsPath(), KVVAULT_ROOT_LOCAL_MYDOCUMENTS },
        { GetDesktopPath(), KVVAULT_ROOT_LOCAL_DESKTOP },
    };
    // Only this lowered copy is compared; the cut is made on the original, so the rest of the path
    // keeps its case.
    const QString lower = path.toLower();
    // The first match wins. Pictures, music and videos are tried before documents, so a media
    // folder that lies inside the documents folder is still given its own vault.
    for (const auto& root : roots) {
        if (root.folder.isEmpty())
            continue;
        // With the folder "/Users/a/Pictures/" (18 characters), 17 are removed from
        // "/Users/a/Pictures/x.png" and "/x.png" remains.
        if (lower.startsWith(root.folder.toLower())) {
            // The folder's last "/" stays: the path becomes relative to the vault's root.
            path.remove(0, root.folder.size() - 1);
            return root.vault;
        }
    }
    path.prepend(QLatin1Char('/'));
    return KVVAULT_ROOT_LOCAL;
}

bool C_KVDataUtils::BuildDataInfo(const I_KVDataInfo* record, int32_t vaultID, I_KVDataInfo** out)
{
    if (!out || !record) {
        ReportError(QStringLiteral("C_KVDataUtils::BuildDataInfo() Param are NULL"));
        return false;
    }
    *out = nullptr;
    I_KVMetaVaultInfo* registry = KVGetMetaVaultInfo();
    // The registry's vault descriptions are owned here and freed on every return path.
    const std::unique_ptr<I_KVVaultInfo> from(registry ? registry->GetVaultInfo(record->GetVaultID()) : nullptr);
    const std::unique_ptr<I_KVVaultInfo> to(registry ? registry->GetVaultInfo(vaultID) : nullptr);
    if (!from || !to) {
        ReportError(QStringLiteral("C_KVDataUtils::BuildDataInfo() can't get the vault configurations of ")
            + LogVaultDefine(static_cast<uint32_t>(record->GetVaultID())) + QStringLiteral(" and ")
            + LogVaultDefine(static_cast<uint32_t>(vaultID)));
        return false;
    }

    // Folders are left out of the conversion whatever the vault kinds, and go on to the clone
    // below.
    if (!IsFolder(record) && from->GetType() != to->GetType()) {
        std::unique_ptr<I_KVDataInfo> built(NewDataInfo(vaultID));
        // BuildFrom needs the concrete base class. If the cast, the creation or the build fails,
        // the unfinished record is freed and *out stays null.
        const auto* source = dynamic_cast<const C_KVDataInfo*>(record);
        if (!built || !source || !built->BuildFrom(source, vaultID))
            return false;
        *out = built.release();
        return true;
    }

    std::unique_ptr<I_KVDataInfo> copy(record->Clone());
    if (!copy)
        return false;
    // Within the same vault the clone is already the answer, its path untouched.
    if (vaultID != record->GetVaultID()) {
        // The root may end in "/" while the record's path begins with one, so the joined text is
        // folded before it is compared with the target's root.
        const QString full = FoldSlashes(from->GetRoot() + record->GetAbsolutePath());
        const QString root = to->GetRoot();
        copy->SetVaultID(vaultID);
        if (full.startsWith(root)) {
            // The cut keeps one leading "/". For "/home/u/Docs/a/" both the root "/home/u/Docs/"
            // (13 characters, cut 12) and "/home/u/Docs" (12, cut 12) give "/a/". A path outside
            // the root is kept as it was, though the vault has changed.
            const int cut = root.endsWith(QLatin1Char('/')) ? root.size() - 1 : root.size();
            copy->SetAbsolutePath(full.mid(cut));
        }
    }
    *out = copy.release();
    return true;
}

bool C_KVDataUtils::BuildDataInfoFromMetaData(const I_KVDataInfo* record, I_KVDataInfo** out)
{
    if (!record || !out) {
        ReportError(QStringLiteral("C_KVDataUtils::BuildDataInfoFromMetaData() Param are NULL"));
        return false;
    }
    // The number is cast to e_KVType before NewDataInfo is called, because a plain int would
    // select the overload that takes a vault. kNoType matches no kind and so yields null.
    const int type = MetaDataToType(record->GetMetaData());
    *out = NewDataInfo(static_cast<e_KVType>(type));
    if (!*out)
        return false;
    // From here on the new record is already in *out, so the caller must delete it even after a
    // false answer. It is built with kNoVault, not with the stored record's vault.
    const auto* source = dynamic_cast<const C_KVDataInfo*>(record);
    return source && (*out)->BuildFrom(source, C_KVDataInfo::kNoVault);
}

QString C_KVDataUtils::GetDisplayVaultName(uint32_t vaultID)
{
    // Tested before the table lookup because this vault's row has no caption and would otherwise
    // show as unknown. An unlabelled volume is shown as "Workstation".
    if (vaultID == KVVAULT_ROOT_LOCAL) {
        const QString label = C_KVVolumeNames::BootVolumeLabel();
        return label.isEmpty() ? QObject::tr("Workstation") : label;
    }
    const s_VaultName* vault = FindVault(vaultID);
    if (!vault || !vault->caption)
        return QObject::tr("Unknown Vault");
    // The captions were marked for translation under the context "QObject", so they must be looked
    // up through QObject::tr; another class's tr would not find them.
    return QObject::tr(vault->caption);
}

QString C_KVDataUtils::LogVaultDefine(uint32_t vaultID)
{
    // Vault 42 logs as "Vault: ROOT_REMOTE_TRASH", while 110000, listed without a log name, logs
    // as "Vault: 110000", as would an unlisted number.
    const s_VaultName* vault = FindVault(vaultID);
    return QStringLiteral("Vault: ")
        + (vault && vault->logName ? QString::fromLatin1(vault->logName) : QString::number(vaultID));
}
