// The command identifiers of the bus: every name and number, the request and reply families and
// the reply rule, all drawn from the one list below.
#pragma once

#include <cstdint>

// X(number, name), in numeric order.
#define KV_COMMAND_ID_LIST(X)                                                                                          \
    X(10001, CMD_TOOL_CRC_PROGRESS)                                                                                    \
    X(10002, CMD_TOOL_CRYPT_PROGRESS)                                                                                  \
    X(10003, CMD_TOOL_DECRYPT_PROGRESS)                                                                                \
    X(10004, CMD_TOOL_GZIP_PROGRESS)                                                                                   \
    X(10005, CMD_TOOL_UNGZIP_PROGRESS)                                                                                 \
    X(10008, CMD_TOOL_SCAN_FOUND)                                                                                      \
    X(10009, CMD_TOOL_CALC_FOUND)                                                                                      \
    X(10010, CMD_TOOL_NET_UPLOAD_PROGRESS)                                                                             \
    X(10011, CMD_TOOL_NET_DOWNLOAD_PROGRESS)                                                                           \
    X(10020, CMD_TOOL_SEND_REPORT)                                                                                     \
    X(10021, CMD_TOOL_FILE_CHANGED)                                                                                    \
    X(10027, CMD_TOOL_ASK_VAULT_LIST)                                                                                  \
    X(10028, CMD_TOOL_RET_VAULT_LIST)                                                                                  \
    X(10029, CMD_TOOL_ASK_VAULT_EXEC)                                                                                  \
    X(10030, CMD_TOOL_RET_VAULT_EXEC)                                                                                  \
    X(10031, CMD_TOOL_ASK_VAULT_PUT)                                                                                   \
    X(10035, CMD_TOOL_ASK_VAULT_INFO)                                                                                  \
    X(10036, CMD_TOOL_RET_VAULT_INFO)                                                                                  \
    X(10037, CMD_TOOL_ASK_VAULT_COPY)                                                                                  \
    X(10038, CMD_TOOL_RET_VAULT_COPY)                                                                                  \
    X(10039, CMD_TOOL_ASK_VAULT_REMOVE)                                                                                \
    X(10040, CMD_TOOL_RET_VAULT_REMOVE)                                                                                \
    X(10041, CMD_TOOL_ASK_VAULT_CREATE)                                                                                \
    X(10042, CMD_TOOL_RET_VAULT_CREATE)                                                                                \
    X(10043, CMD_TOOL_ASK_VAULT_RENAME)                                                                                \
    X(10044, CMD_TOOL_RET_VAULT_RENAME)                                                                                \
    X(10048, CMD_TOOL_RETRY_WAIT_BEGIN)                                                                                \
    X(10049, CMD_TOOL_RETRY_WAIT_END)                                                                                  \
    X(10050, CMD_TOOL_ADD_UPLOAD)                                                                                      \
    X(10051, CMD_TOOL_ADD_DOWNLOAD)                                                                                    \
    X(10052, CMD_TOOL_END_UPLOAD)                                                                                      \
    X(10053, CMD_TOOL_END_DOWNLOAD)                                                                                    \
    X(10054, CMD_TOOL_CANCEL_ALL)                                                                                      \
    X(10055, CMD_TOOL_ADD_BUFFER)                                                                                      \
    X(10056, CMD_TOOL_END_BUFFER)                                                                                      \
    X(10059, CMD_TOOL_ASK_VAULT_RESTORE_TRASH)                                                                         \
    X(10060, CMD_TOOL_RET_VAULT_RESTORE_TRASH)                                                                         \
    X(10061, CMD_TOOL_ASK_VAULT_EMPTY_TRASH)                                                                           \
    X(10062, CMD_TOOL_RET_VAULT_EMPTY_TRASH)                                                                           \
    X(10063, CMD_TOOL_RET_VAULT_PUT)                                                                                   \
    X(10064, CMD_TOOL_ASK_VAULT_GET_ALT)                                                                               \
    X(10065, CMD_TOOL_RET_VAULT_GET_ALT)                                                                               \
    X(10066, CMD_TOOL_REGISTER_IDS)                                                                                    \
    X(10067, CMD_TOOL_ASK_OVERLAY_INFO)                                                                                \
    X(10068, CMD_TOOL_RET_OVERLAY_INFO)                                                                                \
    X(10072, CMD_TOOL_ASK_OVERLAY_TEXTS)                                                                               \
    X(10073, CMD_TOOL_RET_OVERLAY_TEXT)                                                                                \
    X(10075, CMD_TOOL_BACKUP_STEP)                                                                                     \
    X(10077, CMD_ACTION_PURGE)                                                                                         \
    X(10078, CMD_ACTION_BACKUP)                                                                                        \
    X(10080, CMD_TOOL_BACKUP_PARALLEL_ENDED)                                                                           \
    X(10081, CMD_TOOL_MUST_INSTALL)                                                                                    \
    X(10085, CMD_TOOL_UPDATE_STATE)                                                                                    \
    X(10086, CMD_TOOL_UPGRADE_STATE)                                                                                   \
    X(10088, CMD_TOOL_CANCEL_BACKUP)                                                                                   \
    X(10089, CMD_TOOL_PAUSE_BACKUP)                                                                                    \
    X(10090, CMD_TOOL_RESUME_BACKUP)                                                                                   \
    X(10091, CMD_TOOL_UPDATE)                                                                                          \
    X(10092, CMD_ACTION_UPDATE)                                                                                        \
    X(10094, CMD_TOOL_PURGE_END)                                                                                       \
    X(10096, CMD_ACTION_RESTORE)                                                                                       \
    X(10097, CMD_TOOL_RESTORE_ENDED)                                                                                   \
    X(10099, CMD_TOOL_ASK_LOGIN)                                                                                       \
    X(10100, CMD_TOOL_RET_LOGIN)                                                                                       \
    X(10101, CMD_TOOL_BACKUP_INIT_END)                                                                                 \
    X(10102, CMD_TOOL_ASK_VAULT_GET)                                                                                   \
    X(10103, CMD_TOOL_RET_VAULT_GET)                                                                                   \
    X(10104, CMD_TOOL_BACKUP_NOW)                                                                                      \
    X(10105, CMD_TOOL_ASK_VAULT_ISEMPTY)                                                                               \
    X(10106, CMD_TOOL_BACKUP_STARTED)                                                                                  \
    X(10107, CMD_TOOL_BACKUP_ENDED)                                                                                    \
    X(10110, CMD_TOOL_SCAN_END)                                                                                        \
    X(10111, CMD_ACTION_WAIT_FOR_BACKUP)                                                                               \
    X(10112, CMD_ACTION_MULTI_BACKUP)                                                                                  \
    X(10113, CMD_TOOL_CANCEL_RESTORE)                                                                                  \
    X(10114, CMD_TOOL_PAUSE_RESTORE)                                                                                   \
    X(10115, CMD_TOOL_RESUME_RESTORE)                                                                                  \
    X(10116, CMD_TOOL_ASK_VAULT_EXIST)                                                                                 \
    X(10117, CMD_TOOL_RET_VAULT_EXIST)                                                                                 \
    X(10118, CMD_ACTION_CALCULATE)                                                                                     \
    X(10119, CMD_TOOL_CALC_END)                                                                                        \
    X(10120, CMD_TOOL_RET_VAULT_ISEMPTY)                                                                               \
    X(10121, CMD_TOOL_RESTORE_STARTED)                                                                                 \
    X(10122, CMD_TOOL_PAUSE_ALL)                                                                                       \
    X(10123, CMD_TOOL_RESUME_ALL)                                                                                      \
    X(10124, CMD_ACTION_BACKUP_INIT)                                                                                   \
    X(10127, CMD_TOOL_SCAN_PHASE_DONE)                                                                                 \
    X(10128, CMD_TOOL_ASK_BACKUP_MODIFIED)                                                                             \
    X(10129, CMD_TOOL_RET_BACKUP_MODIFIED)                                                                             \
    X(10130, CMD_TOOL_RESET_CACHE)                                                                                     \
    X(10131, CMD_TOOL_RESTORE_PROGRESS)                                                                                \
    X(10136, CMD_ACTION_LOG_RAM)                                                                                       \
    X(10137, CMD_TOOL_ASK_VAULT_CHILDINFO)                                                                             \
    X(10138, CMD_TOOL_RET_VAULT_CHILDINFO)                                                                             \
    X(10139, CMD_ACTION_COMPARE)                                                                                       \
    X(10140, CMD_TOOL_COMPARE_ENDED)                                                                                   \
    X(10142, CMD_TOOL_PURGE_START)                                                                                     \
    X(10143, CMD_TOOL_DOWNLOAD_PROGRESS)                                                                               \
    X(10144, CMD_TOOL_CALCULATE_START)                                                                                 \
    X(10145, CMD_TOOL_CALCULATE_END)                                                                                   \
    X(10147, CMD_TOOL_OVERLAY_DISPLAY)                                                                                 \
    X(10149, CMD_TOOL_ASK_CREATEACCOUNT)                                                                               \
    X(10150, CMD_TOOL_RET_CREATEACCOUNT)                                                                               \
    X(10151, CMD_TOOL_PURGE_CALC_PROGRESS)                                                                             \
    X(10152, CMD_TOOL_CANCEL_LOCAL_VAULT)                                                                              \
    X(10153, CMD_TOOL_TREE_CHANGED)                                                                                    \
    X(10166, CMD_TOOL_SCAN_SET)                                                                                        \
    X(10167, CMD_TOOL_SCHEDULE_NEXT)                                                                                   \
    X(10169, CMD_TOOL_BACKUP_COUNTERS)                                                                                 \
    X(10170, CMD_TOOL_PURGE_COUNTERS)                                                                                  \
    X(10171, CMD_TOOL_ASK_FOR_PATH)                                                                                    \
    X(10172, CMD_TOOL_RET_FOR_PATH)                                                                                    \
    X(10173, CMD_TOOL_NETWORK_STATUS)                                                                                  \
    X(10174, CMD_TOOL_ASK_LOW_SPACE_CONTINUE)                                                                          \
    X(10175, CMD_TOOL_RET_LOW_SPACE_CONTINUE)                                                                          \
    X(10176, CMD_TOOL_WATCH_SELECTION)                                                                                 \
    X(10178, CMD_TOOL_UNCANCEL)                                                                                        \
    X(10179, CMD_TOOL_RET_BACKUP_FILE)                                                                                 \
    X(10180, CMD_TOOL_RESTORE_FILE_END)                                                                                \
    X(10181, CMD_TOOL_RESTORE_FILE_START)                                                                              \
    X(10182, CMD_TOOL_BACKUP_FILE_START)                                                                               \
    X(10183, CMD_ACTION_BUILD_CACHE)                                                                                   \
    X(10184, CMD_TOOL_ASK_CRYPTKEY)                                                                                    \
    X(10185, CMD_TOOL_RET_CRYPTKEY)                                                                                    \
    X(10186, CMD_TOOL_PURGE_ADD)                                                                                       \
    X(10187, CMD_TOOL_ASK_GETCONF)                                                                                     \
    X(10188, CMD_TOOL_RET_GETCONF)                                                                                     \
    X(10189, CMD_TOOL_ASK_SETCONF)                                                                                     \
    X(10190, CMD_TOOL_RET_SETCONF)                                                                                     \
    X(10193, CMD_TOOL_ASK_MKBACKUPACCOUNT)                                                                             \
    X(10194, CMD_TOOL_RET_MKBACKUPACCOUNT)                                                                             \
    X(10195, CMD_TOOL_ASK_RMBACKUPACCOUNT)                                                                             \
    X(10196, CMD_TOOL_RET_RMBACKUPACCOUNT)                                                                             \
    X(10197, CMD_TOOL_BUILD_CACHE_END)                                                                                 \
    X(10198, CMD_TOOL_CONF_CHANGED)                                                                                    \
    X(10199, CMD_TOOL_ASK_WHEREISMYPASS)                                                                               \
    X(10200, CMD_TOOL_RET_WHEREISMYPASS)                                                                               \
    X(10203, CMD_TOOL_ADD_DATA_TO_UPLOAD)                                                                              \
    X(10204, CMD_TOOL_ASK_BACKUP_INFO)                                                                                 \
    X(10205, CMD_TOOL_RET_BACKUP_INFO)                                                                                 \
    X(10206, CMD_TOOL_ASK_DELETEVFILE)                                                                                 \
    X(10207, CMD_TOOL_RET_DELETEVFILE)                                                                                 \
    X(10208, CMD_TOOL_CANCEL_PURGE)                                                                                    \
    X(10209, CMD_TOOL_PURGE_CONFIRMED)                                                                                 \
    X(10210, CMD_TOOL_PURGE_READY)                                                                                     \
    X(10211, CMD_TOOL_ASK_CHANGEPASSWORD)                                                                              \
    X(10212, CMD_TOOL_RET_CHANGEPASSWORD)                                                                              \
    X(10213, CMD_TOOL_ASK_SERVERTIMESTAMP)                                                                             \
    X(10214, CMD_TOOL_RET_SERVERTIMESTAMP)                                                                             \
    X(10221, CMD_TOOL_ASK_LIST)                                                                                        \
    X(10222, CMD_TOOL_RET_LIST)                                                                                        \
    X(10223, CMD_TOOL_ASK_VAULT_EXIST_LIST_PTR)                                                                        \
    X(10224, CMD_TOOL_RET_VAULT_EXIST_LIST_PTR)                                                                        \
    X(10225, CMD_ACTION_PURGE_CLEANUP)                                                                                 \
    X(10226, CMD_TOOL_RET_PURGE)                                                                                       \
    X(10227, CMD_TOOL_START_LOGIN_ERROR)                                                                               \
    X(10228, CMD_TOOL_NOTHING_SELECTED)                                                                                \
    X(10243, CMD_TOOL_ASK_SERVERTIME)                                                                                  \
    X(10244, CMD_TOOL_RET_SERVERTIME)                                                                                  \
    X(10247, CMD_TOOL_CANCEL_TRANSACTION)                                                                              \
    X(10248, CMD_TOOL_PAUSE_TRANSACTION)                                                                               \
    X(10249, CMD_TOOL_RESUME_TRANSACTION)                                                                              \
    X(10250, CMD_TOOL_UNDELIVERED)                                                                                     \
    X(10255, CMD_TOOL_ASK_ACCOUNT_LIST)                                                                                \
    X(10256, CMD_TOOL_RET_ACCOUNT_LIST)                                                                                \
    X(10257, CMD_ASK_CREATE_BACKUP)                                                                                    \
    X(10258, CMD_RET_CREATE_BACKUP)                                                                                    \
    X(10259, CMD_ASK_UPDATE_BACKUP)                                                                                    \
    X(10260, CMD_RET_UPDATE_BACKUP)                                                                                    \
    X(10261, CMD_ASK_REMOVE_BACKUP)                                                                                    \
    X(10262, CMD_RET_REMOVE_BACKUP)                                                                                    \
    X(10264, CMD_TOOL_SESSION_EXPIRED)                                                                                 \
    X(10265, CMD_ACTION_SCAN_TO_PRIORITY)                                                                              \
    X(10266, CMD_ACTION_SMART_SCAN)                                                                                    \
    X(10269, CMD_TOOL_ASK_CLOSE_MAIL)                                                                                  \
    X(10270, CMD_TOOL_RET_CLOSE_MAIL)                                                                                  \
    X(10271, CMD_ACTION_SELECTION_CALCULATE)                                                                           \
    X(10272, CMD_TOOL_SELECTION_CALC_START)                                                                            \
    X(10273, CMD_TOOL_SELECTION_CALC_END)                                                                              \
    X(10274, CMD_IS_LOCALDATA_BACKUP)                                                                                  \
    X(10275, CMD_ASK_SHARE)                                                                                            \
    X(10276, CMD_TOOL_BACKUP_ITEM_NOW)                                                                                 \
    X(10277, CMD_TOOL_SELECTION_UPDATED)                                                                               \
    X(10278, CMD_RET_SHARE)                                                                                            \
    X(10279, CMD_TOOL_BACKUP_FILE_NAME)                                                                                \
    X(10280, CMD_TOOL_ASK_VAULT_TO_RESTORE)                                                                            \
    X(10281, CMD_TOOL_RET_VAULT_TO_RESTORE)                                                                            \
    X(10282, CMD_TOOL_GUI_NOTIFY)                                                                                      \
    X(10283, CMD_TOOL_NETWORK_TYPE)                                                                                    \
    X(10284, CMD_TOOL_ASK_CLOSE_FIREFOX)                                                                               \
    X(10285, CMD_TOOL_RET_CLOSE_FIREFOX)                                                                               \
    X(10286, CMD_TOOL_ASK_CLOSE_SAFARI)                                                                                \
    X(10287, CMD_TOOL_RET_CLOSE_SAFARI)                                                                                \
    X(10288, CMD_TOOL_ASK_CLOSE_CHROME)                                                                                \
    X(10289, CMD_TOOL_RET_CLOSE_CHROME)                                                                                \
    X(10290, CMD_TOOL_ASK_OVERLAY_DISPLAY)                                                                             \
    X(10291, CMD_TOOL_UPLOAD_PROGRESS)                                                                                 \
    X(10294, CMD_TOOL_SERVER_CONF_LOADED)                                                                              \
    X(10296, CMD_TOOL_UI_CONNECTED)                                                                                    \
    X(10297, CMD_TOOL_ASK_MAILER_IDENTIFICATION)                                                                       \
    X(10298, CMD_TOOL_RET_MAILER_IDENTIFICATION)                                                                       \
    X(10305, CMD_TOOL_ASK_FOR_MAILER_RESTORATION)                                                                      \
    X(10306, CMD_TOOL_RET_FOR_MAILER_RESTORATION)                                                                      \
    X(10307, CMD_TOOL_UPGRADE_AVAILABLE)                                                                               \
    X(10308, CMD_TOOL_DOWNLOAD_START)                                                                                  \
    X(10309, CMD_TOOL_UPGRADE_DOWNLOAD_PROGRESS)

