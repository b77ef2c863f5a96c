// The one report manager of the process: formats each line once and hands it to the log files that
// take its level and topic. While it lives it is the sink of KVReport, so every layer logs through it.
// On request it gathers the logs into one bundle, compresses it and sends it to support.
#pragma once

#include "core/I_KVReportManager.h"
#include "foundation/KVReport.h"

#include <QFile>
#include <QList>
#include <QMutex>
#include <QReadWriteLock>
#include <QString>

#include <atomic>

class C_KVFlushingThread;

// Topic bits with a fixed meaning.
enum e_KVReportTag : unsigned long {
    KVTAG_GENERAL = 1,
    KVTAG_UPGRADE = 4,
    KVTAG_GUI = 32,
    KVTAG_SYSTEM = 64,
    KVTAG_NETWORK = 128,
    KVTAG_ERROR = 2048,
    KVTAG_MILESTONE = 8192,
    KVTAG_INSTALL = 8388608,
    KVTAG_SHORT = 16777216,
    KVTAG_HTTP_RECORD = 33554432,
};

class C_KVReportManager : public I_KVReportManager, public I_KVReportSink
{
public:
    // Installs itself as the KVReport sink; the destructor removes it again.
    C_KVReportManager();
    ~C_KVReportManager() override;
    C_KVReportManager(const C_KVReportManager&) = delete;
    C_KVReportManager& operator=(const C_KVReportManager&) = delete;

    void Init(long identity) override;
    void Report(const QString& text, e_KVReportType level, unsigned long tag, unsigned long flag) override;
    void PlugReporter(I_KVReporter* reporter) override;
    void SetReportTypeLevel(e_KVReportType level) override;
    void SetReportFlushTimer(int milliseconds) override;
    e_KVReportType GetReportTypeLevel() const override;
    int GetReportFlushTimer() const override;
    e_KVReportType ReportLevel() const override { return GetReportTypeLevel(); }
    // One upload at a time: a second one waits for the first, since both use the same bundle.
    int SendLog(const QString& folder, const QString& url, e_KVSendReportMode mode) override;
    void SendDebugLog(const QString& url, const QString& fileName, const QMap<QString, QString>* fields) override;
    void SetSendLogInterval(int minutes) override { m_sendLogInterval.store(minutes); }
    int GetSendLogInterval() const { return m_sendLogInterval.load(); }

    // Appends the text, its secrets masked, scrambled to the open bundle.
    void AddToSendLog(const QString& text);
    // Appends the names of the files under the folder, recursively, one a line; hidden entries and
    // linked folders are left out.
    void AddDirToLog(const QString& folder);

    // Writes an already formatted line to every plugged file that takes it.
    virtual void DoReport(const QString& line, e_KVReportType level, unsigned long tag);

    // Writes what the batching thread still holds and ends it; lines are written at once from then on.
    void StopFlushing();

    long GetIdentity() const { return m_identity; }
    // The formatted line of a call, as the files receive it.
    static QString FormatLine(const QString& text, unsigned long tag, unsigned long flag);
    // The level an option text "LogLevel" asks for: digits exactly, names in any case; 4 otherwise.
    static e_KVReportType LevelFromOption(const QString& option);

    static constexpr int kMaxLineLength = 1024;
    // The installer's log contributes at most its last mebibyte.
    static constexpr qint64 kInstallLogTail = 1048576;

    // The product code of an application byte ("" for one that is not this system's).
    static QString ProductCode(unsigned char app);
    static QString ModeText(e_KVSendReportMode mode);
    // The query that identifies an upload, as the debug gate reads it.
    static QString UploadQuery(const QString& productCode, const QString& version, e_KVSendReportMode mode,
        const QString& login, const QString& systemUser, const QString& appName);

private:
    // False when a crash upload comes too soon after the last one (and is counted as missed).
    bool CrashIntervalAllows();
    // Writes the header, the listing and every log into the bundle; false when it cannot be created.
    bool BuildBundle(const QString& bundlePath, e_KVSendReportMode mode, const QString& login);

    QFile m_sendLogFile;
    QMutex m_sendLock;
    QList<I_KVReporter*> m_reporters;
    // Reporters by the level they take, index 1 to 5.
    QList<I_KVReporter*> m_byLevel[6];
    mutable QReadWriteLock m_listLock;
    long m_identity = 0;
    std::atomic<int> m_level { KVREPORT_FULL };
    std::atomic<C_KVFlushingThread*> m_thread { nullptr };
    std::atomic<int> m_flushInterval { 0 };
    std::atomic<int> m_sendLogInterval { 0 };
};
