// The local disk vault's reading of folders: one folder's entries made file and folder records by
// the entry rules (system exclusion, hidden items, links, big files, special folders, volumes), and
// one folder's step of the child count.
#pragma once

#include "data/C_KVDataFolderInfo.h"
#include "foundation/KVNetResult.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class C_KVDataContainer;

class C_KVLocalLister
{
public:
    struct s_Options {
        bool filesOnly = false;
        bool foldersOnly = false;
        bool firstOnly = false;
        bool withHidden = false;
        bool withSystem = false;
        // The user's own folders (Documents, Desktop, ...) are vault roots of their own: listed
        // inside their parent only when this is on.
        bool listSubVault = false;
        // Leave out files of 2 GiB or more.
        bool discardBigFiles = false;
    };

    // Lists the disk folder (ending with "/") into the container, which keeps the records made (a
    // listing is kept in memory). Records are named listedName +
    // entry name and carry the vault identifier and application data. 0, or 1 when the folder cannot
    // be opened or closed.
    static e_KVNetResult List(const QString& diskFolder, const QString& listedName, int32_t vaultID,
        const QString& applicationData, const s_Options& options, C_KVDataContainer* container);

    // One folder's part of a child count: its files counted and summed, its subfolders (disk paths
    // without final "/") left for the caller, in enumeration order. 0, or 1 when the folder cannot be
    // opened or closed.
    static e_KVNetResult CountFolder(const QString& diskFolder, bool withHidden, bool withSystem, bool listSubVault,
        uint32_t& count, uint64_t& size, QStringList& subfolders);

    // The special-folder kind of a folder's disk path (with its final "/"); user is set for the
    // user's own folders.
    static e_KVSpecialFolder SpecialFolderOf(const QString& folder, bool& user);
    // Whether a mounted volume is shown: true for a folder where no volume is mounted, otherwise only
    // for a volume on a fixed disk that is not an optical drive.
    static bool IsInternalNonOpticalVolume(const QString& folder);
    // A path directly inside "/Volumes".
    static bool IsDirectlyInVolumes(const QString& path);

    static constexpr e_KVSpecialFolder kDesktop = static_cast<e_KVSpecialFolder>(2);
    static constexpr e_KVSpecialFolder kTemporary = static_cast<e_KVSpecialFolder>(21);
    static constexpr e_KVSpecialFolder kApplications = static_cast<e_KVSpecialFolder>(24);
    static constexpr uint64_t kBigFile = uint64_t(1) << 31;
};