// Requests whose reply is not the identifier that follows them.
#define KV_COMMAND_REPLY_EXCEPTIONS(X)                                                                                 \
    X(CMD_TOOL_ASK_VAULT_PUT, CMD_TOOL_RET_VAULT_PUT)                                                                  \
    X(CMD_TOOL_ASK_VAULT_ISEMPTY, CMD_TOOL_RET_VAULT_ISEMPTY)                                                          \
    X(CMD_ASK_SHARE, CMD_RET_SHARE)                                                                                    \
    X(CMD_TOOL_ASK_OVERLAY_DISPLAY, CMD_TOOL_OVERLAY_DISPLAY)

// Expanded over the list, this turns each entry into a typed constant: X(10001,
// CMD_TOOL_CRC_PROGRESS) becomes a uint32_t named CMD_TOOL_CRC_PROGRESS with the value 10001.
// Because the constants are constexpr, they can serve as case labels and in static_assert, and
// inline lets all source files that include this header share one definition of each.
#define KV_COMMAND_ID_CONSTANT(number, name) inline constexpr uint32_t name = number;
// A name listed twice stops the build here as a redefinition. A number given to two names still
// compiles, and KVCommandName would then return whichever of the two its search meets first, so a
// new entry needs an unused number as well as a new name. This expansion has to come before
// KVGetReplyID, whose exception pairs refer to the constants by name.
KV_COMMAND_ID_LIST(KV_COMMAND_ID_CONSTANT)
#undef KV_COMMAND_ID_CONSTANT

