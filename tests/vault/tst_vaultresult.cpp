/*
 * Checks the list that keeps one result for each item of a call and sums them up into a global
 * result. Items enter it through Init or addResult, and their results are then changed by index or
 * all at once. In these numbers 0 is success and 1 the general failure. The list keeps clones of
 * the records it is given, which the last test makes visible by counting live objects.
 */
#include "data/C_KVDataFileInfo.h"
#include "tests/data/KVQStringPrint.h"
#include "vault/C_KVVaultResult.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Counts the live copies made of it, so that the tests see who deletes them.
class C_CountedFile : public C_KVDataFileInfo
{
public:
    explicit C_CountedFile(const QString& name)
        : C_KVDataFileInfo(name, 100000, QStringLiteral("-"))
    {
        ++s_live;
    }
    C_CountedFile(const C_CountedFile& other)
        : C_KVDataFileInfo(other)
    {
        ++s_live;
    }
    ~C_CountedFile() override { --s_live; }
    // Overridden so that the list's clones are counted objects as well. It goes through the copy
    // constructor, which has to count too, since the destructor subtracts one for every object.
    I_KVDataInfo* Clone() const override { return new C_CountedFile(*this); }

    static int s_live;
};
int C_CountedFile::s_live = 0;

} // namespace

TEST(VaultResult, AnEmptyListFailsAsAWhole)
{
    C_KVVaultResult results;
    EXPECT_EQ(results.count(), 0u);
    // Nothing was done, so nothing succeeded: a list that was never filled must not pass for a
    // success.
    EXPECT_EQ(results.getGlobalResult(), 1);
    EXPECT_FALSE(results.isOk());
    EXPECT_EQ(results.getResult(0), 1);
    EXPECT_EQ(results.getResultData(0), nullptr);
}

TEST(VaultResult, InitCountsEveryItemFailedUntilHandled)
{
    C_KVDataFileInfo a(QStringLiteral("/a"), 100000, QStringLiteral("-"));
    C_KVDataFileInfo b(QStringLiteral("/b"), 100000, QStringLiteral("-"));
    C_KVVaultResult results;
    results.Init({ &a, nullptr, &b });
    ASSERT_EQ(results.count(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(results.getResult(i), 1) << i;
    EXPECT_EQ(results.getResultData(1), nullptr);
    ASSERT_NE(results.getResultData(2), nullptr);
    // Another address with the same ID: the list holds a copy of b.
    EXPECT_NE(results.getResultData(2), &b);
    EXPECT_EQ(results.getResultData(2)->GetID(), "/b");

    results.setAllResult(0);
    EXPECT_TRUE(results.isOk());

    // Past the end nothing changes.
    results.setResult(5, 17);
    EXPECT_EQ(results.count(), 3u);
    EXPECT_TRUE(results.isOk());

    // A second Init appends.
    results.Init({ &a, &b });
    EXPECT_EQ(results.count(), 5u);
    // Three items at 0 and two new ones at 1 no longer agree, so the whole is a failure again.
    EXPECT_EQ(results.getGlobalResult(), 1);
}

TEST(VaultResult, TheGlobalResultIsTheCommonOneOrFailure)
{
    struct s_Case {
        QList<e_KVNetResult> results;
        e_KVNetResult global;
    };
    const s_Case cases[] = {
        { { 0, 0, 17 }, 1 },
        { { 17, 17 }, 17 },
        { { 0, 0 }, 0 },
        { { 47 }, 47 },
        { { 17, 0, 0 }, 1 },
    };
    for (const s_Case& test : cases) {
        C_KVVaultResult results;
        for (const e_KVNetResult result : test.results)
            results.addResult(nullptr, result);
        EXPECT_EQ(results.getGlobalResult(), test.global);
        EXPECT_EQ(results.isOk(), test.global == 0);
    }

    // The global result follows later changes: 1 and 1 become 1 and 0, then 0 and 0. A failure
    // remembered from the start would still give 1.
    C_KVVaultResult results;
    results.addResult(nullptr, 1);
    results.addResult(nullptr, 1);
    results.setResult(1, 0);
    results.setResult(0, 0);
    EXPECT_EQ(results.getGlobalResult(), 0);
}

TEST(VaultResult, DeletingTheListDeletesItsCopiesOnly)
{
    {
        C_CountedFile mine(QStringLiteral("/mine"));
        {
            C_KVVaultResult results;
            results.Init({ &mine });
            results.addResult(&mine, 0);
            // The original, the clone made by Init and the one made by addResult.
            EXPECT_EQ(C_CountedFile::s_live, 3);
        }
        EXPECT_EQ(C_CountedFile::s_live, 1);
        EXPECT_EQ(mine.GetID(), "/mine");
    }
    EXPECT_EQ(C_CountedFile::s_live, 0);
}
