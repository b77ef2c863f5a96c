// The table that pairs each remote root vault with the local root vault its copies come from; it
// travels between threads as its text.
#pragma once

#include "foundation/I_KVSerialize.h"

#include <QHash>
#include <QPair>
#include <QVector>

#include <cstdint>

class C_KVVaultToRestore : public I_KVSerialize
{
public:
    C_KVVaultToRestore();
    ~C_KVVaultToRestore() override;

    e_KVType GetType() const override { return KVTYPE_VAULT_TO_RESTORE; }
    // type=202, the pair count, then remote and local ID of each pair, in the table's order.
    QString Serialize() const override;
    // Adds the pairs of a text to the table. False for another type, fewer than 2 fields, or fewer
    // fields than the count announces (nothing is added then).
    bool DeSerialize(QString& text) override;

    // Ignored when either ID is negative or the remote ID is already paired: the first pair stays.
    void AddVaultToRestore(long remote, long local);
    // -1 when the remote ID has no pair.
    long GetVaultToRestoreID(long remote) const;
    // -1 when no remote ID is paired with it.
    long GetVaultRemoteFromLocal(long local) const;
    int Count() const { return m_pairs.size(); }
    // The remote IDs of the pairs, in the table's order.
    QList<long> RemoteIDs() const
    {
        QList<long> remotes;
        for (const auto& pair : m_pairs)
            remotes << pair.first;
        return remotes;
    }

    // The pairs of every root the client backs up, remote ID then local ID, in the order the table
    // is filled with them. Music and videos cross: 15000 holds 100004 and 16000 holds 100003.
    static const QVector<QPair<int32_t, int32_t>>& BuiltInPairs();

private:
    // The pairs in the order they were added, so that a table and its copy read from text give the
    // same text; the hash finds a remote ID's place among them.
    QVector<QPair<int32_t, int32_t>> m_pairs;
    QHash<int32_t, int32_t> m_byRemote;
};