struct s_KVCommandIDName {
    // The search key of the table. It has the same unsigned type as the constants and as the
    // argument of KVCommandName, so the comparisons there involve no sign conversion, and any
    // 32-bit value can be looked up, listed or not.
    uint32_t id;
    // Points to a string literal, which lives as long as the program and must be neither freed nor
    // written to. The text is more than a label for logs: the functions below sort identifiers
    // into requests, replies and actions by its prefix, so renaming a command can change how it is
    // treated.
    const char* name;
};

// The # operator makes a string of the name exactly as the list spells it, so the constant and its
// text cannot drift apart. X(10001, CMD_TOOL_CRC_PROGRESS) gives { 10001, "CMD_TOOL_CRC_PROGRESS"
// }. The comma at the end separates the entries, and after the last one it is still valid inside
// the braces of an initialiser.
#define KV_COMMAND_ID_ENTRY(number, name) { number, #name },
// The rows keep the order of the list, and KVCommandName searches them by halving, so the numbers
// in the list must rise from entry to entry. Nothing checks this at build time: an entry placed
// out of order would compile, yet a lookup could miss it or one of its neighbours. Gaps do no
// harm; 10005 is followed directly by 10008.
inline constexpr s_KVCommandIDName KVCOMMAND_IDS[] = { KV_COMMAND_ID_LIST(KV_COMMAND_ID_ENTRY) };
#undef KV_COMMAND_ID_ENTRY
// Computed from the table, so it follows the list without upkeep when entries are added or
// removed. The cast from size_t to int matters to KVCommandName, whose bounds are signed and whose
// upper bound starts at this count minus one.
inline constexpr int KVCOMMAND_ID_COUNT = int(sizeof KVCOMMAND_IDS / sizeof KVCOMMAND_IDS[0]);

