// The 4-byte format identity ('K', 'V', application code, version) that opens every format the
// system writes for itself, and the process-wide identity written into every command.
#pragma once

#include <cstdint>

class C_IDDravonix
{
public:
    C_IDDravonix();
    C_IDDravonix(unsigned char app, unsigned char version);
    // Reads the first 4 bytes; the caller guarantees they exist.
    explicit C_IDDravonix(const unsigned char* buffer);
    // Inverse of GetID: lowest 8 bits become byte 0.
    explicit C_IDDravonix(int32_t number);
    ~C_IDDravonix() = default;

    bool IsDravonix() const;
    unsigned char GetApp() const { return m_app; }
    unsigned char GetVersion() const { return m_version; }
    unsigned char* GetBuffer() { return m_bytes; }
    const unsigned char* GetBuffer() const { return m_bytes; }
    int32_t GetID() const;

    static constexpr unsigned char kLetter0 = 'K';
    static constexpr unsigned char kLetter1 = 'V';

private:
    unsigned char m_bytes[4];
    unsigned char m_version;
    unsigned char m_app;
};

void SetDravonixID(unsigned char app, unsigned char version);
int32_t GetDravonixID();
