// Throughput of the file tools on one 256 MiB file, each beside the standard tool doing the same
// work on the same file in the same run: openssl enc, sha1sum, cksum, gzip -9 and gunzip.
#include "bench/KVBenchLayers.h"
#include "foundation/C_KVSHA1.h"
#include "foundation/C_KVToolCRC.h"
#include "foundation/C_KVToolCrypt.h"
#include "foundation/C_KVToolDeCrypt.h"
#include "foundation/C_KVToolGzip.h"
#include "foundation/C_KVToolUnGzip.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

// The layers are installed before any benchmark runs.
[[maybe_unused]] const bool g_layersInstalled = kvbench::InstallLayers();

namespace {
// 32 hex digits for the 16 bytes of a two-key triple-DES key: Key() decodes them for our tools,
// while openssl's -K takes the text as it stands.
const QByteArray kKeyHex = "0123456789abcdeffedcba9876543210";
// 16 hex digits for 8 bytes, one DES block; only the CBC runs of openssl are given it, as ECB has
// no initialisation vector.
const QByteArray kIVHex = "3a915ce708b46fd2";

// The folder and all the files in it go when this object is destroyed, so main keeps it alive
// until the last benchmark has run.
struct s_Files {
    QTemporaryDir dir;
    qint64 size = 0;
    QString Path(const char* name) const { return dir.filePath(name); }
};

// Points at main's local object; null until the input file is written, so nothing may use it
// before the benchmarks run.
s_Files* g_files = nullptr;
// Seconds of the last successful run under each name, filled by Measure and read by main for the
// closing table.
std::map<std::string, double> g_seconds;

// Log-like text: compressible the way the gzip tool's real input is; the ciphers do not care.
bool MakeInput(const QString& path, qint64 size)
{
    static const char* const kWords[] = { "backup ", "fichier ", "upload ", "restore\n", "KV ", "log ", "2026-12-15 ",
        "C_KVVault::Put() > ", "12345 ", "-Error- " };
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Xorshift generator: the seed must not be zero, or the state would stay zero and give one
    // word for ever. As it is fixed, each run gets the same text.
    uint32_t state = 2463534242u;
    QByteArray block;
    while (file.size() < size) {
        block.clear();
        while (block.size() < (1 << 20)) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            block += kWords[state % 10];
        }
        // A block ends on a whole word and may run a few bytes past 1 MiB; the cut makes the file
        // end at exactly the size asked for.
        file.write(block.left(int(std::min<qint64>(block.size(), size - file.size()))));
    }
    return true;
}

// True only when the program started within 10 s, ended normally and returned 0; its running time
// has no limit. Starting the process is part of the time Measure takes.
bool RunTool(const QString& program, const QStringList& arguments, const QString& output = QString())
{
    QProcess process;
    // Standard output goes straight to a file or the null device, so no data passes through this
    // process and slows the tool down.
    if (!output.isEmpty())
        process.setStandardOutputFile(output);
    else
        process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForStarted(10000) && process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// Times one call of work by hand and hands the seconds to the library. What a caller does before
// calling Measure is not timed. A failed run leaves no entry in g_seconds, so its row is missing
// from main's table.
template <typename Work> void Measure(benchmark::State& state, const std::string& name, Work work)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!work()) {
            state.SkipWithError("run failed");
            return;
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        g_seconds[name] = seconds;
    }
    state.SetBytesProcessed(state.iterations() * g_files->size);
}

QByteArray Key()
{
    return QByteArray::fromHex(kKeyHex);
}

QStringList OpenSslArguments(bool encrypt, bool cbc, const QString& in, const QString& out)
{
    // With -nopad openssl accepts only whole 8-byte blocks; the input is a whole number of MiB, so
    // it always fits.
    QStringList arguments { "enc", encrypt ? "-e" : "-d", cbc ? "-des-ede-cbc" : "-des-ede", "-K", kKeyHex, "-nopad",
        "-in", in, "-out", out };
    if (cbc)
        arguments << "-iv" << kIVHex;
    return arguments;
}

