// A file as the storage service holds it: the records of remote listings, of comparisons against
// the service and of downloads, with the service's cipher, directory ID, digest and deposit date.
#pragma once

#include "data/C_KVDataWithName.h"
#include "foundation/e_KVCrypto.h"

class C_KVDataRemoteFileInfo : public C_KVDataWithName
{
public:
    C_KVDataRemoteFileInfo();
    // The former path stays behind: it describes the service's listing, not the item.
    C_KVDataRemoteFileInfo(const C_KVDataRemoteFileInfo& other);
    ~C_KVDataRemoteFileInfo() override;

    e_KVType GetType() const override { return KVTYPE_REMOTE_FILE; }
    bool GetCapability(e_KVDataCap cap) const override;
    I_KVDataInfo* Clone() const override;

    // Fills the record from one file line ("F|...") of a service listing of rootPath. False for a
    // line of fewer than 7 fields, of a folder (reported) or of another kind, and for a line whose
    // name would lead outside the listed root (reported); such lines only lose the version info.
    bool Import(const QString& line, const QString& rootPath, int vaultID, const QString& applicationData);

    // The common conversion, then by the source's kind: a local file keeps its name and takes its
    // encrypted size, a mail is stored as "<subject's first 128 bytes>_#<ID>.eml", a contact or
    // bookmark as "<ID>.xml", a stored file is copied. False for a source of any other kind.
    bool BuildFrom(const C_KVDataInfo* source, int32_t vaultID) override;

    QString ChildClassSerialize() const override;
    bool ChildClassDeSerialize(QString& text, int version) override;
    QString BuildMetaData() const override;
    // A version 1 text restores everything and answers true; a version 2 text restores the
    // directory ID, digest and cipher and answers false, so the name and size still come from the
    // source.
    bool RestoreFromMetaData(const QString& meta) override;

    e_KVCrypto GetCrypto() const { return m_crypto; }
    void SetCrypto(e_KVCrypto crypto) { m_crypto = crypto; }
    const QString& GetServerDirectoryID() const { return m_serverDirectoryID; }
    void SetServerDirectoryID(const QString& id) { m_serverDirectoryID = id; }
    const QString& GetDigest() const { return m_digest; }
    void SetDigest(const QString& digest) { m_digest = digest; }
    // "yyyy-MM-dd hh:mm:ss", in local time once corrected by the server-time difference.
    const QString& GetDepositDate() const { return m_depositDate; }
    void SetDepositDate(const QString& date) { m_depositDate = date; }
    const QString& GetFormerPath() const { return m_formerPath; }
    void SetFormerPath(const QString& path) { m_formerPath = path; }

    // The name under which a mail is stored: the first bytes of its subject, "_#", its ID, ".eml".
    static constexpr int kStoredSubjectBytes = 128;

private:
    bool ReadLegacy(const QString& text);
    // A mail's stored item has no hash of its own; a contact's keeps the one its meta data names.
    void HashFromMetaData();

    e_KVCrypto m_crypto;
    QString m_serverDirectoryID;
    QString m_digest;
    QString m_depositDate;
    QString m_formerPath;
};
