// Lists one folder of a vault as a blocking request to the vault workers; the listing comes back as
// the address of a container made for the caller, which takes it over.
#pragma once

#include "data/s_KVLISTOptions.h"

#include <cstdint>
#include <memory>

class C_KVCommandSynchrone;
class I_KVDataContainer;
class I_KVDataInfo;

class C_KVCommandBuildLIST
{
public:
    // The folder is only borrowed; it must live until Start or GetLIST has returned.
    C_KVCommandBuildLIST(const I_KVDataInfo* folder, s_KVLISTOptions options);
    // A listing started and never taken is freed, now or when the worker is done.
    ~C_KVCommandBuildLIST();
    C_KVCommandBuildLIST(const C_KVCommandBuildLIST&) = delete;
    C_KVCommandBuildLIST& operator=(const C_KVCommandBuildLIST&) = delete;

    // Sends the request without waiting, so that the listing is made while the caller works; GetLIST
    // then takes it. False when there is no folder or no switch (GetLIST then fails as it would).
    bool Start();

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
    // The request on its way: its waiter and the token its listing comes back under.
    std::unique_ptr<C_KVCommandSynchrone> m_waiter;
    uint64_t m_token = 0;
};