// Leaves ours.ecb or ours.cbc behind, which Decrypt and OpenSslDecrypt read later; it has to run
// before them.
void Encrypt(benchmark::State& state, bool cbc)
{
    C_KVToolCrypt tool;
    Measure(state, cbc ? "encrypt CBC" : "encrypt ECB", [&] {
        // The tool takes a writable pointer, so each run gets a key buffer of its own.
        QByteArray key = Key();
        return tool.cryptFile(g_files->Path("input"), g_files->Path(cbc ? "ours.cbc" : "ours.ecb"),
            reinterpret_cast<unsigned char*>(key.data()), 16, cbc ? KV3DESCBC : KV3DES2, false, false);
    });
}

void OpenSslEncrypt(benchmark::State& state, bool cbc)
{
    Measure(state, cbc ? "openssl enc -e CBC" : "openssl enc -e ECB", [&] {
        return RunTool("openssl", OpenSslArguments(true, cbc, g_files->Path("input"), g_files->Path("openssl.enc")));
    });
}

// No mode is passed to the tool: cbc only picks the input file and the name of the measurement.
void Decrypt(benchmark::State& state, bool cbc)
{
    C_KVToolDeCrypt tool;
    Measure(state, cbc ? "decrypt CBC" : "decrypt ECB", [&] {
        QByteArray key = Key();
        return tool.decryptFile(g_files->Path(cbc ? "ours.cbc" : "ours.ecb"), g_files->Path("ours.plain"),
            reinterpret_cast<unsigned char*>(key.data()), 16, false, false);
    });
}

// openssl reads the body of our own file: the same bytes, without the 12-byte header.
void OpenSslDecrypt(benchmark::State& state, bool cbc)
{
    const QString body = g_files->Path(cbc ? "body.cbc" : "body.ecb");
    {
        // This copy is made before Measure starts, so stripping the header does not count in
        // openssl's time.
        QFile in(g_files->Path(cbc ? "ours.cbc" : "ours.ecb"));
        QFile out(body);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) || !in.seek(12)) {
            state.SkipWithError("no encrypted file: run the encryption benchmarks first");
            return;
        }
        while (!in.atEnd())
            out.write(in.read(1 << 20));
    }
    Measure(state, cbc ? "openssl enc -d CBC" : "openssl enc -d ECB",
        [&] { return RunTool("openssl", OpenSslArguments(false, cbc, body, g_files->Path("openssl.plain"))); });
}

void BM_Encrypt_ECB(benchmark::State& state)
{
    Encrypt(state, false);
}
void BM_OpenSslEnc_ECB(benchmark::State& state)
{
    OpenSslEncrypt(state, false);
}
void BM_Encrypt_CBC(benchmark::State& state)
{
    Encrypt(state, true);
}
void BM_OpenSslEnc_CBC(benchmark::State& state)
{
    OpenSslEncrypt(state, true);
}
void BM_Decrypt_ECB(benchmark::State& state)
{
    Decrypt(state, false);
}
void BM_OpenSslDec_ECB(benchmark::State& state)
{
    OpenSslDecrypt(state, false);
}
void BM_Decrypt_CBC(benchmark::State& state)
{
    Decrypt(state, true);
}
void BM_OpenSslDec_CBC(benchmark::State& state)
{
    OpenSslDecrypt(state, true);
}

void BM_CRC32(benchmark::State& state)
{
    C_KVToolCRC tool;
    // An empty result string counts as a failed run.
    Measure(state, "crc32", [&] { return !tool.crc32(g_files->Path("input"), false, false).isEmpty(); });
}

// cksum computes the POSIX CRC-32 (another polynomial order, same kind of work).
void BM_Cksum(benchmark::State& state)
{
    Measure(state, "cksum", [&] { return RunTool("cksum", { g_files->Path("input") }); });
}

void BM_SHA1(benchmark::State& state)
{
    C_KVSHA1 sha;
    Measure(state, "sha1", [&] { return sha.ComputeInputFile(g_files->Path("input")); });
}

void BM_Sha1sum(benchmark::State& state)
{
    Measure(state, "sha1sum", [&] { return RunTool("sha1sum", { g_files->Path("input") }); });
}

void BM_Gzip(benchmark::State& state)
{
    C_KVToolGzip tool;
    Measure(state, "gzip", [&] { return tool.gzip(g_files->Path("input"), g_files->Path("ours.gz"), false, false); });
}

void BM_SystemGzip(benchmark::State& state)
{
    // With -c the compressed data goes to standard output, which RunTool sends to system.gz. Both
    // decompression benchmarks read that file, so they work on the same compressed bytes.
    Measure(state, "gzip -9", [&] {
        return RunTool("gzip", { "-9", "-c", g_files->Path("input") }, g_files->Path("system.gz"));
    });
}