namespace KVCommandIDDetail {
// Tells whether text begins with the whole of prefix, case included. It is written out by hand
// because the standard strncmp is not constexpr, and the family tests below are meant to be usable
// in constant expressions. Both arguments must be non-null; the callers check the looked-up name
// before they come here.
constexpr bool StartsWith(const char* text, const char* prefix)
{
    // The loop runs over prefix, not over text. Should text be the shorter one, its terminating
    // zero differs from the prefix character at that place and the function returns false before
    // reading further. "CMD_ASK_SHARE" against "CMD_TOOL_ASK_" already fails at the fifth
    // character, A against T, which is why KVIsRequestID has to test the two prefixes separately.
    for (; *prefix; ++text, ++prefix)
        if (*text != *prefix)
            return false;
    // Reached when all of prefix has matched. Text that equals the prefix exactly also counts, and
    // so does any text when the prefix is empty.
    return true;
}

// Compares two whole strings, for the one request that is recognised by its full name rather than
// by a prefix. Like StartsWith it needs two non-null, zero-terminated strings and can run at
// compile time, which strcmp in the standard library cannot.
constexpr bool Equals(const char* a, const char* b)
{
    // Advances while the characters agree and a has not ended. Testing a for its end is enough: if
    // b ends first, its zero differs from the current character of a and stops the loop, so
    // neither string is read past its terminator.
    for (; *a && *a == *b; ++a, ++b) { }
    // The characters at the stopping point decide. Both are zero only when the strings ended
    // together; "AB" against "ABC" stops with zero against C and gives false, as does the reverse
    // order.
    return *a == *b;
}
} // namespace KVCommandIDDetail

