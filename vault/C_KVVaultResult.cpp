/*
 * Keeps the outcome of a request on several items in two lists that grow together in addResult,
 * the one place that appends, so that a single index serves both.
 */
#include "vault/C_KVVaultResult.h"

#include "data/I_KVDataInfo.h"

C_KVVaultResult::~C_KVVaultResult()
{
    qDeleteAll(m_items);
}

// The common code when the items all ended alike, else KVNET_FAILURE, as for an empty list: two
// KVNET_OK give KVNET_OK, one KVNET_OK beside another code gives KVNET_FAILURE.
e_KVNetResult C_KVVaultResult::getGlobalResult() const
{
    if (m_results.isEmpty())
        return KVNET_FAILURE;
    const e_KVNetResult first = m_results.first();
    for (const e_KVNetResult result : m_results)
        if (result != first)
            return KVNET_FAILURE;
    return first;
}

bool C_KVVaultResult::isOk() const
{
    return getGlobalResult() == KVNET_OK;
}

void C_KVVaultResult::Init(const QList<const I_KVDataInfo*>& items)
{
    // An item not handled yet counts as failed.
    for (const I_KVDataInfo* item : items)
        addResult(item, KVNET_FAILURE);
}

uint32_t C_KVVaultResult::count() const
{
    return static_cast<uint32_t>(m_results.size());
}

const I_KVDataInfo* C_KVVaultResult::getResultData(uint32_t index) const
{
    return index < count() ? m_items.at(static_cast<int>(index)) : nullptr;
}

e_KVNetResult C_KVVaultResult::getResult(uint32_t index) const
{
    return index < count() ? m_results.at(static_cast<int>(index)) : KVNET_FAILURE;
}

void C_KVVaultResult::setAllResult(e_KVNetResult result)
{
    for (e_KVNetResult& entry : m_results)
        entry = result;
}

void C_KVVaultResult::setResult(uint32_t index, e_KVNetResult result)
{
    if (index < count())
        m_results[static_cast<int>(index)] = result;
}

void C_KVVaultResult::addResult(const I_KVDataInfo* item, e_KVNetResult result)
{
    // Cloned so that the results can outlive the caller's items; a null item still takes a place,
    // which keeps both lists equally long.
    m_items.append(item ? item->Clone() : nullptr);
    m_results.append(result);
}
