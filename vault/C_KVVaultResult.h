// The per-item results of a vault request on several items at once: a copy of each item, owned
// here, with its result code, position by position.
#pragma once

#include "data/I_KVVaultResult.h"

class C_KVVaultResult : public I_KVVaultResult
{
public:
    C_KVVaultResult() = default;
    ~C_KVVaultResult() override;
    C_KVVaultResult(const C_KVVaultResult&) = delete;
    C_KVVaultResult& operator=(const C_KVVaultResult&) = delete;

    e_KVNetResult getGlobalResult() const override;
    bool isOk() const override;
    void Init(const QList<const I_KVDataInfo*>& items) override;
    uint32_t count() const override;
    const I_KVDataInfo* getResultData(uint32_t index) const override;
    e_KVNetResult getResult(uint32_t index) const override;
    void setAllResult(e_KVNetResult result) override;
    void setResult(uint32_t index, e_KVNetResult result) override;
    void addResult(const I_KVDataInfo* item, e_KVNetResult result) override;

private:
    // Always of the same length.
    QList<I_KVDataInfo*> m_items;
    QList<e_KVNetResult> m_results;
};
