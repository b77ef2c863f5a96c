/*
 * Converts the four identity bytes to and from one 32-bit number and keeps the process's identity
 * as such a number. Shifts build it, so the value does not depend on the machine's byte order.
 * GetDravonixID gives 0 until an identity is set.
 */
#include "foundation/C_IDDravonix.h"

#include <atomic>

namespace {
// Written once during start-up, read from any thread afterwards.
std::atomic<int32_t> IDDravonix { 0 };
} // namespace

C_IDDravonix::C_IDDravonix()
    : m_bytes { 0, 0, 0, 0 }
    , m_version(0)
    , m_app(0)
{
}

C_IDDravonix::C_IDDravonix(unsigned char app, unsigned char version)
    : m_bytes { kLetter0, kLetter1, app, version }
    , m_version(version)
    , m_app(app)
{
}

C_IDDravonix::C_IDDravonix(const unsigned char* buffer)
    : m_bytes { buffer[0], buffer[1], buffer[2], buffer[3] }
    , m_version(buffer[3])
    , m_app(buffer[2])
{
}

C_IDDravonix::C_IDDravonix(int32_t number)
{
    const auto n = static_cast<uint32_t>(number);
    for (int i = 0; i < 4; ++i)
        m_bytes[i] = static_cast<unsigned char>((n >> (8 * i)) & 0xFF);
    m_app = m_bytes[2];
    m_version = m_bytes[3];
}

bool C_IDDravonix::IsDravonix() const
{
    return m_bytes[0] == kLetter0 && m_bytes[1] == kLetter1;
}

int32_t C_IDDravonix::GetID() const
{
    // With app 1 and version 2 the bytes 4B 56 01 02 give 0x0201564B. A version of 128 or more
    // sets the top bit, so the result is negative.
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i)
        n |= static_cast<uint32_t>(m_bytes[i]) << (8 * i);
    return static_cast<int32_t>(n);
}

void SetDravonixID(unsigned char app, unsigned char version)
{
    IDDravonix.store(C_IDDravonix(app, version).GetID());
}

int32_t GetDravonixID()
{
    return IDDravonix.load();
}
