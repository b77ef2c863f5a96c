// The per-item results of a vault request on several items at once (existence check, deletion,
// restore from the trash): one copy of each item with its result code, read back by position.
#pragma once

#include "foundation/KVNetResult.h"

#include <QList>
#include <cstdint>

class I_KVDataInfo;

class I_KVVaultResult
{
public:
    virtual ~I_KVVaultResult() = default;
    // 1 without entries or when the entries' results differ, otherwise their common result.
    virtual e_KVNetResult getGlobalResult() const = 0;
    virtual bool isOk() const = 0;
    // Appends a copy of each item (null stays null) with the result 1.
    virtual void Init(const QList<const I_KVDataInfo*>& items) = 0;
    virtual uint32_t count() const = 0;
    // Still owned by the result object; null past the end.
    virtual const I_KVDataInfo* getResultData(uint32_t index) const = 0;
    // 1 past the end.
    virtual e_KVNetResult getResult(uint32_t index) const = 0;
    virtual void setAllResult(e_KVNetResult result) = 0;
    virtual void setResult(uint32_t index, e_KVNetResult result) = 0;
    virtual void addResult(const I_KVDataInfo* item, e_KVNetResult result) = 0;
};
