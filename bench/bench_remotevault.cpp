// Back up and restore 200 MiB of mixed files (four large, 10,000 small) through the remote vault's
// upload and download to the stand-in service on loopback, encrypted with the account's key; beside
// it, the openssl program encrypting the same large files with the same cipher in the same run.
#include "bench/KVBenchLayers.h"
#include "bench/KVBenchStandin.h"
#include "core/C_KVServerUrls.h"
#include "core/command/C_KVCommand.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "data/C_KVDataRemoteFileInfo.h"
#include "data/KVDataTypes.h"
#include "foundation/C_IDDravonix.h"
#include "foundation/C_KVSlowDown.h"
#include "foundation/I_KVCentreAccess.h"
#include "foundation/KVPaths.h"
#include "service/C_KVNet.h"
#include "service/C_KVServer.h"
#include "service/KVServiceAccess.h"
#include "vault/C_KVRemoteDownload.h"
#include "vault/C_KVRemoteUpload.h"
#include "vault/I_KVRemoteTransferHost.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// The layers are installed before any benchmark runs.
[[maybe_unused]] const bool g_layersInstalled = kvbench::InstallLayers();

namespace {
constexpr int kLargeFiles = 4;
// 40 MiB, or 41,943,040 bytes. Four of these and 10,000 small files of 4096 bytes come to just
// over 199 MiB. Both sizes are multiples of 8, the triple DES block; OpenSslNs encrypts the large
// files without padding and would fail on any other length.
constexpr qint64 kLargeSize = 40LL << 20;
constexpr int kSmallFiles = 10000;
constexpr qint64 kSmallSize = 4096;
const QString kLogin = QStringLiteral("bench@example.org");
const QString kPassword = QStringLiteral("bench");

// Settings in memory: the ciphers' throttle pauses for nothing.
class C_BenchCentre : public I_KVCentreAccess
{
public:
    QString GetConfValue(const QString& key) const override
    {
        return key == QLatin1String("cpu_low") || key == QLatin1String("cpu_high") ? QStringLiteral("100") : QString();
    }
    // Reports success but stores nothing, so a value set here does not come back from
    // GetConfValue.
    bool SetConfValue(const QString&, const QString&, int) override { return true; }
    QString GetCoreOptionText(const QString&) const override { return QString(); }
};

// Serves uploads and downloads alike: both work through the one m_server, so the sign-in made in
// Setup covers the whole run. The progress figures are dropped and no receiver is given, which
// leaves nothing but the transfer itself to measure.
class C_BenchHost : public I_KVRemoteTransferHost
{
public:
    C_KVServer& TransferServer() override { return m_server; }
    // Returns a name and creates no file. The counter gives every call a new name (vaulttmpfile1,
    // vaulttmpfile2 and so on), and a file already there under that name is removed first.
    QString TransferTempFileName() override
    {
        const QString name = tmppath() + QStringLiteral("vaulttmpfile") + QString::number(++m_index);
        QFile::remove(name);
        return name;
    }
    QString TransferServicePath(const QString& path) override { return path; }
    long TransferInitDir() const override { return 0; }
    int TransferVaultID() const override { return 1; }
    // Uses the key C_KVServer already holds and sends Req_GETCRYPTKEY only when there is none,
    // then asks again, so the small files do not each cost a key request. The result points at
    // m_key: it lasts as long as the host and is written again by the next call.
    const unsigned char* TransferFileKey(e_KVCrypto crypto) override
    {
        if (!C_KVServer::GetCryptKey(m_key)) {
            m_server.Req_GETCRYPTKEY(crypto);
            if (!C_KVServer::GetCryptKey(m_key))
                std::memset(m_key, 0, sizeof(m_key));
        }
        return m_key;
    }
    void TransferTestBadLogin(e_KVNetResult) override { }
    e_KVNetResult TransferSignInAgain() override { return m_server.Req_LOGIN(nullptr); }
    // The object's own address serves as the number: it stays the same while the host lives and
    // differs from that of any other living host.
    quint64 TransferOwnTransaction() const override { return reinterpret_cast<quintptr>(this); }
    void SetTransferFigures(quint64, quint64) override { }
    void SetTransferBase(quint64) override { }
    I_KVCommandReceive* TransferReceiver() override { return nullptr; }

