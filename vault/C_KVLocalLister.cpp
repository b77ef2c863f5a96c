#include "vault/C_KVLocalLister.h"

#include "data/C_KVDataContainer.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataInfoFile.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVPaths.h"
#include "foundation/KVSystemExclusion.h"
#include "foundation/KVSystemInfo.h"
#include "platform/C_KVFileBrowserInfo.h"
#include "platform/I_KVVolumeTable.h"
#include "vault/KVLocalReport.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// The folder entries in the file system's order, "." and ".." left out.
class C_Enumeration
{
public:
    explicit C_Enumeration(const QString& folder)
        : m_dir(::opendir(QFile::encodeName(folder).constData()))
    {
    }
    ~C_Enumeration()
    {
        if (m_dir)
            ::closedir(m_dir);
    }
    C_Enumeration(const C_Enumeration&) = delete;
    C_Enumeration& operator=(const C_Enumeration&) = delete;

    bool IsOpen() const { return m_dir != nullptr; }
    int Fd() const { return ::dirfd(m_dir); }
    bool Next(QString& name)
    {
        while (struct dirent* entry = ::readdir(m_dir)) {
            const char* raw = entry->d_name;
            if (qstrcmp(raw, ".") == 0 || qstrcmp(raw, "..") == 0)
                continue;
            m_raw = raw;
            // Decoded as every other path of the process is encoded, so the name finds its item again.
            name = QFile::decodeName(raw);
            return true;
        }
        return false;
    }
    // The bytes of the last name, as the folder holds them.
    const char* Raw() const { return m_raw; }
    bool Close()
    {
        DIR* dir = m_dir;
        m_dir = nullptr;
        return ::closedir(dir) == 0;
    }

private:
    DIR* m_dir;
    const char* m_raw = nullptr;
};

// What a listing needs of one entry, from one look relative to its open folder (no path walk per
// entry), and a second only for a link: the target decides whether it exists.
struct s_Entry {
    bool exists = false;
    bool link = false;
    bool file = false;
    bool dir = false;
    qint64 size = 0;
    time_t modified = 0;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;

    bool Look(int folderFd, const char* name)
    {
        struct stat st;
        if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        link = S_ISLNK(st.st_mode);
        if (link && ::fstatat(folderFd, name, &st, 0) != 0)
            return true;
        exists = true;
        file = S_ISREG(st.st_mode);
        dir = S_ISDIR(st.st_mode);
        size = st.st_size;
        modified = st.st_mtim.tv_sec;
        mode = st.st_mode;
        owner = st.st_uid;
        group = st.st_gid;
        return true;
    }
    // IsFile and IsDir of the foundation: a link whose target exists counts as a file, never as a
    // folder.
    bool IsFileEntry() const { return exists && (file || link); }
    bool IsDirEntry() const { return dir && !link; }
};

// The process's own rights on an entry as access() would give them, from the mode bits: owner, then
// group, then others; the super-user reads and writes everything and runs what anyone may run. A
// read-only file system writes nothing.
class C_Rights
{
public:
    explicit C_Rights(const QString& folder)
        : m_uid(::geteuid())
        , m_gid(::getegid())
        , m_override(HasDacOverride())
    {
        const int count = ::getgroups(0, nullptr);
        if (count > 0) {
            m_groups.resize(count);
            m_groups.resize(std::max(0, ::getgroups(count, m_groups.data())));
        }
        struct statvfs fs;
        m_readOnlyVolume = ::statvfs(QFile::encodeName(folder).constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY);
    }

