// The client's side of the service session: builds and posts the legacy form and FLU requests,
// retries while the service is busy and maps replies to result codes. The protocol settings
// (session versions, 503 retry limit) are process-wide.
#pragma once

#include "core/command/C_KVCancel.h"
#include "foundation/KVNetResult.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>

#include <atomic>

class C_KVNet;
class I_KVCommandReceive;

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
        const QString& replyFile, const QString& uploadFile, QString& reply, long init, bool showParams,
        bool signIn, const QString& url = QString());
    e_KVNetResult Req_Http(quint64 transaction, const QList<QString>& params, const QString& replyFile,
        const QString& uploadFile, QString& reply, long init, bool showParams, bool signIn,
        const QString& url = QString());
    e_KVNetResult RequestFLU(quint64 transaction, QMap<QString, QString>* files, QMap<QString, QString>* fields,
        QString& reply, bool signIn);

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
    unsigned int GetRetryWait() const { return m_retryWait; }

    static constexpr short kDefaultMaxRetry = 10;
    static constexpr short kMaxRetryCap = 512;

private:
    // Reads the first line of a reply file, without the leading identity.
    static e_KVNetResult ReadReplyFile(const QString& path, QString& reply);
    static bool IsSessionLost(e_KVNetResult result);
    void SendToReceiver(uint32_t commandID);

    std::atomic<quint64> m_expectedDownload { 0 };
    I_KVCommandReceive* m_receive = nullptr;
    std::atomic<bool> m_cancelled { false };
    std::atomic<unsigned int> m_retryWait { 0 };
    QMutex m_lock;
    QList<C_KVNet*> m_nets;

    static QMutex m_versionLock;
    static QMap<QString, int> m_sessionVersions;
    static std::atomic<int> m_sessionVersion;
    static std::atomic<short> m_maxRetry;
    static std::atomic<bool> m_retry;
};