    // Public because the benchmark hands it to OpenSslNs after the transfers, so both sides
    // encrypt with the same 16 bytes.
    unsigned char m_key[16] = {};

private:
    C_KVServer m_server;
    int m_index = 0;
};

struct st_Run {
    QTemporaryDir dir;
    std::unique_ptr<QProcess> standin;
    std::unique_ptr<C_KVServerUrls> urls;
    C_BenchCentre centre;
    C_BenchHost host;
    std::vector<QString> large;
    std::vector<QString> small;
    bool ready = false;
};

// A single static object, so the addresses of centre and urls that Setup registers elsewhere stay
// valid until the program ends.
st_Run& Run()
{
    static st_Run run;
    return run;
}

bool WriteRandom(const QString& path, qint64 size, QRandomGenerator& random)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Counted in 4-byte words; the extra word covers sizes that are no multiple of 4. A small file
    // needs 4096 / 4 + 1 = 1025 words and one write of 4096 bytes. A large one uses a block of
    // 1,048,580 bytes and takes 40 writes, the last cut short by chunk.
    std::vector<quint32> block(static_cast<size_t>(qMin<qint64>(size, 1 << 20) / 4 + 1));
    for (qint64 written = 0; written < size;) {
        // Refilled for every chunk, so the content does not repeat within a file.
        random.fillRange(block.data(), static_cast<qsizetype>(block.size()));
        const qint64 chunk = qMin<qint64>(size - written, static_cast<qint64>(block.size() * 4));
        if (file.write(reinterpret_cast<const char*>(block.data()), chunk) != chunk)
            return false;
        written += chunk;
    }
    return true;
}