    QFile::Permissions Of(const s_Entry& entry, bool& writable, bool& executable) const
    {
        const mode_t m = entry.mode;
        QFile::Permissions permissions;
        const struct {
            mode_t bit;
            QFile::Permission permission;
        } bits[] = {
            { S_IRUSR, QFile::ReadOwner },
            { S_IWUSR, QFile::WriteOwner },
            { S_IXUSR, QFile::ExeOwner },
            { S_IRGRP, QFile::ReadGroup },
            { S_IWGRP, QFile::WriteGroup },
            { S_IXGRP, QFile::ExeGroup },
            { S_IROTH, QFile::ReadOther },
            { S_IWOTH, QFile::WriteOther },
            { S_IXOTH, QFile::ExeOther },
        };
        for (const auto& b : bits) {
            if (m & b.bit)
                permissions |= b.permission;
        }
        bool read = false;
        bool write = false;
        bool exec = false;
        if (m_override) {
            read = write = true;
            exec = (m & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
        } else if (entry.owner == m_uid) {
            read = m & S_IRUSR;
            write = m & S_IWUSR;
            exec = m & S_IXUSR;
        } else if (InGroup(entry.group)) {
            read = m & S_IRGRP;
            write = m & S_IWGRP;
            exec = m & S_IXGRP;
        } else {
            read = m & S_IROTH;
            write = m & S_IWOTH;
            exec = m & S_IXOTH;
        }
        write = write && !m_readOnlyVolume;
        if (read)
            permissions |= QFile::ReadUser;
        if (write)
            permissions |= QFile::WriteUser;
        if (exec)
            permissions |= QFile::ExeUser;
        writable = write;
        executable = exec;
        return permissions;
    }

private:
    // The super-user's rights come from its capability, which a process may have given up.
    static bool HasDacOverride()
    {
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        __user_cap_data_struct data[2] {};
        if (::syscall(SYS_capget, &header, data) != 0)
            return ::geteuid() == 0;
        return (data[CAP_DAC_OVERRIDE / 32].effective & (1u << (CAP_DAC_OVERRIDE % 32))) != 0;
    }

    bool InGroup(gid_t group) const
    {
        return group == m_gid || std::find(m_groups.begin(), m_groups.end(), group) != m_groups.end();
    }

    uid_t m_uid;
    gid_t m_gid;
    std::vector<gid_t> m_groups;
    bool m_override;
    bool m_readOnlyVolume = false;
};

// The local date of a modification as "yyyy-MM-dd hh:mm:ss"; the zone is read once per listing,
// not once per entry. Files of one folder often share their second: the last text is given again.
class C_LocalDate
{
public:
    QString Of(time_t when)
    {
        if (m_known && when == m_when)
            return m_text;
        struct tm local;
        if (!::localtime_r(&when, &local))
            return QString();
        char text[64];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
            local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        m_text = QString::fromLatin1(text);
        m_when = when;
        m_known = true;
        return m_text;
    }

private:
    bool m_known = false;
    time_t m_when = 0;
    QString m_text;
};

bool IsUserFolder(const QString& folder)
{
    bool user = false;
    C_KVLocalLister::SpecialFolderOf(folder, user);
    return user;
}

// The volume table is read at most once per listing, and only when a folder is a mount point.
class C_VolumeCheck
{
public:
    bool Admits(const QString& folder)
    {
        if (!GetVolumeTable()->IsMountPoint(folder))
            return true;
        if (!m_read) {
            m_volumes = GetVolumeTable()->Volumes();
            m_read = true;
        }
        for (const I_KVVolumeTable::s_Volume& volume : m_volumes) {
            if (volume.mountPoint == folder)
                return !volume.removable && !volume.optical;
        }
        return true;
    }

private:
    bool m_read = false;
    QList<I_KVVolumeTable::s_Volume> m_volumes;
};

} // namespace

bool C_KVLocalLister::IsDirectlyInVolumes(const QString& path)
{
    // Asked of every listed entry: most paths never name the folder.
    if (!path.contains(QLatin1String("Volumes")))
        return false;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.size() == 2 && parts.first() == QLatin1String("Volumes");
}

e_KVSpecialFolder C_KVLocalLister::SpecialFolderOf(const QString& folder, bool& user)
{
    user = true;
    if (folder == GetMyDocsPath())
        return KVSPECIALFOLDER_MYDOCUMENTS;
    if (folder == GetDesktopPath())
        return kDesktop;
    if (folder == GetMusicPath())
        return KVSPECIALFOLDER_MYMUSICS;
    if (folder == GetVideosPath())
        return KVSPECIALFOLDER_MYVIDEOS;
    if (folder == GetImagesPath())
        return KVSPECIALFOLDER_MYPICTURES;
    user = false;
    if (folder == GetProgramFiles())
        return kApplications;
    if (folder == GetSystemTempPath())
        return kTemporary;
    if (folder.contains(QLatin1String(":/RECYCLER/"), Qt::CaseInsensitive)
        || folder.contains(QLatin1String(":/RECYCLED/"), Qt::CaseInsensitive))
        return KVSPECIALFOLDER_TRASH;
    return KVSPECIALFOLDER_NONE;
}

