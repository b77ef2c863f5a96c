// Upload and download of a 256 MiB body to the stand-in service over loopback through the client's
// transport, beside the curl program doing the same requests to the same stand-in in the same run.
#include "bench/KVBenchLayers.h"
#include "bench/KVBenchStandin.h"
#include "service/C_KVNet.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

// The layers are installed before any benchmark runs.
[[maybe_unused]] const bool g_layersInstalled = kvbench::InstallLayers();

namespace {
// All four benchmarks move this many bytes a pass, 268435456, so their rates compare directly.
constexpr qint64 kBodySize = 256LL << 20;
constexpr int kIterations = 5;

// State shared by all benchmarks and filled by Setup. The directory is declared first and so
// destroyed last, after the process that works in it.
struct st_Run {
    QTemporaryDir dir;
    std::unique_ptr<QProcess> standin;
    QString base;
    QString ticket;
    QString body;
    QString zormit;
    bool ready = false;
};

st_Run& Run()
{
    static st_Run run;
    return run;
}

// The base ends in a slash and is empty until Setup has found the port, so Setup has to come
// first.
QString Main()
{
    return Run().base + QStringLiteral("gate/vexgargate.php");
}

// The last two characters are control codes 5 and 3. They must stay equal to the four bytes Setup
// writes to the file that curl reads.
QString Identity()
{
    return QString(QChar('K')) + QChar('V') + QChar(5) + QChar(3);
}

// Does its work once: later calls return at the ready flag. That flag is set only at the end, so
// after a failure the next benchmark starts over with a new process.
bool Setup()
{
    st_Run& run = Run();
    if (run.ready)
        return true;
    run.standin = std::make_unique<QProcess>();
    const int port = StartBenchStandin(*run.standin, run.dir.path(), QStringLiteral("bench@example.org:bench"));
    if (port == 0)
        return false;
    run.base = QStringLiteral("http://127.0.0.1:%1/").arg(port);

    QMap<QString, QString> fields { { "ZORMIT", Identity() }, { "command", "LOGIN" }, { "param1", "bench@example.org" },
        { "param2", "bench" } };
    C_KVNet net;
    QString reply;
    // Transport success alone is not enough: the service must also answer "1" for the login to
    // count.
    if (net.RequestForm(0, Main(), nullptr, &fields, QString(), reply, QString(), true) != KVNET_OK || reply != "1")
        return false;
    // Can be read only after the login. curl has to send the ticket as a field of its own, while
    // the fields given to C_KVNet here leave it out.
    run.ticket = C_KVNet::GetVexgarTicket();

    run.body = run.dir.filePath(QStringLiteral("body.bin"));
    QFile body(run.body);
    if (!body.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, '\0');
    // Takes the top byte of a product that wraps at 32 bits, giving 0, 158, 60 for the first
    // three, so that the block is not one repeated byte.
    for (int i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>((i * 2654435761u) >> 24);
    // 256 blocks of 1 MiB; the body size must stay a multiple of the block, or the file would come
    // out larger than kBodySize.
    for (qint64 written = 0; written < kBodySize; written += block.size())
        body.write(block);
    body.close();
    // curl reads the identity field from a file: it holds a control character.
    run.zormit = run.dir.filePath(QStringLiteral("zormit"));
    QFile zormit(run.zormit);
    zormit.open(QIODevice::WriteOnly);
    zormit.write(QByteArray("KV\x05\x03", 4));
    run.ready = true;
    return true;
}

// --fail turns an HTTP error status into a failing exit code, without which an error page would
// pass for a transfer. The empty Expect header stops curl from waiting for a go-ahead before it
// sends a large body. "=<" sends the file's content as a plain field, where "=@" would send it as
// a file upload.
QStringList CurlFields(const QString& command, const QString& name)
{
    return { "-s", "-S", "--fail", "-H", "Expect:", "-F", "ZORMIT=<" + Run().zormit, "-F", "command=" + command, "-F",
        "VEXGARTICKET=" + Run().ticket, "-F", "param1=/bench/", "-F", "param2=" + name };
}

// Succeeds only if curl ended by itself with code 0 within ten minutes. Its error text still
// reaches the terminal, as only standard output is discarded.
bool RunCurl(const QStringList& arguments)
{
    QProcess curl;
    curl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    curl.setStandardOutputFile(QProcess::nullDevice());
    curl.start(QStringLiteral("curl"), arguments);
    return curl.waitForFinished(600000) && curl.exitStatus() == QProcess::NormalExit && curl.exitCode() == 0;
}

// Serves as the timed upload and also, untimed, to put the file in place that both download
// benchmarks fetch. Its fields mirror those of the curl upload.
e_KVNetResult Upload(const QString& name)
{
    QMap<QString, QString> fields { { "ZORMIT", Identity() }, { "command", "PUT" }, { "param1", "/bench/" },
        { "param2", name }, { "option1", "O" } };
    const QMap<QString, QString> files { { "file", Run().body } };
    C_KVNet net;
    QString reply;
    return net.RequestForm(0, Main(), &files, &fields, QString(), reply, QString(), false);
}

// Totals for one tool in one direction. The mean is taken as all bytes over all seconds, so a slow
// pass weighs by its length; best is the fastest single pass in bytes per second.
struct st_Rate {
    double best = 0;
    double bytes = 0;
    double seconds = 0;
};

// Keyed by names such as "upload kvnet". main puts the same keys together from direction and tool,
// so a name changed in only one place would drop that line from the summary.
std::map<std::string, st_Rate>& Rates()
{
    static std::map<std::string, st_Rate> rates;
    return rates;
}

// Call once per successful pass: with manual time, the benchmark knows only the duration given
// here. 256 MiB in 0.5 s, for example, enters as 512 MiB/s.
void Record(benchmark::State& state, const char* name, qint64 bytes, qint64 elapsedNs)
{
    const double seconds = static_cast<double>(elapsedNs) / 1e9;
    state.SetIterationTime(seconds);
    // The setter replaces the total, so the bytes counted so far are added in.
    state.SetBytesProcessed(state.bytes_processed() + bytes);
    st_Rate& rate = Rates()[name];
    rate.best = std::max(rate.best, static_cast<double>(bytes) / seconds);
    rate.bytes += static_cast<double>(bytes);
    rate.seconds += seconds;
}

void BM_UploadKVNet(benchmark::State& state)
{
    if (!Setup()) {
        state.SkipWithError("stand-in not ready");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (Upload(QStringLiteral("kvnet.bin")) != KVNET_OK) {
            state.SkipWithError("upload failed");
            return;
        }
        Record(state, "upload kvnet", kBodySize, timer.nsecsElapsed());
    }
}

void BM_UploadCurl(benchmark::State& state)
{
    if (!Setup()) {
        state.SkipWithError("stand-in not ready");
        return;
    }
    for (auto _ : state) {
        QStringList arguments = CurlFields(QStringLiteral("PUT"), QStringLiteral("curl.bin"));
        arguments << "-F"
                  << "option1=O"
                  << "-F"
                  << "file=@" + Run().body << "-o"
                  << "/dev/null" << Main();
        // Started after the arguments are built, but curl's own process start counts in its time.
        QElapsedTimer timer;
        timer.start();
        if (!RunCurl(arguments)) {
            state.SkipWithError("curl upload failed");
            return;
        }
        Record(state, "upload curl", kBodySize, timer.nsecsElapsed());
    }
}

void BM_DownloadKVNet(benchmark::State& state)
{
    // The source is uploaded before the loop, so its transfer is not part of the download time.
    if (!Setup() || Upload(QStringLiteral("source.bin")) != KVNET_OK) {
        state.SkipWithError("stand-in not ready");
        return;
    }
    const QString target = Run().dir.filePath(QStringLiteral("kvnet.out"));
    for (auto _ : state) {
        QMap<QString, QString> fields { { "ZORMIT", Identity() }, { "command", "GET" }, { "param1", "/bench/" },
            { "param2", "source.bin" } };
        C_KVNet net;
        QByteArray reply;
        QElapsedTimer timer;
        timer.start();
        if (net.RequestForm(0, Main(), nullptr, &fields, target, reply, QString(), false) != KVNET_OK
            || QFile(target).size() != kBodySize) {
            state.SkipWithError("download failed");
            return;
        }
        Record(state, "download kvnet", kBodySize, timer.nsecsElapsed());
    }
    QFile::remove(target);
}

void BM_DownloadCurl(benchmark::State& state)
{
    if (!Setup() || Upload(QStringLiteral("source.bin")) != KVNET_OK) {
        state.SkipWithError("stand-in not ready");
        return;
    }
    const QString target = Run().dir.filePath(QStringLiteral("curl.out"));
    for (auto _ : state) {
        QStringList arguments = CurlFields(QStringLiteral("GET"), QStringLiteral("source.bin"));
        arguments << "-o" << target << Main();
        QElapsedTimer timer;
        timer.start();
        if (!RunCurl(arguments) || QFile(target).size() != kBodySize) {
            state.SkipWithError("curl download failed");
            return;
        }
        Record(state, "download curl", kBodySize, timer.nsecsElapsed());
    }
    // Frees 256 MiB in the temporary folder, which otherwise lasts until the process ends.
    QFile::remove(target);
}

// Alternating the two tools keeps a warm-up or a busy neighbour from favouring one of them.
BENCHMARK(BM_UploadCurl)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadKVNet)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadCurl)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadKVNet)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto& rates = Rates();
    for (const char* direction : { "upload", "download" }) {
        const st_Rate ours = rates[std::string(direction) + " kvnet"];
        const st_Rate curl = rates[std::string(direction) + " curl"];
        // Without figures for both tools, as when a filter leaves one out or it failed, there is
        // nothing to compare and the division would be by zero.
        if (ours.seconds <= 0 || curl.seconds <= 0)
            continue;
        const double oursMean = ours.bytes / ours.seconds;
        const double curlMean = curl.bytes / curl.seconds;
        // The first ratio compares means: 450 against 500 MiB/s prints 0.90. The target is only
        // printed; missing it does not change the exit code.
        std::printf("%-8s C_KVNet %.0f MiB/s (best %.0f), curl %.0f MiB/s (best %.0f): ratio %.2f (best to best %.2f),"
                    " target 0.90\n",
            direction, oursMean / (1 << 20), ours.best / (1 << 20), curlMean / (1 << 20), curl.best / (1 << 20),
            oursMean / curlMean, ours.best / curl.best);
    }
    // No process exists if no benchmark ran Setup. Otherwise it is asked to end and given five
    // seconds.
    if (Run().standin) {
        Run().standin->terminate();
        Run().standin->waitForFinished(5000);
    }
    return 0;
}
