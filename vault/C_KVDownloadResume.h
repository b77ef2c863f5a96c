// The resume state of a ranged download: which stored item, the temporary file that receives its
// blocks and how many bytes of it are already there, kept per stored item under "ResumeDown/" in the
// user data folder and replaced atomically after every block.
#pragma once

#include <QString>

class C_KVDownloadResume
{
public:
    // The state of the item of that service id; its folder is "ResumeDown/" + id + "/".
    explicit C_KVDownloadResume(const QString& serviceId);
    ~C_KVDownloadResume();
    C_KVDownloadResume(const C_KVDownloadResume&) = delete;
    C_KVDownloadResume& operator=(const C_KVDownloadResume&) = delete;

    // A service id names a folder of ours: plain letters, digits, "_" and "-" only.
    static bool IsUsableId(const QString& serviceId);
    static QString RootFolder();

    // Reads the saved state: true when it is of this item, its temporary file lies in the item's folder
    // and holds at least the saved offset.
    bool Load();
    // A fresh state at offset 0: the item's folder emptied and made again, a new temporary name taken, the
    // state saved. The folders of other items whose download does not run in this process are removed, so
    // only the latest interrupted download is kept, as before, without touching a running one.
    bool Start(const QString& temporaryName);
    bool SaveOffset(quint64 offset);
    // Removes the state and the item's folder.
    void Discard();

    QString TemporaryFile() const { return m_tmpFile; }
    quint64 Offset() const { return m_offset; }
    QString StateFile() const { return Folder() + QStringLiteral("index.dat"); }
    QString Folder() const;

private:
    bool Save();

    QString m_id;
    QString m_tmpFile;
    quint64 m_offset = 0;
};
