// Two-key triple-DES ECB over 1 MiB: our block core beside OpenSSL's, and the encrypted-buffer round trip.
#include "foundation/KVCryptBuffer.h"
#include "foundation/KVDes.h"
#include "foundation/KVMachineKey.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

namespace {

// A multiple of the 8-byte DES block: the buffer splits into 131072 whole blocks, so neither
// cipher has a partial block to handle.
constexpr size_t kSize = 1 << 20;
// Bytes 0 to 7 are the first key and bytes 8 to 15 the second; OpenSSL's two-key EDE cipher takes
// the same 16 bytes in one piece.
const unsigned char kKey[16]
    = { 0x6c, 0x6a, 0x9a, 0xb2, 0xaf, 0x23, 0xec, 0xa9, 0x99, 0x83, 0x6e, 0x90, 0xd1, 0xdf, 0x45, 0x71 };

// A fixed string, so that the key source gives the same answer on every machine and in every run.
QString BenchMachineKey()
{
    return QStringLiteral("-1473859201");
}

void OwnCore(benchmark::State& state)
{
    std::vector<unsigned char> data(kSize, 0x5a);
    des3_context ctx;
    des3_set_2keys(&ctx, kKey, kKey + 8);
    for (auto _ : state) {
        // ECB handles each block alone, so encrypting in place is enough; each iteration takes the
        // previous one's output as its input.
        for (size_t i = 0; i < kSize; i += 8)
            des3_encrypt(&ctx, data.data() + i, data.data() + i);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}

void OpenSsl(benchmark::State& state)
{
    std::vector<unsigned char> data(kSize, 0x5a);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_des_ede_ecb(), nullptr, kKey, nullptr);
    // No final call follows: with whole blocks only, the update call writes everything and leaves
    // nothing buffered.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int written = 0;
    for (auto _ : state) {
        EVP_EncryptUpdate(ctx, data.data(), &written, data.data(), static_cast<int>(kSize));
        benchmark::DoNotOptimize(data.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}

void BufferRoundTrip(benchmark::State& state)
{
    SetMachineKeySource(&BenchMachineKey);
    const QString text(static_cast<int>(kSize), QLatin1Char('k'));
    for (auto _ : state) {
        unsigned char* out = nullptr;
        uint32_t length = 0;
        CryptString(text, &out, &length, 3);
        benchmark::DoNotOptimize(DeCryptString(out, length));
        delete[] out;
    }
    // Counts the 1 MiB of characters once, although each iteration both encrypts and decrypts
    // them.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}

} // namespace

BENCHMARK(OwnCore)->Name("TripleDesEcb1MiB/own_core")->Unit(benchmark::kMillisecond);
BENCHMARK(OpenSsl)->Name("TripleDesEcb1MiB/openssl")->Unit(benchmark::kMillisecond);
BENCHMARK(BufferRoundTrip)->Name("CryptString+DeCryptString1MiB/own")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
