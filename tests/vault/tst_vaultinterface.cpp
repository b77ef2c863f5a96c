/*
 * Pins down what a vault inherits when it overrides nothing beyond its type, start and stop,
 * capabilities, ID and the three transfer controls. C_BareVault is that vault, so the answers
 * checked on its Req_ calls come from inherited defaults. Output arguments are filled with known
 * values beforehand and compared afterwards, so a default that refuses with 13 but still writes
 * something is caught. The other tests fix the default listing options and the mask arithmetic
 * behind GetVaultCapability.
 */
#include "data/C_KVDataFileInfo.h"
#include "tests/data/KVQStringPrint.h"
#include "vault/C_KVVaultResult.h"
#include "vault/I_KVVault.h"

#include <gtest/gtest.h>

namespace {

// A vault that offers nothing but what every vault must answer.
class C_BareVault : public I_KVVault
{
public:
    e_KVType GetType() const override { return static_cast<e_KVType>(250); }
    bool Init(const I_KVVaultInfo*) override { return true; }
    bool Shut() override { return true; }
    // 0x35B has bits 0, 1, 3, 4, 6, 8 and 9 set, and 9 is the last number the mask answers for.
    bool GetVaultCapability(e_KVVaultCap cap) override { return KVCapabilityFromMask(0x35B, 9, cap); }
    void SetVaultID(long id) override { m_id = id; }
    long GetVaultID() override { return m_id; }
    void Cancel(uint64_t) override { }
    void Resume(uint64_t) override { }
    void Pause(uint64_t) override { }

private:
    long m_id = 0;
};

} // namespace

TEST(VaultInterface, DefaultListingOptions)
{
    const s_KVLISTOptions options;
    EXPECT_EQ(options.depth, 1u);
    EXPECT_FALSE(options.filesOnly);
    EXPECT_FALSE(options.foldersOnly);
    EXPECT_TRUE(options.sort);
    EXPECT_FALSE(options.firstOnly);
    EXPECT_FALSE(options.withHidden);
    EXPECT_FALSE(options.slowDown);
    EXPECT_EQ(options.attributeMask, 0u);
    EXPECT_FALSE(options.reserved);
    EXPECT_FALSE(options.withSystem);
    EXPECT_EQ(options.initId, -1);
}

TEST(VaultInterface, WhatAVaultDoesNotOfferAnswers13AndTouchesNothing)
{
    C_BareVault vault;
    C_KVDataFileInfo item(QStringLiteral("/a"), 100000, QStringLiteral("-"));
    QList<const I_KVDataInfo*> items { &item };
    C_KVVaultResult results;

    // The vault's own address is just a recognisable non-null value: the test compares it and
    // never uses it as a container, so the inherited Req_LIST must not follow it.
    I_KVDataContainer* container = reinterpret_cast<I_KVDataContainer*>(&vault);
    EXPECT_EQ(vault.Req_LIST(1, &item, container, s_KVLISTOptions()), 13);
    EXPECT_EQ(container, reinterpret_cast<I_KVDataContainer*>(&vault));
    QString path = QStringLiteral("/tmp/x");
    EXPECT_EQ(vault.Req_GET(1, &item, path, KVGETROLE_FETCH), 13);
    EXPECT_EQ(vault.Req_GET(1, &item, path, KVGETROLE_OPEN), 13);
    EXPECT_EQ(path, "/tmp/x");
    QString link = QStringLiteral("l");
    QString second = QStringLiteral("s");
    EXPECT_EQ(vault.Req_LINK_CREATE(1, { "a" }, { "0" }, link, second, QString(), false), 13);
    EXPECT_EQ(link, "l");
    EXPECT_EQ(second, "s");
    EXPECT_EQ(vault.Req_LINK_UPDATE(1, QStringLiteral("h"), QStringLiteral("t"), true), 13);
    EXPECT_EQ(vault.Req_EMPTY_TRASH(1), 13);
    EXPECT_EQ(vault.Req_RESTORE_TRASH(1, items, &results), 13);
    EXPECT_EQ(vault.Req_DELETE(1, items, true, &results), 13);
    EXPECT_EQ(vault.Req_EXIST_LIST(1, items, &results), 13);
    // One check covers the three calls above that were handed the results object.
    EXPECT_EQ(results.count(), 0u);
    I_KVDataInfo* found = &item;
    EXPECT_EQ(vault.Req_EXIST(1, &item, &found), 13);
    EXPECT_EQ(found, &item);
    unsigned long long used = 5, maximum = 6;
    EXPECT_EQ(vault.Req_INFO(1, &used, &maximum), 13);
    EXPECT_EQ(used, 5u);
    EXPECT_EQ(maximum, 6u);
    bool empty = false;
    EXPECT_EQ(vault.Req_IS_EMPTY(empty), 13);
    EXPECT_FALSE(empty);
}

TEST(VaultInterface, CapabilitiesComeFromAMaskUpToItsLastNumber)
{
    C_BareVault vault;
    // The index is the capability number; 10 to 16 lie past the last number and must all be
    // refused.
    const bool expected[] = { true, true, false, true, true, false, true, false, true, true, false, false, false, false,
        false, false, false };
    for (int cap = 0; cap < 17; ++cap)
        EXPECT_EQ(vault.GetVaultCapability(static_cast<e_KVVaultCap>(cap)), expected[cap]) << cap;
    EXPECT_FALSE(vault.GetVaultCapability(static_cast<e_KVVaultCap>(-1)));
    // The last number itself is included: bit 14 of 0x7FBB is 0x4000 and is set.
    EXPECT_TRUE(KVCapabilityFromMask(0x7FBB, 14, static_cast<e_KVVaultCap>(14)));
    EXPECT_FALSE(KVCapabilityFromMask(0x7FBB, 14, KVVAULTCAP_SOURCE));
    EXPECT_FALSE(KVCapabilityFromMask(0x7FBB, 14, KVVAULTCAP_PARALLEL));
}
