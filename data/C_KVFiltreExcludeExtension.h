// The extension whitelist of a manual selection: it excludes every file whose extension it does not
// list, except on the vaults it is told to leave alone, where it selects everything.
#pragma once

#include "data/I_KVDataFilter.h"

#include <QList>
#include <QStringList>

#include <cstdint>

class C_KVFiltreExcludeExtension : public I_KVDataFilter
{
public:
    C_KVFiltreExcludeExtension();
    ~C_KVFiltreExcludeExtension() override;

    e_KVType GetType() const override { return KVTYPE_FILTER_EXCLUDE_EXTENSION; }
    // type=53, mask, whitelist count, whitelist, exempt count, exempt vault IDs.
    QString Serialize() const override;
    // Appends to the lists held. False for another type or fewer than 3 fields; the exempt part may
    // be missing.
    bool DeSerialize(QString& text) override;
    // Selects whatever lies on an exempt vault; otherwise no opinion on what has no path, on folders,
    // matching drives and listed extensions, and excludes everything else.
    int ApplyFilter(const I_KVDataInfo* record) const override;
    I_KVDataFilter* Clone() const override;

    void AddExtension(const QString& extension) { m_extensions.append(extension); }
    void AddExtension(const QStringList& extensions) { m_extensions.append(extensions); }
    void AddTypeDisk(uint64_t mask) { m_diskMask = mask; }
    // Each vault is held once.
    void DoNotApplyOnThisVault(long vaultID);

    const QStringList& GetExtensions() const { return m_extensions; }
    uint64_t GetTypeDisk() const { return m_diskMask; }
    const QList<int32_t>& GetExemptVaults() const { return m_exemptVaults; }

private:
    QStringList m_extensions;
    uint64_t m_diskMask;
    QList<int32_t> m_exemptVaults;
};
