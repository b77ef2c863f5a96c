// Content fingerprint on the SHA-256 compression function with its own byte order and length
// field. Kept fingerprints are compared with new ones, so it must stay exactly as it is: it is not
// standard SHA-256.
#pragma once

#include <QString>
#include <cstdint>

class C_KVSHA2
{
public:
    C_KVSHA2();

    void Init();
    // Digests one whole message; one object serves one message.
    void ComputeBuffer(const unsigned char* data, int length);
    void ComputeChunk(const unsigned char* chunk);
    // 32 bytes, each state word little-endian.
    void GetByteResult(unsigned char* out) const;
    // 64 lower-case hex digits, the state words H0 to H7 in turn, most significant digit first.
    QString GetHexResult() const;

private:
    uint32_t m_h[8];
    uint32_t m_k[64];
};
