// The version summary of a stored item: how many earlier versions the service keeps and their total
// size, and which version a record stands for. Carried by records, written inside their text.
#pragma once

#include "foundation/I_KVSerialize.h"

#include <cstdint>

class C_KVVersionInfo : public I_KVSerialize
{
public:
    C_KVVersionInfo();
    C_KVVersionInfo(int32_t count, uint64_t size);
    C_KVVersionInfo(const C_KVVersionInfo& other) = default;
    C_KVVersionInfo& operator=(const C_KVVersionInfo& other) = default;
    ~C_KVVersionInfo() override;

    e_KVType GetType() const override { return KVTYPE_VERSION_INFO; }
    QString Serialize() const override;
    // Only a text of this type and version 1; anything else is refused and changes nothing.
    bool DeSerialize(QString& text) override;

    int32_t GetNbVersions() const { return m_count; }
    void SetNbVersions(int32_t count) { m_count = count; }
    uint64_t GetSizeVersions() const { return m_size; }
    void SetSizeVersions(uint64_t size) { m_size = size; }
    // 0 when the record does not stand for one stored version.
    uint64_t GetVersionID() const { return m_versionID; }
    void SetVersionID(uint64_t id) { m_versionID = id; }

private:
    int32_t m_count;
    uint64_t m_size;
    uint64_t m_versionID;
};
