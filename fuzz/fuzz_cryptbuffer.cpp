// Encrypted buffers of every version: any bytes decrypt without fault, and what the versions that
// are written encrypt decrypts to the same bytes.
#include "fuzz/KVFuzzCheck.h"
#include "fuzz/KVFuzzEnvironment.h"

#include "foundation/KVCryptBuffer.h"

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KVFuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto length = static_cast<uint32_t>(size);
    unsigned char* plain = nullptr;
    uint32_t plainLength = 0;
    DeCryptBuffer(data, length, &plain, &plainLength);
    if (plain) {
        KV_FUZZ_CHECK(plainLength + 8 <= length, "the plain text fits in the buffer");
        delete[] plain;
    }
    DeCryptString(data, length);

    if (size == 0)
        return 0;
    // Every save writes version 3; version 2 reads back too. Version 1 is only read: its length
    // field is read little-endian, and nothing writes it.
    for (const int version : { 2, 3 }) {
        unsigned char* coded = nullptr;
        uint32_t codedLength = 0;
        CryptBuffer(data, length, &coded, &codedLength, version);
        KV_FUZZ_CHECK(coded != nullptr, "a buffer encrypts");
        unsigned char* back = nullptr;
        uint32_t backLength = 0;
        DeCryptBuffer(coded, codedLength, &back, &backLength);
        delete[] coded;
        KV_FUZZ_CHECK(back != nullptr && backLength == length, "an encrypted buffer decrypts whole");
        KV_FUZZ_CHECK(std::memcmp(back, data, size) == 0, "an encrypted buffer decrypts to the same bytes");
        delete[] back;
    }
    return 0;
}
