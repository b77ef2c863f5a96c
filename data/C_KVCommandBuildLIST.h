// Lists one folder of a vault as a blocking request to the vault workers; the listing comes back as
// the address of a container made for the caller, which takes it over.
#pragma once

#include "data/s_KVLISTOptions.h"

class I_KVDataContainer;
class I_KVDataInfo;

class C_KVCommandBuildLIST
{
public:
    // The folder is only borrowed; it must live until GetLIST has returned.
    C_KVCommandBuildLIST(const I_KVDataInfo* folder, s_KVLISTOptions options);

    // 0 with the listing in list (the caller deletes it); 21 without a folder, 6 when cancelled,
    // 1 when the request failed or no reply came within timeoutMs (all ones: no limit), otherwise the
    // vault's result.
    unsigned short GetLIST(I_KVDataContainer*& list, unsigned long long timeoutMs = ~0ull);
    // Whether the last GetLIST gave up waiting at its time-out.
    bool TimedOut() const { return m_timedOut; }

private:
    const I_KVDataInfo* m_folder;
    s_KVLISTOptions m_options;
    bool m_timedOut = false;
};
