// Result codes of transport, protocol and vault operations. A code is a plain signed 32-bit number
// carried as is in commands; 0 is success, codes below 16 are the client's own.
#pragma once

#include <QtGlobal>

using e_KVNetResult = qint32;

constexpr e_KVNetResult KVNET_OK = 0;
// No reply, an unclassified transport failure, or a reply without the expected records.
constexpr e_KVNetResult KVNET_FAILURE = 1;
// The 503 retries are used up, or the HTTP library failed to (re)initialise.
constexpr e_KVNetResult KVNET_RETRIES_EXHAUSTED = 2;
// HTTP 4xx or 50x, or an empty reply where records were expected.
constexpr e_KVNetResult KVNET_HTTP_ERROR = 3;
constexpr e_KVNetResult KVNET_OBSOLETE_VERSION = 4;
// 503 with a "Retry-After" header; the request is retried.
constexpr e_KVNetResult KVNET_SERVICE_BUSY = 5;
// Also the answer of backup-set requests while no signed-in login record is held.
constexpr e_KVNetResult KVNET_CANCELLED = 6;
// Also a URL shorter than 8 characters.
constexpr e_KVNetResult KVNET_BAD_URL = 7;
constexpr e_KVNetResult KVNET_NO_CONNECTION = 8;
// The transport failed to write, or the reply file failed to open.
constexpr e_KVNetResult KVNET_LOCAL_FILE_ERROR = 9;
constexpr e_KVNetResult KVNET_TLS_FAILURE = 10;
constexpr e_KVNetResult KVNET_PROXY_UNRESOLVED = 11;
constexpr e_KVNetResult KVNET_TRANSPORT_BUSY = 12;
constexpr e_KVNetResult KVNET_NOT_SUPPORTED = 13;
// An FLU record, a legacy protocol tag or a reply line that failed to parse.
constexpr e_KVNetResult KVNET_BAD_REPLY = 14;
constexpr e_KVNetResult KVNET_NOT_FOUND = 15;

// The service reports its error n as n + 16 for 1 <= n <= 1524; the client also sets some codes
// of that range itself.
constexpr int KVNET_SERVICE_OFFSET = 16;
constexpr int KVNET_SERVICE_LAST = 1524;

constexpr e_KVNetResult KVNET_LOGIN_REFUSED = 17;
// Link operations, and a local copy, are not supported by this vault.
constexpr e_KVNetResult KVNET_LINK_NOT_SUPPORTED = 20;
constexpr e_KVNetResult KVNET_BAD_PARAMETER = 21;
// Counted, like 0, 46, 47 and 50, as a completed delete by the caching proxy.
constexpr e_KVNetResult KVNET_LOCAL_FS_FAILURE = 22;
// A name or path of 256 characters or more.
constexpr e_KVNetResult KVNET_NAME_TOO_LONG = 25;
constexpr e_KVNetResult KVNET_LOCAL_RENAME_FAILED = 35;
// The local copy of a file to upload is missing.
constexpr e_KVNetResult KVNET_COPY_MISSING = 36;
constexpr e_KVNetResult KVNET_SYSTEM_RENAME_REFUSED = 37;
constexpr e_KVNetResult KVNET_LOCAL_DELETE_FAILED = 39;
constexpr e_KVNetResult KVNET_DOWNLOAD_FOLDER_FAILED = 40;
constexpr e_KVNetResult KVNET_LOCAL_COPY_FAILED = 41;
// Session lost (service codes 29, 56 and 1301): sign in again and repeat once.
constexpr e_KVNetResult KVNET_SESSION_LOST = 45;
constexpr e_KVNetResult KVNET_SESSION_LOST_2 = 72;
constexpr e_KVNetResult KVNET_SESSION_LOST_3 = 1317;
// Service codes 30, 31 and 34, counted as a completed delete; 47 is also set locally when an
// item does not exist.
constexpr e_KVNetResult KVNET_DELETED_30 = 46;
constexpr e_KVNetResult KVNET_ITEM_MISSING = 47;
constexpr e_KVNetResult KVNET_DELETED_34 = 50;
// A local delete of a system path was refused, or the digest of a file to upload failed twice.
constexpr e_KVNetResult KVNET_SYSTEM_DELETE_REFUSED = 49;
constexpr e_KVNetResult KVNET_PASSWORD_NOT_UPDATED = 57;
constexpr e_KVNetResult KVNET_BAD_FILE_KEY = 62;
constexpr e_KVNetResult KVNET_BLOCK_RETRIES_EXHAUSTED = 162;
// Single sign-on still pending (service code 161); the sign-in repeats.
constexpr e_KVNetResult KVNET_SSO_PENDING = 177;

// The code of service error n: n + 16 within the service range, otherwise n unchanged (readers
// that must not keep an out-of-range code test KVNetIsServiceCode first).
constexpr bool KVNetIsServiceCode(int n)
{
    return n >= 1 && n <= KVNET_SERVICE_LAST;
}

constexpr e_KVNetResult KVNetFromServiceCode(int n)
{
    return KVNetIsServiceCode(n) ? n + KVNET_SERVICE_OFFSET : n;
}

// Sign-in failures that raise the start-login-error notice.
constexpr bool KVNetIsLoginError(e_KVNetResult code)
{
    switch (code) {
    case 17:
    case 63:
    case 64:
    case 69:
    case 83:
    case 173:
    case 174:
    case 175:
    case 178:
    case 179:
    case 721:
    case 722:
    case 725:
        return true;
    default:
        return false;
    }
}

// Session loss: the request is repeated once after a new sign-in.
constexpr bool KVNetIsSessionLost(e_KVNetResult code)
{
    return code == KVNET_SESSION_LOST || code == KVNET_SESSION_LOST_2 || code == KVNET_SESSION_LOST_3;
}