// The name of an identifier, null when the identifier is not one of the list.
constexpr const char* KVCommandName(uint32_t id)
{
    // Both bounds are inclusive indexes into KVCOMMAND_IDS, and an entry for id, if there is one,
    // lies between them throughout the search.
    int low = 0;
    // Signed on purpose: for an id below the first entry, such as 0, the upper bound is finally
    // moved to -1, which ends the loop. With an unsigned type that step would wrap round to a huge
    // index.
    int high = KVCOMMAND_ID_COUNT - 1;
    // The bounds may meet, and the single entry left then still has to be looked at, hence <=
    // rather than <. Each pass either returns or drops the middle entry together with one side, so
    // the range shrinks every time and the loop ends.
    while (low <= high) {
        // The sum cannot overflow an int, as both bounds stay below the number of table entries.
        const int middle = (low + high) / 2;
        if (KVCOMMAND_IDS[middle].id == id)
            return KVCOMMAND_IDS[middle].name;
        // Relies on the rising order of the table: when the middle number is too small, all
        // entries before it are too small as well, and the search continues just above it.
        // Otherwise it continues just below. Leaving out the middle entry itself is what keeps a
        // range of one from repeating for ever.
        if (KVCOMMAND_IDS[middle].id < id)
            low = middle + 1;
        else
            high = middle - 1;
    }
    // The bounds have crossed, so the number is in a gap or outside the list. Looking up 10006
    // ends here, because 10005 and 10008 are neighbours in the table. Callers must be ready for
    // null; the three functions below test for it before they read the name.
    return nullptr;
}

