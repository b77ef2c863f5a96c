// What every vault over another program's data (mail, contacts, bookmarks) does alike: the vault
// number the meta vault gives it, and the cancel, pause and resume of its transactions.
#pragma once

#include "core/command/C_KVCancel.h"
#include "vault/I_KVVault.h"

#include <atomic>

class C_KVSourceVault : public I_KVVault, public C_KVCancel
{
public:
    explicit C_KVSourceVault(long vaultID)
        : m_vaultID(vaultID)
    {
    }

    void SetVaultID(long vaultID) override { m_vaultID.store(vaultID); }
    long GetVaultID() override { return m_vaultID.load(); }

    void Cancel(uint64_t transaction) override { C_KVCancel::Cancel(transaction); }
    void Resume(uint64_t transaction) override { C_KVCancel::Resume(transaction); }
    void Pause(uint64_t transaction) override { C_KVCancel::Pause(transaction); }

protected:
    long VaultID() const { return m_vaultID.load(); }

private:
    std::atomic<long> m_vaultID;
};
