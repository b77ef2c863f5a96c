// The extension filter of a category: it selects the files of the extensions it takes (or of all of
// them), refuses those it excludes, and sends the scanner into folders and the drives of its mask.
#pragma once

#include "data/I_KVDataFilter.h"

#include <QStringList>

#include <cstdint>

class C_KVFiltreExtension : public I_KVDataFilter
{
public:
    C_KVFiltreExtension();
    ~C_KVFiltreExtension() override;

    e_KVType GetType() const override { return KVTYPE_FILTER_EXTENSION; }
    // type=50, mask, flag, include count, includes, exclude count, excludes ("|"-joined, escaped).
    QString Serialize() const override;
    // Appends to the lists held. False for another type, fewer than 5 fields or a missing exclude
    // count (the includes read stay); a list shorter than its count is read as far as it goes.
    bool DeSerialize(QString& text) override;
    // No opinion on what has no path; descend into folders and matching drives, exclude other
    // drives; then an excluded extension excludes, a taken one (or any, with the flag) selects.
    int ApplyFilter(const I_KVDataInfo* record) const override;
    // With the all-extensions flag the include list is not copied: the flag takes every extension.
    I_KVDataFilter* Clone() const override;

    void AddExtension(const QString& extension) { m_include.append(extension); }
    void AddExtension(const QStringList& extensions) { m_include.append(extensions); }
    void ExcludeExtension(const QString& extension) { m_exclude.append(extension); }
    void ExcludeExtension(const QStringList& extensions) { m_exclude.append(extensions); }
    void AddAllExtension() { m_all = true; }
    void AddTypeDisk(uint64_t mask) { m_diskMask = mask; }

    const QStringList& GetIncluded() const { return m_include; }
    const QStringList& GetExcluded() const { return m_exclude; }
    bool TakesAllExtensions() const { return m_all; }
    uint64_t GetTypeDisk() const { return m_diskMask; }

private:
    QStringList m_include;
    QStringList m_exclude;
    uint64_t m_diskMask;
    bool m_all;
};
