// A browser's whole bookmark file as a vault of one item, named by the file's date: the family of the
// Chrome, Firefox and Safari bookmark vaults, which differ only in the values of their s_Family.
#pragma once

#include "vault/C_KVVaultLocal.h"

#include <QDateTime>
#include <QMutex>
#include <QString>

class C_KVDataFileInfo;

class C_KVVaultBookmarkFile : public C_KVVaultLocal
{
public:
    struct s_Family {
        const char* className;
        int configType;
        int vaultID;
        const char* caption;
        // The class-wide lock of one browser's vaults.
        QMutex* lock;
        QString (*bookmarkFile)();
        bool (*running)();
        // A browser with profiles of its own: the names of the profiles besides the first, and the
        // bookmark file of a profile ("" for a name that is no profile's). Null for one file only.
        QStringList (*otherProfiles)();
        QString (*profileFile)(const QString& profile);
    };

    explicit C_KVVaultBookmarkFile(const s_Family& family);

    e_KVType GetType() const override { return static_cast<e_KVType>(m_family.configType); }

    // The one record of the live file; with folders only, 0 and no container.
    e_KVNetResult Req_LIST(
        uint64_t transaction, const I_KVDataInfo* item, I_KVDataContainer*& out, s_KVLISTOptions options) override;
    // The live file as the item, while it is at most 9 days newer than the record's date.
    e_KVNetResult Req_EXIST(uint64_t transaction, const I_KVDataInfo* item, I_KVDataInfo** out) override;
    e_KVNetResult Req_GET(
        uint64_t transaction, const I_KVDataInfo* item, QString& localPath, e_KVGetRole role) override;
    // Writes the source beside the live file, dated by the record's name, and renames it over the live
    // file; 1 while the browser runs. With replace false an existing file is kept and the answer is 1.
    e_KVNetResult Req_PUT(
        uint64_t transaction, const QString& localPath, I_KVDataInfo* target, bool replace, e_KVCrypto crypto) override;

    e_KVNetResult Req_COPY(uint64_t, const I_KVDataInfo*, I_KVDataInfo*, bool) override { return KVNET_NOT_SUPPORTED; }
    e_KVNetResult Req_MOVE(uint64_t, const I_KVDataInfo*, I_KVDataInfo*) override { return KVNET_NOT_SUPPORTED; }
    e_KVNetResult Req_RENAME(uint64_t, const I_KVDataInfo*, I_KVDataInfo*) override { return KVNET_NOT_SUPPORTED; }
    e_KVNetResult Req_DELETE(uint64_t, const QList<const I_KVDataInfo*>&, bool, I_KVVaultResult*) override
    {
        return KVNET_NOT_SUPPORTED;
    }
    e_KVNetResult Req_CREATE(uint64_t, I_KVDataInfo*) override { return KVNET_NOT_SUPPORTED; }
    e_KVNetResult Req_EXIST_LIST(uint64_t, QList<const I_KVDataInfo*>, I_KVVaultResult*) override
    {
        return KVNET_NOT_SUPPORTED;
    }
    e_KVNetResult Req_GETCHILDINFO(uint64_t, const I_KVDataInfo*, I_KVChildInfo**, bool, bool) override
    {
        return KVNET_NOT_SUPPORTED;
    }
    e_KVNetResult Req_INFO(uint64_t, unsigned long long*, unsigned long long*) override { return KVNET_NOT_SUPPORTED; }
    e_KVNetResult Req_GETSIZE(uint64_t, const QString&, const QString&, unsigned long long*, bool) override
    {
        return KVNET_NOT_SUPPORTED;
    }
    e_KVNetResult Req_LINK_CREATE(uint64_t, QStringList, QStringList, QString&, QString&, const QString&, bool) override
    {
        return KVNET_NOT_SUPPORTED;
    }
    e_KVNetResult Req_LINK_UPDATE(uint64_t, const QString&, const QString&, bool) override
    {
        return KVNET_NOT_SUPPORTED;
    }
    e_KVNetResult Req_EMPTY_TRASH(uint64_t) override { return KVNET_NOT_SUPPORTED; }
    e_KVNetResult Req_RESTORE_TRASH(uint64_t, const QList<const I_KVDataInfo*>&, I_KVVaultResult*) override
    {
        return KVNET_NOT_SUPPORTED;
    }
    e_KVNetResult Req_IS_EMPTY(bool&) override { return KVNET_NOT_SUPPORTED; }

    // The date a record's name carries: its last part, read as "yyyy-MM-dd hh:mm:ss".
    static QDateTime DateOfName(const I_KVDataInfo* record);
    // The profile a record's name carries: "/<profile>/<date>" for another profile than the first,
    // "" for the first one's "/<date>".
    static QString ProfileOfName(const I_KVDataInfo* record);

protected:
    // What Req_GET hands out for the live file, which exists: the file itself by default.
    virtual bool HandOut(const QString& liveFile, QString& localPath);
    // Called once the live file was replaced, still under the lock.
    virtual void Replaced(const QString&) { }

private:
    void Error(const char* text) const;
    // The bookmark file of the record's profile; "" when there is none.
    QString FileOf(const I_KVDataInfo* record) const;
    // The record of one profile's live file, when it exists.
    void ListFile(I_KVDataContainer& out, const QString& path, const QString& profile, const I_KVDataInfo* item) const;

    const s_Family& m_family;
};
