// One HTTP(S) exchange with the backup service through libcurl: a multipart form with file parts,
// a raw body or a GET out; the reply into memory or a file; the outcome as one result code. The
// settings every request shares (agent, time-out, proxy, TLS, caps, ticket, device) are process-wide.
#pragma once

#include "core/command/C_KVCancel.h"
#include "foundation/KVNetResult.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>

class I_KVCommandReceive;
class I_KVUploadSource;
class QJsonArray;

class C_KVNet : public C_KVCancel
{
public:
    C_KVNet();
    ~C_KVNet() override;
    C_KVNet(const C_KVNet&) = delete;
    C_KVNet& operator=(const C_KVNet&) = delete;

    // Receiver of the progress commands; also switches progress reporting on or off.
    virtual void SetReceive(I_KVCommandReceive* receiver);
    // Stops the running transfer at its next progress call, and the next request before it starts.
    virtual void Cancel_old(unsigned char code);
    virtual void UnCancel();
    // Marked in the cancel state (transaction 0: every own transaction). Cancel only marks;
    // Pause and Resume also hold or release the running transfer, whatever the transaction.
    void Cancel(uint64_t transaction) override;
    void Resume(uint64_t transaction) override;
    void Pause(uint64_t transaction) override;

    // fields null: no form at all (not even ticket and device); files null or empty: no file part.
    // The field "curlHeaderRange" is sent as a header line instead. rawBody not "": a plain POST of
    // it. replyFile not "": the body goes to that file, else into reply. login: a sign-in, sent
    // without ticket, whose reply cookies carry the new session ticket.
    e_KVNetResult RequestForm(quint64 transaction, const QString& url, const QMap<QString, QString>* files,
        const QMap<QString, QString>* fields, const QString& replyFile, QByteArray& reply, const QString& rawBody,
        bool login, QStringList* headerLines = nullptr);
    // The same with the reply decoded (UTF-8 when SetResultUtf8(true), else Latin-1).
    e_KVNetResult RequestForm(quint64 transaction, const QString& url, const QMap<QString, QString>* files,
        const QMap<QString, QString>* fields, const QString& replyFile, QString& reply, const QString& rawBody,
        bool login, QStringList* headerLines = nullptr);

    // Every header line of the last reply, each with its line end.
    QStringList GetHeaderLines() const { return m_headerLines; }
    // Seconds of the last reply's Retry-After header (600 before any request).
    int GetRetryAfter() const { return m_retryAfter; }

    static void SetUserAgent(const QString& agent);
    static QString GetUserAgent();
    static void SetProxyConf(const QString& address, const QString& port);
    static void SetProxyAuthentify(const QString& user, const QString& password);
    // The proxy as "address:port"; "" before one was set.
    static QString GetProxyConf();
    // Verification stays on unless this is false and the core option SSL_VERIFY_HOST is false too.
    static void SetSSLVerifyPeer(bool verify);
    static void SetResultUtf8(bool utf8);
    static void SetPublicCertificate(const QString& path);
    static void SetPrivateCertificate(const QString& path);
    static void SetAuthorithyCertificate(const QString& path);
    static void SetCertifPassword(const QString& password);
    // Units of 1000 bytes per second; 0 or below means no cap.
    static void SetBandWidthUploadLimit(qint64 limit);
    // -1 when there is no cap.
    static qint64 GetBandWidthUploadLimit();
    static void SetBandWidthDownloadLimit(qint64 limit);
    static void SetVexgarTicket(const QString& ticket);
    static QString GetVexgarTicket();
    static bool IsSessionActive();
    static void SetVexgarDevice(const QString& device);
    // The device sent when none was set: the core option VEXGAR_DEVICE, else the historical value.
    static QString GetVexgarDevice();
    static void SetLoad(const QDateTime& time, int state);
    // False, leaving the outputs alone, when no load state above 0 was received.
    static bool GetLoad(QDateTime& time, int& state);
    // libcurl's global clean-up, once no transfer runs; a later request initialises it again.
    static void CurlClean();
    // How long a pause holds the transfer before it moves again, and when it is held anew.
    static void SetPauseLimits(qint64 holdMs, qint64 resumeMs);

    // Connect time-out in seconds; the start-up lowers it around its version check.
    static std::atomic<qint64> m_timeout;
    static std::atomic<bool> m_useProxy;

    // Progress reporting on; SetReceive sets it, callers may set it directly.
    std::atomic<bool> m_progress { false };
    // Expected reply length for the download progress.
    std::atomic<quint64> m_downloadTotal { 0 };
    // The reply holds a secret (a key, a ticket, a sign-in hash): it stays out of the traces.
    std::atomic<bool> m_secretReply { false };
    // A file part made while it is sent, after the fields and file parts of the form (null: none).
    // Named "file"; its trailing field goes last. Owned by the caller, who rewinds it before each post.
    I_KVUploadSource* m_source = nullptr;

    static constexpr const char* kDefaultDevice = "KVR83fbq29wmn5y1";
    static constexpr unsigned long kTopicNetwork = 128;
    static constexpr unsigned long kTopicError = 2048;
    static constexpr unsigned long kTopicJson = 0x2000000;

private:
    struct st_Transfer;

    e_KVNetResult Perform(st_Transfer& transfer, quint64 transaction, const QString& url,
        const QMap<QString, QString>* files, const QMap<QString, QString>* fields, const QString& replyFile,
        QByteArray& reply, const QString& rawBody, bool login, QStringList* headerLines);
    // The file a reply goes to, made or emptied before the transfer.
    e_KVNetResult OpenReplyFile(st_Transfer& transfer, const QString& replyFile);
    // The handle and every option that does not depend on the request's body; false when libcurl
    // does not start.
    bool SetUpHandle(st_Transfer& transfer, const QString& url);
    // The reply into the file, or into memory (always once the request is cancelled).
    void ConnectReplySink(st_Transfer& transfer, QByteArray& reply, bool toFile);
    // The multipart form (ticket, device, fields, files) and its header lines; true when the raw
    // body is to be sent instead.
    bool BuildForm(st_Transfer& transfer, const QMap<QString, QString>* files, const QMap<QString, QString>* fields,
        const QString& rawBody, bool login, QString& rangeLine, QJsonArray& jsonParameters);
    // A sign-in's new session ticket, from the reply cookies.
    void TakeSessionTicket(st_Transfer& transfer);
    // Closes the reply file, if any, and traces its beginning.
    void CloseReplyFile(st_Transfer& transfer, const QString& replyFile);
    e_KVNetResult Evaluate(st_Transfer& transfer, int curlCode, bool toMemory, const QByteArray& reply);
    void ReadLoad();
    int OnProgress(bool upload, quint64 done, quint64 total);
    void ApplyPause(bool upload);

    // libcurl's callbacks, defined beside the transfer.
    friend struct st_KVNetCallbacks;

    static bool VerifyTls();
    static QString Masked(const QString& text);

    I_KVCommandReceive* m_receive = nullptr;
    std::atomic<bool> m_cancel { false };
    bool m_paused = false;
    QElapsedTimer m_pauseTime;
    // Since the request's body went out whole; invalid before.
    QElapsedTimer m_bodySent;
    void* m_curl = nullptr;
    // The cap changes the running transfer has taken (see OnProgress).
    quint64 m_uploadBWChanges = 0;
    quint64 m_downloadBWChanges = 0;
    quint64 m_transactionID = 0;
    QMutex m_requestMutex;
    std::atomic<bool> m_pauseAsked { false };
    const bool m_jsonLog;
    QStringList m_headerLines;
    int m_retryAfter = 600;
};
