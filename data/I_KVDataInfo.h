// The item record that scanning, comparison, upload, listing, restore, the queues and the record files
// pass around: a local file or folder, a stored file of the service, a mail, a contact or a bookmark.
#pragma once

#include "data/e_KVAttribute.h"
#include "foundation/I_KVSerialize.h"

#include <cstdint>

class C_KVDataInfo;
class C_KVDataFolderInfo;
class C_KVDisplayInfo;
class C_KVVersionInfo;

// What a kind of record can stand for. Filters and the selection treat a record by its path only
// when it answers true for KVDATACAP_PATH.
enum e_KVDataCap : int32_t {
    KVDATACAP_PATH = 1,
    KVDATACAP_FILE = 4,
    KVDATACAP_REMOTE = 8,
};

class I_KVDataInfo : public I_KVSerialize
{
public:
    ~I_KVDataInfo() override = default;

    // May store a generated identifier on first use, so even this must not run on two threads.
    virtual const QString& GetID() const = 0;
    virtual const QString& GetHashData() const = 0;
    virtual const QString& GetAbsolutePath() const = 0;
    virtual uint64_t GetSize() const = 0;
    virtual const QString& GetDateLastModif() const = 0;
    // True when any bit of the mask is set.
    virtual bool GetAttribute(e_KVAttribute mask) const = 0;
    virtual uint64_t GetAllAttributes() const = 0;
    virtual int32_t GetVaultID() const = 0;
    virtual const QString& GetMetaData() const = 0;
    virtual const QString& GetApplicationData() const = 0;
    // The record's own objects: the caller neither frees nor keeps them beyond the record's life.
    virtual C_KVDataInfo* GetBuiltFrom() const = 0;
    // Made on first use from the absolute path; null for a record without one.
    virtual C_KVDataFolderInfo* GetParent() const = 0;
    virtual C_KVVersionInfo* GetVersionInfo() const = 0;
    virtual C_KVDisplayInfo* GetDisplayInfo() = 0;
    virtual const C_KVDisplayInfo* GetDisplayInfo() const = 0;
    virtual bool GetCapability(e_KVDataCap cap) const = 0;

    virtual void SetID(const QString& id) = 0;
    virtual void SetHashData(const QString& hash) = 0;
    virtual void SetAbsolutePath(const QString& path) = 0;
    virtual void SetSize(uint64_t size) = 0;
    virtual void SetDateLastModif(const QString& date) = 0;
    virtual void SetAttribute(e_KVAttribute mask, bool on) = 0;
    virtual void SetAllAttributes(uint64_t attributes) = 0;
    virtual void SetVaultID(int32_t vaultID) = 0;
    virtual void SetMetaData(const QString& meta) = 0;
    virtual void SetApplicationData(const QString& data) = 0;
    // Both take ownership (null allowed) and free what the record held before.
    virtual void SetParent(C_KVDataFolderInfo* parent) = 0;
    virtual void SetVersionInfo(C_KVVersionInfo* version) = 0;

    // Makes this record the same item as the source seen from vault vaultID (the source's own vault
    // when vaultID is -1 or below).
    virtual bool BuildFrom(const C_KVDataInfo* source, int32_t vaultID) = 0;
    virtual bool IsSameData(const I_KVDataInfo* other) const = 0;
    virtual bool IsSameID(const I_KVDataInfo* other) const = 0;
    // A new deep copy of the same kind, owned by the caller.
    virtual I_KVDataInfo* Clone() const = 0;
};