// Decides from the name alone whether an identifier is a request, so a new command joins the
// family by being called CMD_TOOL_ASK_ or CMD_ASK_ something, with no second list to maintain. An
// identifier that is not listed is no request. KVGetReplyID uses this as its gate before it looks
// for a reply.
constexpr bool KVIsRequestID(uint32_t id)
{
    // Looked up once and used for all the tests. Each call searches the table again, which takes a
    // handful of steps.
    const char* name = KVCommandName(id);
    // The null test has to come first, since the string helpers read through the pointer at once.
    // CMD_IS_LOCALDATA_BACKUP carries neither request prefix and is therefore matched by its full
    // name; a change of that name in the list needs the same change here, because the compiler
    // does not connect the two.
    return name
        && (KVCommandIDDetail::StartsWith(name, "CMD_TOOL_ASK_") || KVCommandIDDetail::StartsWith(name, "CMD_ASK_")
            || KVCommandIDDetail::Equals(name, "CMD_IS_LOCALDATA_BACKUP"));
}

// Whose arrival at the scheduler starts an action.
constexpr bool KVIsActionID(uint32_t id)
{
    // Null for an unlisted number, which makes the result false rather than an error.
    const char* name = KVCommandName(id);
    // The closing underscore is part of the test, so only names with something after CMD_ACTION_
    // qualify in practice. CMD_ACTION_PURGE, 10077, is an action, while CMD_TOOL_PURGE_START,
    // 10142, is not, although both concern a purge. A new command given this prefix becomes an
    // action without further registration.
    return name && KVCommandIDDetail::StartsWith(name, "CMD_ACTION_");
}

