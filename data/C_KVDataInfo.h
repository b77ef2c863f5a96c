// The part every kind of item record shares: identity, path, size, date, attributes, vault, meta data,
// and the record text that carries them between threads, into queues and into record files.
#pragma once

#include "data/C_KVDisplayInfo.h"
#include "data/I_KVDataInfo.h"

#include <memory>

class C_KVDataInfo : public I_KVDataInfo
{
public:
    ~C_KVDataInfo() override;

    QString Serialize() const override;
    // Fills a record made with its kind's plain constructor. Fields read before a failure stay set.
    bool DeSerialize(QString& text) override;

    const QString& GetID() const override { return m_id; }
    const QString& GetHashData() const override { return m_hash; }
    const QString& GetAbsolutePath() const override { return m_path; }
    uint64_t GetSize() const override { return m_size; }
    const QString& GetDateLastModif() const override { return m_date; }
    bool GetAttribute(e_KVAttribute mask) const override { return (m_attributes & mask) != 0; }
    uint64_t GetAllAttributes() const override { return m_attributes; }
    int32_t GetVaultID() const override { return m_vaultID; }
    const QString& GetMetaData() const override { return m_meta; }
    const QString& GetApplicationData() const override { return m_applicationData; }
    C_KVDataInfo* GetBuiltFrom() const override { return m_builtFrom.get(); }
    C_KVDataFolderInfo* GetParent() const override;
    C_KVVersionInfo* GetVersionInfo() const override { return m_version.get(); }
    C_KVDisplayInfo* GetDisplayInfo() override { return &m_display; }
    const C_KVDisplayInfo* GetDisplayInfo() const override { return &m_display; }

    void SetID(const QString& id) override { m_id = id; }
    void SetHashData(const QString& hash) override { m_hash = hash; }
    // Ignores an empty text; adds the final "/" and folds each "//" once, left to right. The parent
    // made from the old path goes: the next GetParent makes it from the new one.
    void SetAbsolutePath(const QString& path) override;
    void SetSize(uint64_t size) override { m_size = size; }
    void SetDateLastModif(const QString& date) override { m_date = date; }
    void SetAttribute(e_KVAttribute mask, bool on) override;
    void SetAllAttributes(uint64_t attributes) override { m_attributes = attributes; }
    // A parent folder already made follows the record into the vault.
    void SetVaultID(int32_t vaultID) override;
    void SetMetaData(const QString& meta) override { m_meta = meta; }
    void SetApplicationData(const QString& data) override { m_applicationData = data; }
    void SetParent(C_KVDataFolderInfo* parent) override;
    // A parent given with SetParent, not the one GetParent makes from the path and the vault.
    bool HasParentOfItsOwn() const { return m_ownParent; }
    void SetVersionInfo(C_KVVersionInfo* version) override;

    // The common part of every conversion: path, size, date, attributes, the meta data describing the
    // source, application data, hash, parent, version and display info, vault and ID; then the kind
    // restores its own fields from the source's meta data and answers with that result. A kind that
    // answers false completes the record from the source itself.
    bool BuildFrom(const C_KVDataInfo* source, int32_t vaultID) override;
    // Compares the hash texts exactly; for named records that is the modification date.
    bool IsSameData(const I_KVDataInfo* other) const override;
    // Same vault and ID and, when both carry version info, the same version.
    bool IsSameID(const I_KVDataInfo* other) const override;

    virtual void SetDisplayInfo(const C_KVDisplayInfo& display);
    // The kind's own fields: version 1 is the FLU body written by ChildClassSerialize, version 0 the
    // kind's legacy "|" form (everything behind the envelope).
    virtual QString ChildClassSerialize() const = 0;
    virtual bool ChildClassDeSerialize(QString& text, int version) = 0;
    // The item meta data describing this record, and the restore of the kind's fields from one; the
    // answer tells BuildFrom whether the kind still has to complete the record from its source.
    virtual QString BuildMetaData() const = 0;
    virtual bool RestoreFromMetaData(const QString& meta) = 0;

    // Vault ID of a record that belongs to no vault.
    static constexpr int32_t kNoVault = -1;

protected:
    C_KVDataInfo();
    C_KVDataInfo(const C_KVDataInfo& other);
    C_KVDataInfo& operator=(const C_KVDataInfo&) = delete;

    // Kinds whose ID is generated on first read store it through this from their const GetID.
    void StoreGeneratedID(const QString& id) const { m_id = id; }
    // The path exactly as given, for kinds that keep their own path rules; the parent goes with the old path.
    void StorePath(const QString& path);

private:
    mutable QString m_id;
    QString m_hash;
    QString m_path;
    uint64_t m_size;
    QString m_date;
    uint64_t m_attributes;
    int32_t m_vaultID;
    QString m_meta;
    QString m_applicationData;
    std::unique_ptr<C_KVDataInfo> m_builtFrom;
    mutable std::unique_ptr<C_KVDataFolderInfo> m_parent;
    bool m_ownParent = false;
    std::unique_ptr<C_KVVersionInfo> m_version;
    C_KVDisplayInfo m_display;
};
