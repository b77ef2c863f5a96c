// The Huffman decoder of the queue's packed records: any bytes decode without fault or runaway
// allocation, and what the coder packs unpacks to the same bytes.
#include "fuzz/KVFuzzCheck.h"
#include "fuzz/KVFuzzEnvironment.h"

#include "data/KVHuffman.h"

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KVFuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int length = static_cast<int>(size);
    unsigned char* out = nullptr;
    int outLength = 0;
    if (Huf_Decode(data, length, &out, &outLength)) {
        KV_FUZZ_CHECK(out != nullptr && outLength >= 0, "a decoded stream has a buffer");
        delete[] out;
    }

    if (size == 0)
        return 0;
    unsigned char* coded = nullptr;
    int codedLength = 0;
    KV_FUZZ_CHECK(Huf_Encode(data, length, &coded, &codedLength), "bytes code");
    unsigned char* back = nullptr;
    int backLength = 0;
    KV_FUZZ_CHECK(Huf_Decode(coded, codedLength, &back, &backLength), "coded bytes decode");
    delete[] coded;
    KV_FUZZ_CHECK(backLength == length && std::memcmp(back, data, size) == 0, "coded bytes decode to the same bytes");
    delete[] back;
    return 0;
}