// The identifier that answers a request: the next identifier as a rule, when the list has a reply
// there; 0 when the identifier is no request or the list holds no reply for it.
constexpr uint32_t KVGetReplyID(uint32_t request)
{
// Turns each pair of the exception list into one if statement that returns the reply. The pairs
// are tried before the general rule and need no particular order. They are written with the
// constants, so a misspelt name fails to compile, and a reply may even lie below its request:
// 10290 is answered by 10147.
#define KV_COMMAND_REPLY_EXCEPTION(ask, reply)                                                                         \
    if (request == (ask))                                                                                              \
        return reply;
    // Without these pairs the four requests would yield 0, because the identifier after each is
    // either not listed or no reply. For example, 10031 is followed by the unused 10032 while its
    // reply is 10063, and 10105 is followed by CMD_TOOL_BACKUP_STARTED while its reply is 10120. A
    // new request whose reply cannot take the next number has to be added to that list.
    KV_COMMAND_REPLY_EXCEPTIONS(KV_COMMAND_REPLY_EXCEPTION)
#undef KV_COMMAND_REPLY_EXCEPTION
    if (!KVIsRequestID(request))
        return 0;
    // Adding one cannot wrap, since only listed requests get this far and their numbers are far
    // below the limit of uint32_t. The lookup may well return null, when the next number is
    // unused.
    const char* next = KVCommandName(request + 1);
    // The next identifier counts only if its name has a reply prefix. 10027 gives 10028,
    // CMD_TOOL_RET_VAULT_LIST, whereas CMD_IS_LOCALDATA_BACKUP, 10274, gives 0, as 10275 is itself
    // a request. The rest of the two names is not compared, so 10072, CMD_TOOL_ASK_OVERLAY_TEXTS,
    // is answered by 10073, CMD_TOOL_RET_OVERLAY_TEXT. It follows that an unrelated reply must not
    // be numbered directly after a request, or it would be taken for the answer.
    return next
            && (KVCommandIDDetail::StartsWith(next, "CMD_TOOL_RET_") || KVCommandIDDetail::StartsWith(next, "CMD_RET_"))
        ? request + 1
        : 0;
}
