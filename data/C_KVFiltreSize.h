// The size filter of a backup run: it excludes records smaller than its minimum or larger than its
// maximum (0 for no bound; the bounds themselves pass) and sends the scanner into matching drives.
#pragma once

#include "data/I_KVDataFilter.h"

#include <cstdint>

class C_KVFiltreSize : public I_KVDataFilter
{
public:
    C_KVFiltreSize();
    ~C_KVFiltreSize() override;

    e_KVType GetType() const override { return KVTYPE_FILTER_SIZE; }
    // type=52, mask, minimum, maximum.
    QString Serialize() const override;
    bool DeSerialize(QString& text) override;
    // Every record with a size is judged by it, file-like or not; folders get no opinion.
    int ApplyFilter(const I_KVDataInfo* record) const override;
    I_KVDataFilter* Clone() const override;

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
