// The extension whitelist of a manual selection (extensions let through, drives walked, vaults exempt),
// here as the text it travels as; its verdicts come with the selection filters.
#pragma once

#include "foundation/I_KVSerialize.h"

#include <QList>
#include <QStringList>

#include <cstdint>

class C_KVFiltreExcludeExtension : public I_KVSerialize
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
