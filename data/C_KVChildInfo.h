// The child count and total size of a folder, written in the list form "type=203|count|size".
#pragma once

#include "data/I_KVChildInfo.h"

class C_KVChildInfo : public I_KVChildInfo
{
public:
    C_KVChildInfo();
    C_KVChildInfo(uint32_t count, uint64_t size);
    ~C_KVChildInfo() override;

    e_KVType GetType() const override { return KVTYPE_CHILD_INFO; }
    QString Serialize() const override;
    // Refuses a text of another type or with fewer than the two numbers.
    bool DeSerialize(QString& text) override;

    uint64_t GetSize() const override { return m_size; }
    uint32_t Count() const override { return m_count; }

private:
    uint32_t m_count;
    uint64_t m_size;
};
