// The first message list of a 2 GiB mail folder of 50,000 messages with its summary, read cold (the
// mbox dropped from the page cache) and warm, beside grep -c '^From ' over the same file in the same
// run. Only header blocks are read, so the list should cost no more than grep warm; the peak memory
// (maxrss) does not grow with the mbox.
#include "core/KVCoreLayer.h"
#include "foundation/KVPaths.h"
#include "sources/mail/C_KVThunderbirdScan.h"

#include <QFileInfo>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Writes a mail profile with one large mbox and its summary under a temporary HOME, then times the
// first message list against grep over the same mbox. Both benchmarks share that folder, which is
// built on first use and usable only if its ok flag is set. Before each pass, with the clock
// paused, the mbox is either dropped from the page cache or read into it. The core layer is
// installed during static initialisation, ahead of any benchmark.
constexpr int kMessages = 50000;
// 2146435072 / 50000 rounds down to 42928 bytes, so the mbox comes to 2146400000 bytes, just under
// 2 GiB, and its offsets still fit a signed 32-bit number.
constexpr qint64 kMessageSize = (2047LL << 20) / kMessages;

// ok stays false until the last file is written, so a half-made folder is never measured. The
// temporary directory goes away with the object at the end of the process.
struct s_Folder {
    QTemporaryDir home;
    QString mbox;
    bool ok = false;
};

// Makes the parent folders first, as QFile does not; a failed open or a short write gives false.
bool Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

s_Folder& Folder()
{
    static s_Folder folder;
    static bool made = false;
    if (made)
        return folder;
    // Set before the work starts, so a failed build is not tried again; later callers get the same
    // folder with ok still false.
    made = true;
    qputenv("HOME", folder.home.path().toUtf8());
    const QString base = folder.home.path() + "/.thunderbird/";
    const QString profile = base + "bench.default/";
    const QString local = profile + "Mail/Local Folders/";
    folder.mbox = local + "Inbox";
    // The summary is Mork text: the opening dictionary gives columns the hex ids used below, 87
    // being the size, and the table left open here takes one row per message.
    QByteArray summary = "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n< <(a=c)>\n"
                         "  (80=ns:msg:db:row:scope:msgs:all)(87=size)(96=ns:msg:db:table:kind:msgs)>\n"
                         "{1:^80 {(k^96:c)(s=9)}\n";
    QFile mbox(folder.mbox);
    // The mbox is opened directly and not through Write, so its folder has to exist by then.
    QDir().mkpath(local);
    if (!Write(base + "profiles.ini", "[Profile0]\nName=default\nIsRelative=1\nPath=bench.default\n")
        || !Write(profile + "prefs.js",
            "user_pref(\"mail.server.server1.directory-rel\", \"[ProfD]Mail/Local Folders\");\n"
            "user_pref(\"mail.server.server1.name\", \"Local Folders\");\n"
            "user_pref(\"mail.server.server1.type\", \"none\");\n")
        || !mbox.open(QIODevice::WriteOnly))
        return folder;
    // No filler line begins with "From ", so grep's count equals the number of messages.
    const QByteArray body = QByteArray(75, 'x') + '\n';
    for (int i = 0; i < kMessages; ++i) {
        QByteArray message = "From - Mon Jan 01 10:00:00 2024\nX-Mozilla-Status: 0001\nX-Mozilla-Status2: 00000000\n"
                             "From: Sender "
            + QByteArray::number(i)
            + " <sender@example.org>\nTo: someone@example.org\nDate: Mon, 01 Jan 2024 10:00:00 +0000\n"
              "Subject: =?UTF-8?B?w6l0w6k=?= message "
            + QByteArray::number(i) + "\nMessage-ID: <" + QByteArray::number(i) + "@example.org>\n\n";
        // Stops with 1 to 76 bytes still to fill; the last line takes up to 75 letters and its
        // newline, which brings each message to exactly kMessageSize.
        while (message.size() + body.size() < kMessageSize)
            message += body;
        message += QByteArray(kMessageSize - message.size() - 1, 'y') + '\n';
        // The position must be read before the message is written, as it is the row's key. The
        // first two rows are [0(^87=a7b0)] and [a7b0(^87=a7b0)], a7b0 being 42928 in hex.
        summary += "[" + QByteArray::number(mbox.pos(), 16) + "(^87=" + QByteArray::number(message.size(), 16) + ")]\n";
        if (mbox.write(message) != message.size())
            return folder;
    }
    // Closing flushes the buffered tail, so the mbox is whole before its summary is written.
    mbox.close();
    summary += "}\n";
    folder.ok = Write(folder.mbox + ".msf", summary);
    return folder;
}

// Syncs first because the kernel does not drop pages that still wait to be written; offset and
// length 0 mean the whole file. A file that cannot be opened is left as it is.
void DropFromCache(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// Brings the whole file into the page cache, as a first grep does.
void ReadThrough(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        while (!file.read(1 << 20).isEmpty()) { }
}

void Report(benchmark::State& state)
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives maxrss in KiB. It is the peak since the process began, so it never falls from
    // one benchmark to the next, and grep, a child process, is not in it.
    state.counters["maxrss_MB"] = double(usage.ru_maxrss) / 1024.0;
    // One pass counts as 2146.4 MB; kIsRate divides the sum by the measured time.
    state.counters["MB/s"] = benchmark::Counter(
        double(kMessageSize) * kMessages / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FirstMessageList(benchmark::State& state)
{
    s_Folder& folder = Folder();
    const bool cold = state.range(0) != 0;
    if (!folder.ok) {
        state.SkipWithError("the folder could not be written");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Removes what an earlier pass may have stored there, so each pass has to make its list
        // anew.
        QDir(userpath() + "MailsData").removeRecursively();
        if (cold)
            DropFromCache(folder.mbox);
        else
            ReadThrough(folder.mbox);
        state.ResumeTiming();
        // The path joins the server name from prefs.js and the mbox's file name.
        QString name = "Local Folders/Inbox/";
        QString list;
        if (!C_KVThunderbirdScan().GetThunderbirdMessageList(name, list, false)) {
            state.SkipWithError("no list");
            return;
        }
    }
    state.SetLabel(cold ? "cold" : "warm");
    Report(state);
}

void BM_GrepFromLines(benchmark::State& state)
{
    s_Folder& folder = Folder();
    const bool cold = state.range(0) != 0;
    if (!folder.ok) {
        state.SkipWithError("the folder could not be written");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (cold)
            DropFromCache(folder.mbox);
        else
            ReadThrough(folder.mbox);
        state.ResumeTiming();
        QProcess grep;
        grep.start("grep", { "-c", "^From ", folder.mbox });
        grep.waitForFinished(-1);
        // Proves that grep ran and read the whole mbox. The "From:" header lines do not count, as
        // the pattern wants a space after the word.
        if (grep.readAllStandardOutput().trimmed() != QByteArray::number(kMessages)) {
            state.SkipWithError("grep counted otherwise");
            return;
        }
    }
    state.SetLabel(cold ? "grep cold" : "grep warm");
    Report(state);
}

const bool g_layers = KVInstallCoreLayer();

} // namespace

// Real time is needed because waiting for the disk, or for grep as a child process, uses no
// processor time in this thread.
BENCHMARK(BM_FirstMessageList)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GrepFromLines)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