void BM_UnGzip(benchmark::State& state)
{
    C_KVToolUnGzip tool;
    Measure(state, "ungzip", [&] {
        // The original size is passed along as the expected length of the output.
        return tool.ungzip(g_files->Path("system.gz"), g_files->Path("ours.unz"), uint64_t(g_files->size), false);
    });
}

void BM_SystemGunzip(benchmark::State& state)
{
    Measure(state, "gunzip", [&] {
        return RunTool("gunzip", { "-c", g_files->Path("system.gz") }, g_files->Path("system.unz"));
    });
}
} // namespace

// One iteration, as a single pass over the file is long enough to time; the manual time makes the
// library report the seconds Measure sets.
#define KV_FILE_BENCHMARK(fn) BENCHMARK(fn)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
// The order matters: encryption comes before the decryption that reads its files, and gzip -9
// before the two that read system.gz. A filter that leaves out the producers makes the later ones
// report an error.
KV_FILE_BENCHMARK(BM_Encrypt_ECB);
KV_FILE_BENCHMARK(BM_OpenSslEnc_ECB);
KV_FILE_BENCHMARK(BM_Encrypt_CBC);
KV_FILE_BENCHMARK(BM_OpenSslEnc_CBC);
KV_FILE_BENCHMARK(BM_Decrypt_ECB);
KV_FILE_BENCHMARK(BM_OpenSslDec_ECB);
KV_FILE_BENCHMARK(BM_Decrypt_CBC);
KV_FILE_BENCHMARK(BM_OpenSslDec_CBC);
KV_FILE_BENCHMARK(BM_CRC32);
KV_FILE_BENCHMARK(BM_Cksum);
KV_FILE_BENCHMARK(BM_SHA1);
KV_FILE_BENCHMARK(BM_Sha1sum);
KV_FILE_BENCHMARK(BM_Gzip);
KV_FILE_BENCHMARK(BM_SystemGzip);
KV_FILE_BENCHMARK(BM_UnGzip);
KV_FILE_BENCHMARK(BM_SystemGunzip);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    s_Files files;
    // KV_BENCH_MIB shrinks the file for a quick look; the figures are for 256 MiB.
    files.size = qEnvironmentVariableIntValue("KV_BENCH_MIB") > 0
        ? qint64(qEnvironmentVariableIntValue("KV_BENCH_MIB")) << 20
        : qint64(256) << 20;
    if (!files.dir.isValid() || !MakeInput(files.Path("input"), files.size)) {
        std::fprintf(stderr, "cannot write the input file\n");
        return 1;
    }
    // Must be set before the benchmarks run, as each one takes its paths from here.
    g_files = &files;
    benchmark::RunSpecifiedBenchmarks();

    // Throughput ratio: ours over the tool's (time of the tool over ours); the target is 0.9 or more.
    const std::pair<const char*, const char*> pairs[] = {
        { "encrypt ECB", "openssl enc -e ECB" },
        { "encrypt CBC", "openssl enc -e CBC" },
        { "decrypt ECB", "openssl enc -d ECB" },
        { "decrypt CBC", "openssl enc -d CBC" },
        { "crc32", "cksum" },
        { "sha1", "sha1sum" },
        { "gzip", "gzip -9" },
        { "ungzip", "gunzip" },
    };
    std::printf("\n%-12s %10s   %-20s %10s   %s\n", "tool", "MB/s", "compared with", "MB/s", "ratio");
    for (const auto& [ours, theirs] : pairs) {
        // Checked before the lookups below, as operator[] on a missing name would insert 0 and the
        // division would give no usable figure.
        if (!g_seconds.count(ours) || !g_seconds.count(theirs))
            continue;
        // MB of a million bytes of the uncompressed file, for the gzip rows too. 256 MiB are 268.4
        // MB: 2.0 s for ours and 1.8 s for the tool print 134.2, 149.1 and a ratio of 0.90.
        const double mb = double(files.size) / 1e6;
        std::printf("%-12s %10.1f   %-20s %10.1f   %.2f\n", ours, mb / g_seconds[ours], theirs, mb / g_seconds[theirs],
            g_seconds[theirs] / g_seconds[ours]);
    }
    benchmark::Shutdown();
    return 0;
}
