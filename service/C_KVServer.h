// The client's side of the service session: posts the legacy form and FLU requests, retries while
// the service is busy, maps replies to result codes, signs in (and again after a lost session) and
// holds the account, backup-set, key, clock, load and settings requests. The protocol settings, the
// sign-in and the file key are process-wide.
#pragma once

#include "core/command/C_KVCancel.h"
#include "foundation/C_KVToolCrypt.h"
#include "foundation/C_KVToolDeCrypt.h"
#include "foundation/KVNetResult.h"
#include "foundation/e_KVCrypto.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>

class C_KVDataBackupInfo;
class C_KVDataLoginInfo;
class C_KVDeepwynRequest;
class C_KVDeepwynResult;
class C_KVFLU;
class C_KVNet;
class I_KVCommandReceive;
class I_KVExternalLogin;
class I_KVUploadSource;

class C_KVServer : public C_KVCancel
{
public:
    C_KVServer();
    ~C_KVServer() override;

    virtual void SetReceive(I_KVCommandReceive* receiver);
    virtual void Cancel_old(unsigned char code);
    virtual void UnCancel();
    void Cancel(uint64_t transaction) override;
    void Resume(uint64_t transaction) override;
    void Pause(uint64_t transaction) override;
    // The 503 decision after an attempt: true when the caller should post again.
    virtual bool Retry(e_KVNetResult& result, unsigned long maxWait, long& attempts);

    void AddNet(C_KVNet* net);
    void RemoveNet(C_KVNet* net);

    e_KVNetResult Req_Http(quint64 transaction, const QList<QString>& params, const QList<QString>& options,
        const QString& replyFile, const QString& uploadFile, QString& reply, long init, bool showParams, bool signIn,
        const QString& url = QString());
    // The same with the file made while it is sent; the source's trailing field, if any, replaces the
    // option of that name and goes after the file.
    e_KVNetResult Req_Http(quint64 transaction, const QList<QString>& params, const QList<QString>& options,
        I_KVUploadSource& source, QString& reply, long init);
    e_KVNetResult Req_Http(quint64 transaction, const QList<QString>& params, const QString& replyFile,
        const QString& uploadFile, QString& reply, long init, bool showParams, bool signIn,
        const QString& url = QString());
    // The same with the reply's body kept in memory (a small download); reply is its first line, which
    // tells a service error.
    e_KVNetResult Req_Http(quint64 transaction, const QList<QString>& params, const QList<QString>& options,
        QByteArray& body, QString& reply, long init);
    // secretReply keeps the reply out of the transport's traces (keys, tickets, sign-in hashes).
    e_KVNetResult RequestFLU(quint64 transaction, QMap<QString, QString>* files, QMap<QString, QString>* fields,
        QString& reply, bool signIn, bool secretReply = false);

    // Sign-in. A null record signs in again with the record of the last successful sign-in.
    e_KVNetResult Req_LOGIN(C_KVDataLoginInfo* record);
    e_KVNetResult Req_NORMAL_LOGIN(C_KVDataLoginInfo* record);
    e_KVNetResult Req_LOGIN_BY_SSO(C_KVDataLoginInfo* record);
    e_KVNetResult Req_AUTO_LOGIN(const QString& hash);
    e_KVNetResult Req_GET_AUTOLOGIN_TICKET(QString& hash);
    e_KVNetResult Req_REMOVE_AUTO_LOGIN();
    // Raises the start-login-error notice for refusals the user must see.
    static void TestBadLogin(e_KVNetResult result, bool serverCheck);

    // The account and its backup sets.
    e_KVNetResult Req_CREATEACCOUNT(const QString& login, const QString& password, const QString& email,
        const QString& notify, const QString& idQuestion, const QString& response);
    e_KVNetResult Req_WHEREISMYPASS(const QString& email);
    e_KVNetResult Req_MKBACKUPACCOUNT(const C_KVDataLoginInfo* record);
    e_KVNetResult Req_RMBACKUPACCOUNT(const C_KVDataLoginInfo* record);
    // The list is cleared first; the caller owns the records appended to it.
    e_KVNetResult Req_LIST_BACKUPS(quint32& pointQuota, quint32& pointsUsed, quint64& spaceQuota, quint64& spaceFree,
        bool& unlimited, QList<C_KVDataBackupInfo*>& sets);
    e_KVNetResult Req_ADD_BACKUP(C_KVDataBackupInfo* set);
    // A set with an empty name takes the old name.
    e_KVNetResult Req_UPDATE_BACKUP(const QString& oldName, C_KVDataBackupInfo* set);
    e_KVNetResult Req_REMOVE_BACKUP(const C_KVDataBackupInfo* set);
    // Appends the identifiers of the folders that changed on the service.
    e_KVNetResult Req_GETBACKUPMODIFIED(QList<qint64>& folders);
    // The current backup set with its figures; the caller owns the record, whatever the result.
    e_KVNetResult Req_INFO_BACKUP(C_KVDataBackupInfo*& set);
    e_KVNetResult Req_CHANGEPASSWORD(const QString& oldPassword, const QString& newPassword);

