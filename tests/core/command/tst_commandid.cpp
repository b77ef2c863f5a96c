/*
 * Guards the numbers, names and pairings of the bus commands against accidental change. The tests
 * walk the table KVCOMMAND_IDS and hold each entry against the lookup functions for names,
 * replies, requests and actions, then compare chosen constants with numbers written out by hand.
 * Adding or removing an entry therefore means adjusting the expected totals here as well, and a
 * new request or action has to fit the pairing and action tests.
 */
#include "foundation/KVCommandID.h"

#include <QSet>
#include <QString>
#include <gtest/gtest.h>

static_assert(CMD_TOOL_UNDELIVERED == 10250 && CMD_TOOL_REGISTER_IDS == 10066);
// Builds only while KVGetReplyID can run at compile time; 10221 has to give 10222.
static_assert(KVGetReplyID(CMD_TOOL_ASK_LIST) == CMD_TOOL_RET_LIST);

TEST(CommandID, ListIsOrderedDistinctAndInRange)
{
    EXPECT_EQ(KVCOMMAND_ID_COUNT, 206);
    QSet<QString> names;
    for (int i = 0; i < KVCOMMAND_ID_COUNT; ++i) {
        const s_KVCommandIDName& entry = KVCOMMAND_IDS[i];
        SCOPED_TRACE(entry.name);
        EXPECT_GE(entry.id, 10001u);
        EXPECT_LE(entry.id, 10309u);
        if (i > 0) {
            // Strictly greater, so this one check proves both ascending order and that no number
            // occurs twice.
            EXPECT_GT(entry.id, KVCOMMAND_IDS[i - 1].id);
        }
        EXPECT_TRUE(QString(entry.name).startsWith("CMD_"));
        names.insert(entry.name);
        EXPECT_STREQ(KVCommandName(entry.id), entry.name);
    }
    // A set drops repeated names, so its size reaches the count only if all names differ.
    EXPECT_EQ(names.size(), KVCOMMAND_ID_COUNT);
    // 0, 10000 and 10310 lie outside the range; the other three lie inside it but are unassigned.
    // The range holds 309 numbers for 206 entries, so a lookup has to cope with holes.
    for (uint32_t gap : { 0u, 10000u, 10006u, 10032u, 10263u, 10310u })
        EXPECT_EQ(KVCommandName(gap), nullptr) << gap;
}

TEST(CommandID, IdentifiersOfTheBusAndTheTools)
{
    const struct {
        uint32_t constant;
        uint32_t number;
        const char* name;
    } cases[] = {
        { CMD_TOOL_CRC_PROGRESS, 10001, "CMD_TOOL_CRC_PROGRESS" },
        { CMD_TOOL_CRYPT_PROGRESS, 10002, "CMD_TOOL_CRYPT_PROGRESS" },
        { CMD_TOOL_DECRYPT_PROGRESS, 10003, "CMD_TOOL_DECRYPT_PROGRESS" },
        { CMD_TOOL_GZIP_PROGRESS, 10004, "CMD_TOOL_GZIP_PROGRESS" },
        { CMD_TOOL_UNGZIP_PROGRESS, 10005, "CMD_TOOL_UNGZIP_PROGRESS" },
        { CMD_TOOL_SEND_REPORT, 10020, "CMD_TOOL_SEND_REPORT" },
        { CMD_TOOL_CANCEL_ALL, 10054, "CMD_TOOL_CANCEL_ALL" },
        { CMD_TOOL_REGISTER_IDS, 10066, "CMD_TOOL_REGISTER_IDS" },
        { CMD_TOOL_PAUSE_ALL, 10122, "CMD_TOOL_PAUSE_ALL" },
        { CMD_TOOL_RESUME_ALL, 10123, "CMD_TOOL_RESUME_ALL" },
        { CMD_TOOL_ASK_GETCONF, 10187, "CMD_TOOL_ASK_GETCONF" },
        { CMD_TOOL_RET_GETCONF, 10188, "CMD_TOOL_RET_GETCONF" },
        { CMD_TOOL_ASK_LIST, 10221, "CMD_TOOL_ASK_LIST" },
        { CMD_TOOL_RET_LIST, 10222, "CMD_TOOL_RET_LIST" },
        { CMD_TOOL_ASK_VAULT_EXIST_LIST_PTR, 10223, "CMD_TOOL_ASK_VAULT_EXIST_LIST_PTR" },
        { CMD_TOOL_RET_VAULT_EXIST_LIST_PTR, 10224, "CMD_TOOL_RET_VAULT_EXIST_LIST_PTR" },
        { CMD_TOOL_CANCEL_TRANSACTION, 10247, "CMD_TOOL_CANCEL_TRANSACTION" },
        { CMD_TOOL_PAUSE_TRANSACTION, 10248, "CMD_TOOL_PAUSE_TRANSACTION" },
        { CMD_TOOL_RESUME_TRANSACTION, 10249, "CMD_TOOL_RESUME_TRANSACTION" },
        { CMD_TOOL_UNDELIVERED, 10250, "CMD_TOOL_UNDELIVERED" },
        { CMD_TOOL_UPGRADE_DOWNLOAD_PROGRESS, 10309, "CMD_TOOL_UPGRADE_DOWNLOAD_PROGRESS" },
    };
    for (const auto& test : cases) {
        EXPECT_EQ(test.constant, test.number);
        EXPECT_STREQ(KVCommandName(test.number), test.name);
    }
}