bool C_KVLocalLister::IsInternalNonOpticalVolume(const QString& folder)
{
    I_KVVolumeTable::s_Volume volume;
    if (!GetVolumeTable()->VolumeAt(folder, volume))
        return true;
    return !volume.removable && !volume.optical;
}

namespace {

// One folder's listing: the entry rules that make a record of an entry, or none.
class C_Folder
{
public:
    C_Folder(const QString& diskFolder, const QString& listedName, int32_t vaultID, const QString& applicationData,
        const C_KVLocalLister::s_Options& options)
        : m_listedName(listedName)
        , m_vaultID(vaultID)
        , m_applicationData(applicationData)
        , m_options(options)
        , m_rights(diskFolder)
        // The file browser's hidden list, read once for the folder rather than once per item.
        , m_browserHidden(C_KVFileBrowserInfo::HiddenNames(diskFolder))
    {
        ::tzset();
    }

    std::unique_ptr<I_KVDataInfo> File(const QString& name, const QString& path, const s_Entry& info)
    {
        if (m_options.foldersOnly) {
            KVLocalTrace(QStringLiteral(">>> exclude by file in dironly : ") + path);
            return nullptr;
        }
        if (info.link)
            return nullptr;
        auto record = std::make_unique<C_KVDataFileInfo>(m_listedName, name, m_vaultID, m_applicationData);
        record->SetDateLastModif(m_dates.Of(info.modified));
        const uint64_t bytes = static_cast<uint64_t>(info.size);
        record->SetSize(bytes);
        bool writable = false;
        bool executable = false;
        record->SetPermissions(m_rights.Of(info, writable, executable));
        record->SetAttribute(KVATTRIBUTE_READ, true);
        record->SetAttribute(KVATTRIBUTE_WRITE, true);
        record->SetAttribute(KVATTRIBUTE_EXECUTABLE, executable);
        record->SetAttribute(KVATTRIBUTE_READONLY, !writable);
        // The platform's own hidden mark is the leading dot.
        const bool hidden = name.startsWith(QLatin1Char('.')) || HiddenByBrowser(name);
        record->SetAttribute(KVATTRIBUTE_HIDDEN, hidden);
        if (C_KVLocalLister::IsDirectlyInVolumes(path))
            return nullptr;
        if (!m_options.withHidden && hidden && name.compare(QLatin1String("desktop.ini"), Qt::CaseInsensitive) != 0) {
            KVLocalTrace(QStringLiteral(">>> exclude by hidden attribute : ") + path);
            return nullptr;
        }
        if (m_options.discardBigFiles && bytes >= C_KVLocalLister::kBigFile)
            return nullptr;
        return record;
    }

    // path: the folder's disk path with its final "/".
    std::unique_ptr<I_KVDataInfo> Folder(const QString& name, const QString& path)
    {
        if (m_options.filesOnly) {
            KVLocalTrace(QStringLiteral(">>> exclude by dir in fileonly : ") + path);
            return nullptr;
        }
        auto record = std::make_unique<C_KVDataFolderInfo>(m_listedName, name, m_vaultID, m_applicationData);
        if (HiddenByBrowser(name) && !path.startsWith(QLatin1String("/Volumes")))
            record->SetAttribute(KVATTRIBUTE_HIDDEN, true);
        // Removable and optical media stay out of local listings wherever they are mounted.
        const bool admitted = C_KVLocalLister::IsDirectlyInVolumes(path)
            ? C_KVLocalLister::IsInternalNonOpticalVolume(path)
            : m_volumes.Admits(path);
        if (!m_options.withHidden && record->GetAttribute(KVATTRIBUTE_HIDDEN)) {
            KVLocalTrace(QStringLiteral(">>> exclude by hidden : ") + path);
            return nullptr;
        }
        bool user = false;
        const e_KVSpecialFolder kind = C_KVLocalLister::SpecialFolderOf(path, user);
        record->SetSpecialFolder(kind);
        if (user)
            record->SetAttribute(KVATTRIBUTE_WRITE, true);
        if (user ? !m_options.listSubVault : (kind == KVSPECIALFOLDER_TRASH || !admitted))
            return nullptr;
        return record;
    }

private:
    // A dot name is never looked up in the browser's list.
    bool HiddenByBrowser(const QString& name) const
    {
        return !name.startsWith(QLatin1Char('.')) && m_browserHidden.contains(name);
    }