    // The file key, the service clock and load, the settings the service keeps for the account.
    e_KVNetResult Req_GETCRYPTKEY(e_KVCrypto crypto);
    e_KVNetResult Req_GETSERVERTIME(QString& time);
    e_KVNetResult Req_GETSERVERTIMESTAMP(unsigned int& time);
    e_KVNetResult Req_GETLOAD(int* state);
    // The cached load state, asked afresh when missing or older than m_maxDelay seconds.
    int GetLoad();
    // The per-key results are not filled.
    e_KVNetResult Req_SETCONF(const QList<QString>& keys, const QList<QString>& values, QList<e_KVNetResult>& results);
    e_KVNetResult Req_GETCONF(QList<QString>& keys, QList<QString>& values, QList<e_KVNetResult>& results);

    // Copies the file key; false (out untouched) while no key was fetched for the signed-in account.
    static bool GetCryptKey(unsigned char* key16);
    // Forgets the file key and its request counter.
    static void ResetCryptKey();

    static void SetExternalLogin(I_KVExternalLogin* login);
    static void SetAutoLogin(bool on) { m_autoLogin = on; }
    // Whether an account signed in during this process.
    static bool IsSignedIn();
    // A copy of the record of the last successful sign-in, null before one.
    static C_KVDataLoginInfo* GetSignedInLogin();
    // Drops the stored record and the session ticket (for a process that signs out).
    static void ForgetSignIn();

    static e_KVNetResult IsResultError(const QString& reply);
    static bool ExtractFromBack(QList<QString>& values, const QString& key, const QString& text);
    static bool ExtractErrorsFromBack(QList<e_KVNetResult>& results, const QString& text);

    // The fields of a legacy form request and the trace line that describes it (values masked
    // unless showParams).
    static QMap<QString, QString> BuildHttpFields(const QList<QString>& params, const QList<QString>& options,
        long init, bool showParams, bool signIn, const QString& url, QString& logLine);

    static void SetSessionVersion(int version, const QString& name);
    static int GetSessionVersion(const QString& name);
    static void ClearSessionVersions();
    static void SetMaxRetryOn503(short n);
    static short GetMaxRetryOn503() { return m_maxRetry; }
    static void EnableWaitOnRetryForAllReq(bool wait) { m_retry = wait; }

    void SetExpectedDownloadSize(quint64 size) { m_expectedDownload = size; }
    bool IsCancelledFlag() const { return m_cancelled; }
    // The session's file ciphers: a cancel of the session stops a run of either at its next chunk.
    C_KVToolCrypt& CryptTool() { return m_crypt; }
    C_KVToolDeCrypt& DecryptTool() { return m_decrypt; }
    unsigned int GetRetryWait() const { return m_retryWait; }

