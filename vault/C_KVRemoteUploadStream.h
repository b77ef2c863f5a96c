// The encrypted form of a local file as the upload sends it: the header, then the file enciphered chunk
// by chunk. Its SHA-1 goes in the fields before it, so a first pass enciphers the file to take it; the
// bytes of that pass wait in an unnamed file, which a kill leaves nowhere, so that sending reads them
// back instead of enciphering again.
#pragma once

#include "foundation/C_KVSHA1.h"
#include "foundation/KVCipherChunks.h"
#include "foundation/e_KVCrypto.h"
#include "service/I_KVUploadSource.h"

#include <QFile>
#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class C_KVSlowDown;

class C_KVRemoteUploadStream : public I_KVUploadSource
{
public:
    // spool: the folder of the first pass's unnamed file ("" to encipher again while sending).
    // cancelled: asked before each chunk.
    C_KVRemoteUploadStream(QString source, e_KVCrypto mode, QString spool, std::function<bool()> cancelled);
    ~C_KVRemoteUploadStream() override;
    C_KVRemoteUploadStream(const C_KVRemoteUploadStream&) = delete;
    C_KVRemoteUploadStream& operator=(const C_KVRemoteUploadStream&) = delete;

    // Opens the file and takes its length; false when it does not open or the mode is no cipher.
    bool Open();
    // The 16 bytes of the account's key; false when the cipher refuses it.
    bool SetKey(const unsigned char* key);
    // The first pass: enciphers the whole file and takes the digest of what will be sent. False when
    // the file cannot be read whole or the session was cancelled.
    bool Prepare();
    // The upper-case hex SHA-1 of the bytes sent, once prepared.
    const QString& Digest() const { return m_prepared; }
    // True once a read failed: the file could not be read, gave fewer bytes than its size, or the
    // session was cancelled.
    bool Failed() const { return m_failed; }

    // Told the bytes made so far and the total, at most once a second among all the streams of the
    // process and once at each stream's end: both passes count, the first pass the first half, so that
    // a long first pass shows too.
    void SetProgress(std::function<void(quint64 done, quint64 total)> report);

    qint64 Length() const override { return m_length; }
    bool Rewind() override;
    qint64 Read(char* into, qint64 max) override;
    bool ReportsProgress() const override { return bool(m_report); }

    static constexpr int kChunkSize = 32768;
    // Enciphered bodies up to this length wait for their second pass in memory: an unnamed file costs
    // a new inode for every small file.
    static constexpr qint64 kMemorySpool = 1 << 20;
    // As the transport reports its transfers.
    static constexpr qint64 kReportEveryMs = 1000;

private:
    // Back to the header, the file read from its first byte.
    bool Restart();
    // The next chunk enciphered into m_chunk; false on failure.
    bool Fill();
    // Where the first pass keeps the enciphered body: memory for a small one, an unnamed file in the
    // spool folder for the rest; null when neither opens.
    std::unique_ptr<QIODevice> OpenSpool() const;
    // The next bytes of the first pass's file.
    qint64 ReadSpool(char* into, qint64 max);
    // The progress so far to the reporter, when one is due.
    void Report();

    QString m_source;
    e_KVCrypto m_mode;
    QString m_spoolFolder;
    std::function<bool()> m_cancelled;
    std::function<void(quint64, quint64)> m_report;
    // Prepared: the sending is the second of two passes.
    bool m_twoPasses = false;
    bool m_sending = false;

    KVFilePtr m_file;
    KVCipherPtr m_cipher;
    std::unique_ptr<C_KVSlowDown> m_slowDown;
    C_KVSHA1 m_sha;
    QString m_digest;
    QString m_prepared;
    std::unique_ptr<QIODevice> m_spool;
    quint64 m_plainLength = 0;
    qint64 m_length = 0;
    quint64 m_plainRead = 0;
    qint64 m_made = 0;
    std::vector<unsigned char> m_chunk;
    size_t m_chunkLength = 0;
    size_t m_chunkAt = 0;
    bool m_failed = false;
};