    const QString& m_listedName;
    const int32_t m_vaultID;
    const QString& m_applicationData;
    const C_KVLocalLister::s_Options& m_options;
    const C_Rights m_rights;
    const QSet<QString> m_browserHidden;
    C_VolumeCheck m_volumes;
    C_LocalDate m_dates;
};

} // namespace

e_KVNetResult C_KVLocalLister::List(const QString& diskFolder, const QString& listedName, int32_t vaultID,
    const QString& applicationData, const s_Options& options, C_KVDataContainer* container)
{
    C_Enumeration entries(diskFolder);
    if (!entries.IsOpen()) {
        KVLocalError(QStringLiteral("C_KVVaultLocal::Req_LIST() > Impossible d'ouvrir le repertoire ") + diskFolder);
        return KVNET_FAILURE;
    }
    C_Folder folder(diskFolder, listedName, vaultID, applicationData, options);
    // The admitted records with their entry names, in enumeration order.
    std::vector<std::pair<QString, std::unique_ptr<I_KVDataInfo>>> admitted;
    QString name;
    while (entries.Next(name)) {
        QString path = diskFolder + name;
        if (IsSystemExclusion(path, options.withHidden, options.withSystem)) {
            KVLocalTrace(QStringLiteral(">>> system exclude : ") + path);
            continue;
        }
        // One look at the entry answers what IsFile, IsDir, GetFileModifTime and GetFileSize would
        // each ask the file system again.
        s_Entry info;
        if (!info.Look(entries.Fd(), entries.Raw()))
            continue;
        std::unique_ptr<I_KVDataInfo> record;
        if (info.IsFileEntry())
            record = folder.File(name, path, info);
        else if (info.IsDirEntry())
            record = folder.Folder(name, path + QLatin1Char('/'));
        if (!record)
            continue;
        admitted.emplace_back(name, std::move(record));
        if (options.firstOnly)
            break;
    }
    if (!entries.Close()) {
        KVLocalError(QStringLiteral("ScanDossier - Impossible de fermer le repertoire ") + diskFolder);
        return KVNET_FAILURE;
    }
    // Every identifier is the listed name followed by the entry name, so the names alone give the
    // list's order; handed over in that order, each record goes to the end of the sorted list
    // without a search. The stable sort keeps equal names in enumeration order, which the list's
    // own insertion then treats as it would have.
    std::stable_sort(admitted.begin(), admitted.end(),
        [](const auto& a, const auto& b) { return C_KVDataInfoFile::CompareID(a.first, b.first) < 0; });
    for (auto& entry : admitted)
        container->AddOwned(std::move(entry.second));
    return KVNET_OK;
}

e_KVNetResult C_KVLocalLister::CountFolder(const QString& diskFolder, bool withHidden, bool withSystem,
    bool listSubVault, uint32_t& count, uint64_t& size, QStringList& subfolders)
{
    C_Enumeration entries(diskFolder);
    if (!entries.IsOpen()) {
        KVLocalError(QStringLiteral("C_KVVaultLocal::Req_LIST() > Impossible d'ouvrir le repertoire ") + diskFolder);
        return KVNET_FAILURE;
    }
    QString name;
    while (entries.Next(name)) {
        const QString path = diskFolder + name;
        if (IsSystemExclusion(path, withHidden, withSystem))
            continue;
        s_Entry info;
        if (!info.Look(entries.Fd(), entries.Raw()))
            continue;
        if (info.IsDirEntry()) {
            if (!listSubVault && IsUserFolder(path + QLatin1Char('/')))
                continue;
            subfolders.append(path);
        } else if (info.IsFileEntry()) {
            ++count;
            if (info.file)
                size += static_cast<uint64_t>(info.size);
        }
    }
    if (!entries.Close()) {
        KVLocalError(
            QStringLiteral("C_KVVaultLocal::Req_GETCHILDINFO() > Impossible de fermer le repertoire ") + diskFolder);
        return KVNET_FAILURE;
    }
    return KVNET_OK;
}
