// What every contact vault's tests share: the meta vault behind a command bus with the contact
// sources installed, the listing, fetch and store requests over that bus, and the check of the
// capabilities and of the requests a contact vault refuses.
#pragma once

#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSwitch.h"
#include "data/C_KVDataContactsInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/KVDataTypes.h"
#include "foundation/C_IDDravonix.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVMachineKey.h"
#include "service/KVServiceAccess.h"
#include "sources/contacts/KVContactSources.h"
#include "tests/support/KVCommandRecorder.h"
#include "tests/support/KVTestLayers.h"
#include "tests/vault/KVBusReplyKit.h"
#include "vault/C_KVMetaVault.h"
#include "vault/C_KVMetaVaultInfo.h"
#include "vault/KVSourceVaults.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kvtest {

// Capabilities 0, 1, 5 and from 15 on; every request but listing, existence, fetch and store
// refused at once, the empty flag untouched.
inline void ExpectContactVaultRefusals(I_KVVault* vault, const C_KVDataFolderInfo& folder)
{
    for (int cap = 0; cap < 40; ++cap)
        EXPECT_EQ(
            vault->GetVaultCapability(static_cast<e_KVVaultCap>(cap)), cap == 0 || cap == 1 || cap == 5 || cap >= 15)
            << cap;
    C_KVDataFolderInfo root = folder;
    C_KVDataContactsInfo record;
    QString text;
    unsigned long long number = 0;
    bool empty = true;
    const std::vector<e_KVNetResult> refused = {
        vault->Req_COPY(1, &record, &record, false),
        vault->Req_MOVE(1, &record, &record),
        vault->Req_RENAME(1, &record, &record),
        vault->Req_DELETE(1, { &record }, true, nullptr),
        vault->Req_CREATE(1, &root),
        vault->Req_EXIST_LIST(1, { &record }, nullptr),
        vault->Req_GETCHILDINFO(1, &root, nullptr, false, false),
        vault->Req_INFO(1, &number, &number),
        vault->Req_GETSIZE(1, "/", "x", &number, true),
        vault->Req_LINK_CREATE(1, {}, {}, text, text, QString(), false),
        vault->Req_LINK_UPDATE(1, QString(), QString(), false),
        vault->Req_EMPTY_TRASH(1),
        vault->Req_RESTORE_TRASH(1, { &record }, nullptr),
        vault->Req_IS_EMPTY(empty),
    };
    for (size_t i = 0; i < refused.size(); ++i)
        EXPECT_EQ(refused[i], KVNET_NOT_SUPPORTED) << i;
    EXPECT_TRUE(empty);
}

// A fixture whose SetUp calls InstallBus and whose TearDown calls ShutBus; the test makes m_meta.
class C_KVContactVaultTest : public ::testing::Test
{
protected:
    void InstallBus()
    {
        ASSERT_TRUE(InstallVaultLayer());
        RegisterDataTypes();
        SetDravonixID(15, 0x27);
        SetMachineKeySource(&TestMachineKey);
        KVResetSourceVaults();
        ASSERT_TRUE(KVInstallContactSources());
        SetServiceCommandSwitch(&m_switch);
        KVSetMetaVaultInfo(&m_registry);
        m_switch.AddReceive(&m_replies, KVSWITCH_PRIORITY_NORMAL);
        for (uint32_t id :
            { CMD_TOOL_RET_VAULT_LIST, CMD_TOOL_RET_VAULT_EXIST, CMD_TOOL_RET_VAULT_GET, CMD_TOOL_RET_VAULT_PUT })
            m_switch.RegisterCommandID(id, &m_replies);
    }
    void ShutBus()
    {
        if (m_meta)
            m_meta->Shut();
        m_meta.reset();
        KVSetMetaVaultInfo(nullptr);
        SetServiceCommandSwitch(nullptr);
        SetMachineKeySource(nullptr);
        KVResetSourceVaults();
    }

    std::shared_ptr<C_KVCommand> Ask(C_KVCommand& request, uint32_t replyID)
    {
        request.SetReceiverID(++m_nextReceiver);
        EXPECT_TRUE(m_switch.SendCommand(&request));
        return m_replies.Wait(replyID, m_nextReceiver);
    }

    // Every record of a listing of the folder over the bus.
    std::vector<std::unique_ptr<C_KVDataContactsInfo>> ListOverBus(const C_KVDataFolderInfo& folder)
    {
        C_KVCommand list(CMD_TOOL_ASK_VAULT_LIST);
        list.AddParam(QStringLiteral("list"));
        list.AddParam(static_cast<const I_KVSerialize*>(&folder));
        list.AddParam(static_cast<uint32_t>(1));
        list.AddParam(false);
        list.AddParam(false);
        list.AddParam(true);
        std::vector<std::unique_ptr<C_KVDataContactsInfo>> records;
        auto reply = Ask(list, CMD_TOOL_RET_VAULT_LIST);
        EXPECT_NE(reply, nullptr);
        if (!reply)
            return records;
        EXPECT_EQ(ResultOf(*reply), 0);
        uint32_t count = 0;
        EXPECT_TRUE(reply->GetParam(3, &count));
        for (uint32_t i = 0; i < count; ++i)
            records.push_back(RecordAt<C_KVDataContactsInfo>(*reply, 4 + i));
        return records;
    }

    uint16_t Get(const C_KVDataContactsInfo& record, const QString& target)
    {
        C_KVCommand get(CMD_TOOL_ASK_VAULT_GET);
        get.AddParam(QStringLiteral("get"));
        get.AddParam(static_cast<const I_KVSerialize*>(&record));
        get.AddParam(target);
        auto reply = Ask(get, CMD_TOOL_RET_VAULT_GET);
        return reply ? ResultOf(*reply) : 999;
    }

    // Stores the file into the contact vault of that identifier.
    uint16_t PutInto(int32_t vaultID, const QString& source)
    {
        C_KVDataContactsInfo target;
        target.SetVaultID(vaultID);
        C_KVCommand put(CMD_TOOL_ASK_VAULT_PUT);
        put.AddParam(QStringLiteral("put"));
        put.AddParam(source);
        put.AddParam(static_cast<const I_KVSerialize*>(&target));
        put.AddParam(true);
        auto reply = Ask(put, CMD_TOOL_RET_VAULT_PUT);
        return reply ? ResultOf(*reply) : 999;
    }

    // Before the bus: its delivery thread has ended by the time a recorder goes.
    C_KVCommandRecorder m_replies;
    C_KVCommandSwitch m_switch;
    C_KVMetaVaultInfo m_registry;
    std::unique_ptr<C_KVMetaVault> m_meta;
    uint64_t m_nextReceiver = 1000;
};

} // namespace kvtest
