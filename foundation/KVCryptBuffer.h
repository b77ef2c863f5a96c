// Encrypted buffers: the 4-byte identity (application code 6, crypt version), the plain length and the
// zero-padded data under two-key triple-DES in ECB mode. Version 3, the one written, is bound to this computer.
#pragma once

#include <QString>
#include <cstdint>

// Application code of the identity that opens every crypt buffer.
constexpr unsigned char KVCRYPTBUFFER_APP = 6;
// Core option that replaces the build's shared key of versions 1 and 2 (32 hexadecimal digits).
inline const char* const KVCRYPTBUFFER_KEY_OPTION = "BufferCipherKey";

// The output buffers are allocated with new[] and belong to the caller (delete[]).
void CryptBuffer(const unsigned char* data, uint32_t dataLength, unsigned char** out, uint32_t* outLength, int version);
void DeCryptBuffer(const unsigned char* buffer, uint32_t length, unsigned char** out, uint32_t* plainLength);
void CryptString(const QString& text, unsigned char** out, uint32_t* outLength, int version);
// "" when the buffer cannot be read.
QString DeCryptString(const unsigned char* buffer, uint32_t length);

// The shared key of versions 1 and 2 (K1 then K2): the core option when it holds a valid key, else the
// build setting.
void GetBufferCipherKey(unsigned char key[16]);
