#include "vault/C_KVLocalLister.h"

#include "data/C_KVDataFileInfo.h"
#include "data/I_KVDataContainer.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVPaths.h"
#include "foundation/KVSystemExclusion.h"
#include "foundation/KVSystemInfo.h"
#include "platform/C_KVFileBrowserInfo.h"
#include "platform/I_KVVolumeTable.h"
#include "vault/KVLocalReport.h"

#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <memory>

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
    bool Next(QString& name)
    {
        while (struct dirent* entry = ::readdir(m_dir)) {
            const char* raw = entry->d_name;
            if (qstrcmp(raw, ".") == 0 || qstrcmp(raw, "..") == 0)
                continue;
            // Decoded as every other path of the process is encoded, so the name finds its item again.
            name = QFile::decodeName(raw);
            return true;
        }
        return false;
    }
    bool Close()
    {
        DIR* dir = m_dir;
        m_dir = nullptr;
        return ::closedir(dir) == 0;
    }

private:
    DIR* m_dir;
};

// IsFile and IsDir of the foundation, on an entry already looked at: a link whose target exists
// counts as a file, never as a folder.
bool IsFileEntry(const QFileInfo& info)
{
    return info.exists() && (info.isFile() || info.isSymLink());
}

bool IsDirEntry(const QFileInfo& info)
{
    return info.isDir() && !info.isSymLink();
}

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

e_KVNetResult C_KVLocalLister::List(const QString& diskFolder, const QString& listedName, int32_t vaultID,
    const QString& applicationData, const s_Options& options, I_KVDataContainer* container)
{
    C_Enumeration entries(diskFolder);
    if (!entries.IsOpen()) {
        KVLocalError(QStringLiteral("C_KVVaultLocal::Req_LIST() > Impossible d'ouvrir le repertoire ") + diskFolder);
        return KVNET_FAILURE;
    }
    C_VolumeCheck volumes;
    // The file browser's hidden list, read once for the folder rather than once per item; a dot
    // name is never looked up in it.
    const QSet<QString> browserHidden = C_KVFileBrowserInfo::HiddenNames(diskFolder);
    const auto hiddenByBrowser = [&browserHidden](const QString& entry) {
        return !entry.startsWith(QLatin1Char('.')) && browserHidden.contains(entry);
    };
    QString name;
    while (entries.Next(name)) {
        QString path = diskFolder + name;
        if (IsSystemExclusion(path, options.withHidden, options.withSystem)) {
            KVLocalTrace(QStringLiteral(">>> system exclude : ") + path);
            continue;
        }
        // One look at the entry answers what IsFile, IsDir, GetFileModifTime and GetFileSize would
        // each ask the file system again.
        const QFileInfo info(path);
        if (IsFileEntry(info)) {
            if (options.foldersOnly) {
                KVLocalTrace(QStringLiteral(">>> exclude by file in dironly : ") + path);
                continue;
            }
            if (info.isSymLink())
                continue;
            C_KVDataFileInfo record(listedName + name, vaultID, applicationData);
            record.SetDateLastModif(info.lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
            const uint64_t bytes = static_cast<uint64_t>(info.size());
            record.SetSize(bytes);
            record.SetPermissions(info.permissions());
            record.SetAttribute(KVATTRIBUTE_READ, true);
            record.SetAttribute(KVATTRIBUTE_WRITE, true);
            record.SetAttribute(KVATTRIBUTE_EXECUTABLE, info.isExecutable());
            record.SetAttribute(KVATTRIBUTE_READONLY, !info.isWritable());
            // The platform's own hidden mark is the leading dot.
            const bool dot = name.startsWith(QLatin1Char('.'));
            const bool hidden = dot || hiddenByBrowser(name);
            record.SetAttribute(KVATTRIBUTE_HIDDEN, hidden);
            if (IsDirectlyInVolumes(path))
                continue;
            if (!options.withHidden && hidden && name.compare(QLatin1String("desktop.ini"), Qt::CaseInsensitive) != 0) {
                KVLocalTrace(QStringLiteral(">>> exclude by hidden attribute : ") + path);
                continue;
            }
            if (options.discardBigFiles && bytes >= kBigFile)
                continue;
            container->Add(&record);
            if (options.firstOnly)
                break;
        } else if (IsDirEntry(info)) {
            path += QLatin1Char('/');
            if (options.filesOnly) {
                KVLocalTrace(QStringLiteral(">>> exclude by dir in fileonly : ") + path);
                continue;
            }
            C_KVDataFolderInfo record(listedName + name, vaultID, applicationData);
            if (hiddenByBrowser(name) && !path.startsWith(QLatin1String("/Volumes")))
                record.SetAttribute(KVATTRIBUTE_HIDDEN, true);
            // Removable and optical media stay out of local listings wherever they are mounted.
            const bool admitted = IsDirectlyInVolumes(path) ? IsInternalNonOpticalVolume(path) : volumes.Admits(path);
            if (!options.withHidden && record.GetAttribute(KVATTRIBUTE_HIDDEN)) {
                KVLocalTrace(QStringLiteral(">>> exclude by hidden : ") + path);
                continue;
            }
            bool user = false;
            const e_KVSpecialFolder kind = SpecialFolderOf(path, user);
            record.SetSpecialFolder(kind);
            if (user)
                record.SetAttribute(KVATTRIBUTE_WRITE, true);
            if (user ? !options.listSubVault : (kind == KVSPECIALFOLDER_TRASH || !admitted))
                continue;
            container->Add(&record);
            if (options.firstOnly)
                break;
        }
    }
    if (!entries.Close()) {
        KVLocalError(QStringLiteral("ScanDossier - Impossible de fermer le repertoire ") + diskFolder);
        return KVNET_FAILURE;
    }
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
        const QFileInfo info(path);
        if (IsDirEntry(info)) {
            if (!listSubVault && IsUserFolder(path + QLatin1Char('/')))
                continue;
            subfolders.append(path);
        } else if (IsFileEntry(info)) {
            ++count;
            if (info.isFile())
                size += static_cast<uint64_t>(info.size());
        }
    }
    if (!entries.Close()) {
        KVLocalError(
            QStringLiteral("C_KVVaultLocal::Req_GETCHILDINFO() > Impossible de fermer le repertoire ") + diskFolder);
        return KVNET_FAILURE;
    }
    return KVNET_OK;
}
