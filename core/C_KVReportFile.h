// A log file: takes the lines of its levels and topics, writes them scrambled or plain (opened and
// closed for each line so it can be moved or read while the client runs), stays under its size
// limit by archiving itself or by keeping only its newest part, and copies itself into the bundle
// that is sent to support.
#pragma once

#include "core/I_KVReporter.h"

#include <QByteArray>
#include <QMutex>
#include <QString>

class C_KVReportFile : public I_KVReporter
{
public:
    // tagMask 0 takes every topic that is not excluded; noErrors refuses the error levels 1 and 3.
    C_KVReportFile(const QString& path, e_KVReportType maxLevel, bool noErrors, unsigned long tagMask,
        unsigned long long sizeLimit, bool scramble);
    ~C_KVReportFile() override = default;
    C_KVReportFile(const C_KVReportFile&) = delete;
    C_KVReportFile& operator=(const C_KVReportFile&) = delete;

    void Init(long identity) override { m_identity = identity; }
    bool IsReporting(e_KVReportType level) const override;
    bool IsTagReporting(unsigned long tag) const override;
    QString GetLogFile() const override { return m_path; }
    void Report(const QString& line) override;
    // Secrets are masked line by line; every other line goes in byte for byte, scrambled or not.
    void AddSendLog(QFile* bundle) override;

    // Topics refused by a file whose mask is 0.
    void ExcludeATag(unsigned long tag) { m_excludedTags = tag; }
    long GetIdentity() const { return m_identity; }

    // The scrambled form of the UTF-8 bytes of a line: one byte in, one non-zero byte out.
    static QByteArray toCrypt(const QString& line);
    static unsigned char ScrambleByte(unsigned char byte);
    // The stored bytes of a log (scrambled or not) with the value of every secret pair masked.
    static QByteArray MaskSecrets(const QByteArray& stored, bool scrambled);

private:
    // Under m_lock, once the file has grown past its limit.
    void KeepUnderLimit();
    bool Archive();
    void CutToNewest();

    long m_identity = 0;
    QString m_path;
    bool m_noErrors;
    e_KVReportType m_maxLevel;
    QMutex m_lock;
    bool m_scramble;
    unsigned long m_tagMask;
    unsigned long m_excludedTags = 0;
    unsigned long long m_sizeLimit;
};
