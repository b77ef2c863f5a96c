// Asks the vault workers, as one blocking request, which items of a list exist on the service; the
// per-item results come back as the address of a result object made for the caller.
#pragma once

#include <QList>

#include <cstdint>

class I_KVDataInfo;
class I_KVVaultResult;

class C_KVCommandBuildEXIST
{
public:
    // The list is only borrowed and must stay unchanged until GetEXIST_LIST has returned.
    explicit C_KVCommandBuildEXIST(const QList<const I_KVDataInfo*>* items);
    ~C_KVCommandBuildEXIST();
    C_KVCommandBuildEXIST(const C_KVCommandBuildEXIST&) = delete;
    C_KVCommandBuildEXIST& operator=(const C_KVCommandBuildEXIST&) = delete;

    // One result per item in list order, owned by the builder and valid while it lives; null when
    // there was nothing to ask, the request failed or was cancelled.
    I_KVVaultResult* GetEXIST_LIST();
    bool IsCanceled() const { return m_cancelled; }

    // The worker, once it has the results of the list at that address and before it replies: false
    // when the asker has given up meanwhile, after the list and the results were freed; then nothing
    // is to be sent.
    static bool WorkerDone(uint64_t listAddress, I_KVVaultResult* results);

private:
    const QList<const I_KVDataInfo*>* m_items;
    I_KVVaultResult* m_result = nullptr;
    bool m_cancelled = false;
};
