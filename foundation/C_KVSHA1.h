// SHA-1 (FIPS 180-1) of buffers and whole files; the remote vault sends the upper-case hex SHA-1
// of each file as uploaded.
#pragma once

#include <QString>
#include <cstdint>

class C_KVSHA1
{
public:
    C_KVSHA1();
    virtual ~C_KVSHA1() = default;

    void Start();
    // False for null data and when the message would pass 2^64 - 1 bits.
    bool ComputeInputBuffer(const unsigned char* data, uint32_t length);
    void ProcessMessageBlock();
    void PadMessage();
    // Pads and stores the digest; the state is kept, so begin the next message with Start.
    void Stop();

    const unsigned char* GetByteResult() const { return m_digest; }
    void GetByteResult(unsigned char* out) const;
    QString GetHexResult() const;
    static void ConvertByteResultToHexResult(const unsigned char* digest, char* out);

    // SHA-1 of the whole file, read in blocks of 10240 bytes; false when the file cannot be
    // opened or gives fewer bytes than its size.
    bool ComputeInputFile(const QString& path);

private:
    void Compress(const unsigned char* block);

    uint32_t m_h[5];
    uint32_t m_lengthLow;
    uint32_t m_lengthHigh;
    uint16_t m_index;
    unsigned char m_block[64];
    unsigned char m_digest[20];
    char m_hex[41];
};
