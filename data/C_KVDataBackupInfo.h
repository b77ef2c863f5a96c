// One backup set of the account as the service reports it: its name, the computer it belongs to, its
// file count, the space it uses and the space left.
#pragma once

#include "foundation/I_KVSerialize.h"

#include <cstdint>

class C_KVFLU;

class C_KVDataBackupInfo : public I_KVSerialize
{
public:
    // Free space or quota not known, or no quota at all.
    static constexpr int64_t kUnknown = -1;

    C_KVDataBackupInfo();
    C_KVDataBackupInfo(const C_KVDataBackupInfo& other) = default;
    C_KVDataBackupInfo& operator=(const C_KVDataBackupInfo& other) = default;
    // A copy whose unknown free space is worked out from the quota (null gives an empty set).
    explicit C_KVDataBackupInfo(const C_KVDataBackupInfo* other);
    ~C_KVDataBackupInfo() override;

    e_KVType GetType() const override { return KVTYPE_BACKUP_INFO; }
    QString Serialize() const override;
    // Only a text of this type and version 1; anything else is refused and changes nothing.
    bool DeSerialize(QString& text) override;
    // The same set: name, workstation, session and network (figures and dates change with use).
    virtual bool operator==(const C_KVDataBackupInfo& other) const;

    // The free space when known; else all ones without a quota; else what the quota leaves, never
    // below 0.
    uint64_t GetSizeFree() const;
    // Fills the record from one backup-set record of a service reply; false for none.
    bool Import(const C_KVFLU* reply, int version);

    QString m_name;
    QString m_workstationID;
    QString m_workstationName;
    QString m_session;
    QString m_network;
    int32_t m_nbFiles;
    int64_t m_used;
    int64_t m_free;
    int64_t m_quota;
    // As the service gives it.
    QString m_date;
    bool m_unlimited;

private:
    // A set with neither quota nor known free space is not limited.
    void ApplyUnlimitedRule();
    uint64_t LeftByQuota() const;
};
