// The one way stored state is replaced: the new content goes to a temporary file beside the target, is
// synced, renamed over the target, and the folder is synced, so that a crash or a failed write leaves the
// old content or the new one, never a mix, and a failure says so.
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

class C_KVDurableFile
{
public:
    // Mode of the new file: that of the file it replaces, or 0666 less the umask for a new one.
    static constexpr int kKeepMode = -1;
    enum e_Commit {
        COMMIT_REPLACE,
        // Fails when the target exists; the new file never takes the place of one.
        COMMIT_NO_REPLACE,
    };

    // mode is kKeepMode or the exact permission bits (e.g. 0600 for settings and account data).
    explicit C_KVDurableFile(const QString& target, int mode = kKeepMode);
    // Cancels what was not committed.
    ~C_KVDurableFile();
    C_KVDurableFile(const C_KVDurableFile&) = delete;
    C_KVDurableFile& operator=(const C_KVDurableFile&) = delete;

    // A fixed temporary name instead of a fresh one, for writers whose recovery looks for it after a
    // crash. Set before Open.
    void SetTemporaryName(const QString& temporary) { m_fixedTemporary = temporary; }
    // A target the user made read-only is refused unless this is set.
    void SetReplaceReadOnly(bool replace) { m_replaceReadOnly = replace; }
    // A scratch file deleted with its owner still needs the swap whole, but not the syncs.
    void SetSynced(bool synced) { m_synced = synced; }
    // A copy whose old content (or absence) may come back after a power cut needs its data on disk
    // before the rename, not the rename itself: Commit leaves the folder unsynced.
    void SetFolderSynced(bool synced) { m_folderSynced = synced; }

    // Removes what killed saves of the same target left, then creates the temporary file.
    bool Open();
    // Instead of Open: a whole file written elsewhere on the target's volume becomes the temporary file
    // (renamed in its own folder, so that its writer no longer finds it; not copied), for Commit to
    // rename over the target, which gives it the mode asked once it has the target's name. False, the
    // file left where it was, when it cannot be taken; a Commit that fails before the rename, or a
    // Cancel, gives it its own name back.
    bool Adopt(const QString& written);
    bool Write(const char* data, qint64 size);
    bool Write(const QByteArray& bytes) { return Write(bytes.constData(), bytes.size()); }
    // The temporary file's descriptor, for writers that write or set times through it; the buffered
    // bytes are written first. -1 when not open.
    int Handle();
    // Puts what was written on disk without replacing anything yet.
    bool Sync();
    // Syncs, renames over the target and syncs the folder. False, the old target whole and the temporary
    // file gone, on any failure before the rename; false too when the folder could not be synced after it.
    bool Commit(e_Commit how = COMMIT_REPLACE);
    // Syncs and closes a file of a fixed temporary name, leaving it under that name for a swap that
    // Rename finishes; a recovery finishes it too after a crash.
    bool Keep();
    void Cancel();
    bool IsOpen() const { return m_fd >= 0; }
    QString ErrorString() const { return m_error; }
    const QString& Target() const { return m_target; }

    // The whole content at once.
    static bool Replace(const QString& target, const QByteArray& bytes, int mode = kKeepMode, QString* error = nullptr);
    // Puts a file written elsewhere (a download, the copy of a swap a recovery finishes) in the target's
    // place: syncs it, renames it and syncs the folders; across volumes a durable copy takes the place.
    static bool Rename(const QString& from, const QString& to);
    // Deletes a stored file for good: the folder's entry is synced too.
    static bool Remove(const QString& path);
    // Syncs the content of a file written in place (appended records, downloaded blocks).
    static bool SyncData(int fd);
    static bool SyncFolderOf(const QString& path);
    // Removes from one folder (not below it) what saves of any target that were killed or cut left,
    // and nothing a live save still writes; the number removed.
    static int RemoveStaleTemporaries(const QString& folder);
    // Tests switch unnamed files off to go the way of file systems that have none.
    static void SetUnnamedFilesAllowed(bool allowed);

private:
    bool Fail(const QString& why);
    // Before a temporary file is made: not open yet, a name, and a target that may be replaced.
    bool CheckTarget(struct stat& existing, bool& exists);
    bool Flush();
    bool OpenTemporary(int createMode);
    bool LinkTemporary();
    bool Place(e_Commit how);
    void RemoveLeftovers() const;

    QString m_target;
    int m_mode;
    // The mode a taken-over file gets when it takes the target's name; until then it stays the owner's.
    int m_placedMode = -1;
    // The name a taken-over file had, given back when it does not take the target's.
    QByteArray m_adopted;
    QString m_fixedTemporary;
    bool m_replaceReadOnly = false;
    bool m_synced = true;
    bool m_folderSynced = true;
    int m_fd = -1;
    // Named once it has a name in the folder; an unnamed file gets one only when it is committed.
    QByteArray m_temporary;
    QByteArray m_buffer;
    QString m_error;
};