TEST(CommandID, RepliesFollowTheirRequestsExceptFour)
{
    // Pairs whose reply is not the request plus one; the last reply, 10147, is even lower than its
    // request, 10290.
    const struct {
        uint32_t request;
        uint32_t reply;
    } exceptions[] = { { 10031, 10063 }, { 10105, 10120 }, { 10275, 10278 }, { 10290, 10147 } };
    for (const auto& test : exceptions)
        EXPECT_EQ(KVGetReplyID(test.request), test.reply) << test.request;

    int pairs = 0;
    for (const s_KVCommandIDName& entry : KVCOMMAND_IDS) {
        SCOPED_TRACE(entry.name);
        const QString name = entry.name;
        const uint32_t reply = KVGetReplyID(entry.id);
        // An identifier that is no request must yield 0, which stands for "no reply".
        if (!KVIsRequestID(entry.id)) {
            EXPECT_EQ(reply, 0u);
            continue;
        }
        EXPECT_TRUE(name.contains("_ASK_") || name == "CMD_IS_LOCALDATA_BACKUP");
        if (entry.id == CMD_IS_LOCALDATA_BACKUP) {
            // The identifier after it is a request of its own.
            EXPECT_EQ(reply, 0u);
            continue;
        }
        ASSERT_NE(reply, 0u);
        ++pairs;
        const QString replyName = KVCommandName(reply);
        // One reply is accepted by its identifier, whatever its name starts with.
        EXPECT_TRUE(replyName.startsWith("CMD_TOOL_RET_") || replyName.startsWith("CMD_RET_")
            || reply == CMD_TOOL_OVERLAY_DISPLAY)
            << replyName.toStdString();
        bool exception = false;
        for (const auto& test : exceptions)
            exception = exception || test.request == entry.id;
        if (!exception) {
            EXPECT_EQ(reply, entry.id + 1);
        }
    }
    // Requests that have a reply; CMD_IS_LOCALDATA_BACKUP left the loop before the counter.
    EXPECT_EQ(pairs, 48);
    // Replies without a request just before them are not replies of that identifier.
    EXPECT_EQ(KVGetReplyID(CMD_TOOL_UNCANCEL), 0u);
    EXPECT_EQ(KVGetReplyID(CMD_ACTION_PURGE_CLEANUP), 0u);
    EXPECT_EQ(KVGetReplyID(0), 0u);
}

TEST(CommandID, ActionIdentifiers)
{
    // The complete set: the loop also fails for an entry that counts as an action but is not
    // listed here.
    const QSet<uint32_t> actions { 10077, 10078, 10092, 10096, 10111, 10112, 10118, 10124, 10136, 10139, 10183, 10225,
        10265, 10266, 10271 };
    for (const s_KVCommandIDName& entry : KVCOMMAND_IDS)
        EXPECT_EQ(KVIsActionID(entry.id), actions.contains(entry.id)) << entry.name;
    // The number just below the smallest action, 10077.
    EXPECT_FALSE(KVIsActionID(10076));
}