bool Setup()
{
    st_Run& run = Run();
    if (run.ready)
        return true;
    // Set before the first use of tmppath() here, so that whatever is derived from HOME lies in
    // the temporary folder and not in the user's own.
    qputenv("HOME", run.dir.filePath(QStringLiteral("home")).toLocal8Bit());
    QDir().mkpath(tmppath());
    SetCentreAccess(&run.centre);
    // Comes after the new centre is in place, so that speed settings read from now on come from
    // C_BenchCentre.
    C_KVSlowDown::ForgetSpeedSettings();
    RegisterDataTypes();
    SetDravonixID(15, 0x27);

    run.standin = std::make_unique<QProcess>();
    const int port = StartBenchStandin(*run.standin, run.dir.path(), kLogin + ":" + kPassword);
    if (port == 0)
        return false;
    run.urls = std::make_unique<C_KVServerUrls>(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    SetServiceUrls(run.urls.get());
    C_KVServer::SetSessionVersion(1, QStringLiteral("init"));
    C_KVServer::SetSessionVersion(6, QStringLiteral("default"));
    C_KVServer::SetSessionVersion(3, QStringLiteral("LOGIN"));
    C_KVDataLoginInfo record(kLogin, kPassword);
    C_KVDataBackupInfo backup;
    record.SetBackupInfo(&backup);
    if (run.host.TransferServer().Req_LOGIN(&record) != KVNET_OK)
        return false;

    // The fixed seed gives the same file contents in every run, while one generator shared by all
    // the files makes them differ from each other.
    QRandomGenerator random(20261215);
    const QString data = run.dir.filePath(QStringLiteral("source/"));
    QDir().mkpath(data);
    for (int i = 0; i < kLargeFiles; ++i) {
        run.large.push_back(data + QStringLiteral("large%1.bin").arg(i));
        if (!WriteRandom(run.large.back(), kLargeSize, random))
            return false;
    }
    for (int i = 0; i < kSmallFiles; ++i) {
        run.small.push_back(data + QStringLiteral("small%1.txt").arg(i));
        if (!WriteRandom(run.small.back(), kSmallSize, random))
            return false;
    }
    // The destination folder has to exist before Restore names files in it.
    QDir().mkpath(run.dir.filePath(QStringLiteral("restore")));
    run.ready = true;
    return true;
}

// Rates only: the names ending in Files are files per second, the rest millions of bytes per
// second.
struct st_Figures {
    double largeUp = 0;
    double smallUpFiles = 0;
    double smallUpBytes = 0;
    double largeDown = 0;
    double smallDownFiles = 0;
    double smallDownBytes = 0;
    double openssl = 0;
};

// Divides by 1e6, not by 2^20: 167,772,160 bytes in 2 seconds give 83.9 MB/s. A time of zero gives
// 0 instead of a division by zero.
double MBps(qint64 bytes, qint64 ns)
{
    return ns > 0 ? static_cast<double>(bytes) / 1e6 / (static_cast<double>(ns) / 1e9) : 0;
}

// Uploads the files one after another and leaves one record per file in records, which Restore
// later uses to fetch them. It stops at the first failure, with that file's record already in the
// list.
bool Backup(const std::vector<QString>& files, std::vector<C_KVDataRemoteFileInfo>& records)
{
    C_KVRemoteUpload upload(Run().host);
    for (const QString& path : files) {
        // The record is added before the upload, so Put gets a pointer to the element the caller
        // keeps and not to a temporary.
        records.emplace_back();
        C_KVDataRemoteFileInfo& record = records.back();
        record.SetName(ExtractFileName(path));
        // All files go to one remote folder, so their names alone must tell them apart, as
        // large0.bin and small0.txt do.
        record.SetAbsolutePath(QStringLiteral("/bench/"));
        record.SetDateLastModif(QStringLiteral("2026-12-15 00:00:00"));
        record.SetVaultID(1);
        if (upload.Put(0, path, &record, true, KV3DESCBC) != KVNET_OK)
            return false;
    }
    return true;
}

// Needs the records that a successful Backup filled in, so it can't run first. Large and small
// files share one restore folder, which works because their names differ.
bool Restore(const std::vector<C_KVDataRemoteFileInfo>& records)
{
    C_KVRemoteDownload download(Run().host);
    for (const C_KVDataRemoteFileInfo& record : records) {
        QString destination = Run().dir.filePath(QStringLiteral("restore/")) + record.GetName();
        if (download.Get(0, &record, destination, KVGETROLE_FETCH) != KVNET_OK)
            return false;
    }
    return true;
}

// The same cipher (two-key triple DES, CBC) over the same files by the openssl program.
qint64 OpenSslNs(const unsigned char* key)
{
    // openssl takes the key as hexadecimal text, so the 16 bytes become 32 digits. With -K the key
    // is used as it is, without deriving one from a password.
    QByteArray hexKey = QByteArray(reinterpret_cast<const char*>(key), 16).toHex();
    // The time includes starting the program once for each of the four files.
    QElapsedTimer timer;
    timer.start();
    for (const QString& path : Run().large) {
        QProcess openssl;
        // The encrypted output is thrown away, so no disk writing enters the figure.
        openssl.setStandardOutputFile(QProcess::nullDevice());
        openssl.start(QStringLiteral("openssl"),
            { "enc", "-des-ede-cbc", "-K", QString::fromLatin1(hexKey), "-iv", "0000000000000000", "-nopad", "-in",
                path });
        // Each file gets up to ten minutes. A program that can't be started, runs too long or ends
        // with an error gives -1, which the caller tells apart from a time by its sign.
        if (!openssl.waitForFinished(600000) || openssl.exitCode() != 0)
            return -1;
    }
    return timer.nsecsElapsed();
}

void RemoteVaultBackupRestore(benchmark::State& state)
{
    if (!Setup()) {
        state.SkipWithError("the stand-in or the sign-in failed");
        return;
    }
    st_Figures figures;
    for (auto _ : state) {
        std::vector<C_KVDataRemoteFileInfo> large;
        std::vector<C_KVDataRemoteFileInfo> small;
        // Room is reserved before the timer starts, so the lists do not have to grow while the
        // uploads are timed.
        large.reserve(kLargeFiles);
        small.reserve(kSmallFiles);
        QElapsedTimer timer;
        timer.start();
        if (!Backup(Run().large, large)) {
            state.SkipWithError("a large upload failed");
            return;
        }
        const qint64 largeUpNs = timer.nsecsElapsed();
        timer.restart();
        if (!Backup(Run().small, small)) {
            state.SkipWithError("a small upload failed");
            return;
        }
        const qint64 smallUpNs = timer.nsecsElapsed();
        timer.restart();
        if (!Restore(large)) {
            state.SkipWithError("a large download failed");
            return;
        }
        const qint64 largeDownNs = timer.nsecsElapsed();
        timer.restart();
        if (!Restore(small)) {
            state.SkipWithError("a small download failed");
            return;
        }
        const qint64 smallDownNs = timer.nsecsElapsed();
        // Runs after the transfers because it needs the key that TransferFileKey put into m_key.
        const qint64 opensslNs = OpenSslNs(Run().host.m_key);
        if (opensslNs < 0) {
            state.SkipWithError("openssl enc failed");
            return;
        }
        const qint64 largeBytes = kLargeFiles * kLargeSize;
        const qint64 smallBytes = kSmallFiles * kSmallSize;
        figures.largeUp = MBps(largeBytes, largeUpNs);
        figures.smallUpBytes = MBps(smallBytes, smallUpNs);
        // 10,000 files in 4 seconds give 2500 files per second. For small files this says more
        // than the byte rate, as the cost of each request weighs more than that of the data.
        figures.smallUpFiles = kSmallFiles / (static_cast<double>(smallUpNs) / 1e9);
        figures.largeDown = MBps(largeBytes, largeDownNs);
        figures.smallDownBytes = MBps(smallBytes, smallDownNs);
        figures.smallDownFiles = kSmallFiles / (static_cast<double>(smallDownNs) / 1e9);
        figures.openssl = MBps(largeBytes, opensslNs);
    }
    state.counters["large_up_MBps"] = figures.largeUp;
    state.counters["large_down_MBps"] = figures.largeDown;
    state.counters["small_up_files_s"] = figures.smallUpFiles;
    state.counters["small_down_files_s"] = figures.smallDownFiles;
    state.counters["openssl_enc_MBps"] = figures.openssl;
    // 1 means the upload is as fast as openssl alone; 60 MB/s against 120 gives 0.5. Without an
    // openssl figure the ratio is 0.
    state.counters["upload_to_openssl"] = figures.openssl > 0 ? figures.largeUp / figures.openssl : 0;
    std::printf("\nlarge files (%d x %lld MiB, KV3DESCBC): upload %.1f MB/s, download %.1f MB/s\n", kLargeFiles,
        kLargeSize >> 20, figures.largeUp, figures.largeDown);
    std::printf("small files (%d x %lld B): upload %.0f files/s (%.2f MB/s), download %.0f files/s (%.2f MB/s)\n",
        kSmallFiles, kSmallSize, figures.smallUpFiles, figures.smallUpBytes, figures.smallDownFiles,
        figures.smallDownBytes);
    std::printf("openssl enc -des-ede-cbc of the large files: %.1f MB/s; large upload / openssl = %.2f\n\n",
        figures.openssl, figures.openssl > 0 ? figures.largeUp / figures.openssl : 0);
}
BENCHMARK(RemoteVaultBackupRestore)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
