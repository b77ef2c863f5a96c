// A folder of any vault, local or remote, including each vault's root (made from "/"): the parent
// every record makes of its absolute path.
#pragma once

#include "data/C_KVDataWithName.h"

// Kind of a special folder; 0 is an ordinary folder. The numbers are stored in record texts; the
// service's folder codes map to them (see Import).
enum e_KVSpecialFolder : int32_t {
    KVSPECIALFOLDER_NONE = 0,
    KVSPECIALFOLDER_TRASH = 1,
    KVSPECIALFOLDER_MYDOCUMENTS = 3,
    KVSPECIALFOLDER_MYPICTURES = 4,
    KVSPECIALFOLDER_MYMUSICS = 5,
    KVSPECIALFOLDER_MYVIDEOS = 6,
    // Also what the rights letters "Olc" mark.
    KVSPECIALFOLDER_ONLINE_COMPUTER = 8,
    KVSPECIALFOLDER_MYBACKUP = 9,
};

class C_KVDataFolderInfo : public C_KVDataWithName
{
public:
    C_KVDataFolderInfo();
    C_KVDataFolderInfo(const QString& absoluteName, int32_t vaultID, const QString& applicationData);
    // The same as folder + name given whole.
    C_KVDataFolderInfo(const QString& folder, const QString& name, int32_t vaultID, const QString& applicationData);
    // The server directory ID and the origin stay behind: they name the service's own copy.
    C_KVDataFolderInfo(const C_KVDataFolderInfo& other);
    ~C_KVDataFolderInfo() override;

    e_KVType GetType() const override { return KVTYPE_FOLDER; }
    bool GetCapability(e_KVDataCap cap) const override;
    I_KVDataInfo* Clone() const override;
    // Path + name + "/", each "//" folded once: a root folder is "/".
    QString GetAbsoluteName() const override;

    // Fills the record from one folder line ("D|...") of a service listing of rootPath. False for a
    // line of fewer than 7 fields, of a file (reported) or of another kind, and for a line whose
    // name would lead outside the listed root (reported); such lines only lose the version info.
    bool Import(const QString& line, const QString& rootPath, int vaultID, const QString& applicationData);

    QString ChildClassSerialize() const override;
    bool ChildClassDeSerialize(QString& text, int version) override;
    // A folder is rebuilt from its listing, never from meta data.
    QString BuildMetaData() const override { return QString(); }
    bool RestoreFromMetaData(const QString&) override { return false; }

    virtual e_KVSpecialFolder IsSpecialFolder() const { return m_special; }
    virtual void SetSpecialFolder(e_KVSpecialFolder kind) { m_special = kind; }

    const QString& GetServerDirectoryID() const { return m_serverDirectoryID; }
    void SetServerDirectoryID(const QString& id) { m_serverDirectoryID = id; }
    const QString& GetOrigin() const { return m_origin; }
    void SetOrigin(const QString& origin) { m_origin = origin; }

private:
    QString m_serverDirectoryID;
    QString m_origin;
    e_KVSpecialFolder m_special;
};