    static constexpr short kDefaultMaxRetry = 10;
    static constexpr short kMaxRetryCap = 512;
    // Age in seconds up to which a cached load state counts as fresh.
    static constexpr int m_maxDelay = 30;

private:
    // The request of the Req_Http forms: a file part from a path or from a source; the reply's body in
    // a file, in memory (body) or as text.
    e_KVNetResult Post(quint64 transaction, const QList<QString>& params, const QList<QString>& options,
        const QString& replyFile, const QString& uploadFile, I_KVUploadSource* source, QByteArray* body, QString& reply,
        long init, bool showParams, bool signIn, const QString& url);
    // Reads the first line of a reply file, without the leading identity.
    static e_KVNetResult ReadReplyFile(const QString& path, QString& reply);
    // The first line of a reply's body, without the leading identity.
    static QString FirstLine(const QByteArray& body);
    static bool IsSessionLost(e_KVNetResult result);
    void SendToReceiver(uint32_t commandID);
    // The session-loss rule: a re-login (a second one when the first fails); 0 when signed in again.
    e_KVNetResult SignInAgain();
    // Posts a request text (field "ZORMIT") to the main gate.
    e_KVNetResult PostFLU(const QString& text, QString& reply, bool signIn = false, bool secretReply = false);
    // Parses a reply of records: the parse result, then the reply's error result.
    static e_KVNetResult ParseReply(const QString& reply, C_KVDeepwynResult& parsed);
    // Posts an FLU request and parses its reply, which must hold exactly one META record.
    e_KVNetResult AskOneMeta(const QString& operation, const C_KVDeepwynRequest& request, C_KVDeepwynResult& parsed);
    // A request record's text traced after traceHead, then posted.
    e_KVNetResult PostTraced(
        const QString& traceHead, const C_KVDeepwynRequest& request, QString& reply, bool secretReply = false);
    // A plain request posted, traced after traceHead with every password masked.
    e_KVNetResult PostPlain(
        const QString& traceHead, const QString& command, const QList<QPair<QString, QString>>& params, QString& reply);
    // Parses a reply that must hold exactly one META record.
    static e_KVNetResult ParseOneMeta(const QString& operation, const QString& reply, C_KVDeepwynResult& parsed);
    // A transport of this session object, seen by its cancel, pause and resume; CloseNet ends it.
    C_KVNet* OpenNet(bool progress);
    void CloseNet(C_KVNet* net);
    // The session-loss rule after a post: a sign-in is refused; any other request signs in again and,
    // with retryLine traced, is posted again.
    e_KVNetResult AfterLostSession(
        e_KVNetResult result, bool signIn, const QString& retryLine, const std::function<e_KVNetResult()>& again);
    // An empty reply is an HTTP error, told to the connectivity checker, before any parsing.
    static e_KVNetResult ParseFilledReply(const QString& reply, C_KVDeepwynResult& parsed);
    // The "not 1 META" error line of an operation; 1.
    static e_KVNetResult NotOneMeta(const QString& operation);
    static void SetEmptyReplyStatus();
    // Whether a record asks for another sign-in than the one stored.
    static bool SameCredentials(const C_KVDataLoginInfo* a, const C_KVDataLoginInfo* b);
    static bool SameAccount(const C_KVDataLoginInfo* a, const C_KVDataLoginInfo* b);
    // The name of the signed-in account's current backup set, read under the login lock.
    static QString SignedInBackupName();

    std::atomic<quint64> m_expectedDownload { 0 };
    C_KVToolCrypt m_crypt;
    C_KVToolDeCrypt m_decrypt;
    I_KVCommandReceive* m_receive = nullptr;
    std::atomic<bool> m_cancelled { false };
    std::atomic<unsigned int> m_retryWait { 0 };
    QMutex m_lock;
    QList<C_KVNet*> m_nets;
    // Between Pause and Resume: a transfer that starts meanwhile (the next block of a download) is held
    // as well. Guarded by m_lock.
    bool m_holding = false;

    static QMutex m_versionLock;
    static QMutex m_loginMutex;
    // Guards the pointer of the stored record for readers outside the sign-in.
    static QMutex m_backupInfoLock;
    static C_KVDataLoginInfo* m_backupInfo;
    static std::atomic<I_KVExternalLogin*> m_externalLogin;
    static std::atomic<bool> m_autoLogin;
    static unsigned char m_key[16];
    static std::atomic<bool> m_keyHeld;
    static std::atomic<int> m_NbGetCryptKeyRetry;
    static QMap<QString, int> m_sessionVersions;
    static std::atomic<int> m_sessionVersion;
    static std::atomic<short> m_maxRetry;
    static std::atomic<bool> m_retry;
};

// Stores the service clock minus the local one (seconds) in the setting "delta_server_time".
void SetServerTime(const QString& serviceTime);
// The local date-time moved by the stored offset.
QDateTime GetServerTime();
// The transport and protocol settings every request shares (protocol versions, 503 retries, device,
// TLS, User-Agent, upload cap, certificates, proxy), from the core options and the user settings;
// called once at start-up, after the saved settings are loaded and before any request.
void ConfigureHttp();
