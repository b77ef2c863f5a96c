// The size filter of a backup run (smallest and largest size, 0 for no bound; drives walked), here as
// the text it travels as; its verdicts come with the selection filters.
#pragma once

#include "foundation/I_KVSerialize.h"

#include <cstdint>

class C_KVFiltreSize : public I_KVSerialize
{
public:
    C_KVFiltreSize();
    ~C_KVFiltreSize() override;

    e_KVType GetType() const override { return KVTYPE_FILTER_SIZE; }
    // type=52, mask, minimum, maximum.
    QString Serialize() const override;
    bool DeSerialize(QString& text) override;

    void SetSize(uint64_t minimum, uint64_t maximum);
    void AddTypeDisk(uint64_t mask) { m_diskMask = mask; }
    uint64_t GetMinimum() const { return m_minimum; }
    uint64_t GetMaximum() const { return m_maximum; }
    uint64_t GetTypeDisk() const { return m_diskMask; }

private:
    uint64_t m_minimum;
    uint64_t m_maximum;
    uint64_t m_diskMask;
};
