// A file system for power-cut tests: a FUSE mount that passes everything through to a backing folder
// and keeps, for every file and folder, what fsync and fdatasync of the file, and fsync of its folder,
// have made durable. A cut unmounts and rewrites the backing folder to what a power cut could leave:
// each file's content as of its last sync and each folder's entries as of its last sync. The mount is
// served on a thread of this process; the program under test runs in another process.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class C_KVPowerCutFs
{
public:
    enum e_Cut {
        // Every write, create, rename, link and removal not made durable is gone.
        CUT_ALL_UNSYNCED,
        // Each of them survives or not at random (the disk wrote some of them), in their order.
        CUT_RANDOM_SUBSET
    };

    // A temporary folder holding the backing folder, the mount point and the synced contents.
    C_KVPowerCutFs();
    // Unmounts when still mounted.
    ~C_KVPowerCutFs();
    C_KVPowerCutFs(const C_KVPowerCutFs&) = delete;
    C_KVPowerCutFs& operator=(const C_KVPowerCutFs&) = delete;

    // Why no mount can be made on this machine (no /dev/fuse); empty when one can.
    static QString Unavailable();

    // Mounts the backing folder as it stands at the mount point; all of it counts as durable.
    bool Mount();
    // An orderly unmount: the backing folder keeps everything, as after a clean shut-down.
    bool Unmount();
    bool IsMounted() const;
    // The power goes: further operations fail, the mount goes and the backing folder is rewritten to
    // what survived. The paths (relative to the mount) that differ from what was there before the cut,
    // one "what: path" each.
    QStringList Cut(e_Cut mode, uint32_t seed = 0);

    QString MountPoint() const;
    QString Backing() const;

    // Operations that change the disk (writes, creates, renames, removals, syncs, attributes) served
    // since the mount.
    uint64_t Changes() const;
    // The count-th change from now on waits, not done, until the cut; 0 for none.
    void FreezeAfter(uint64_t count);
    // The same, counted from the change that matches the last of the patterns, once changes matching
    // each have come in their order (each a regular expression over "kind path"); 0 holds the matching
    // change itself.
    void FreezeAfterMatches(const QStringList& patterns, uint64_t count);
    bool Frozen() const;
    // The frozen change, "kind path".
    QString FrozenChange() const;

    struct s_State;

private:
    std::unique_ptr<s_State> m_state;
};
