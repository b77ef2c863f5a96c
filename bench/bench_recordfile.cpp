// A sorted record file on disk: 1,000,000 file records inserted in random order, then 100,000
// searches by identifier; beside SQLite doing the same with an indexed table of the same texts.
// Each run reports records per second and the peak resident memory of the run.
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataInfoFile.h"
#include "data/KVDataTypes.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVMachineKey.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

// KV_BENCH_RECORDS replaces the default only when it reads as a positive number. Unset, zero,
// negative or non-numeric text all end in 1,000,000, because Qt returns 0 for text it can't
// convert.
const int kRecords
    = qEnvironmentVariableIntValue("KV_BENCH_RECORDS") > 0 ? qEnvironmentVariableIntValue("KV_BENCH_RECORDS") : 1000000;
constexpr int kSearches = 100000;

// Setup installs this as the machine key source, so the key text is the same on every machine and
// in every run.
QString BenchMachineKey()
{
    return QStringLiteral("-1473859201");
}

// Peak resident memory (VmHWM) in MiB, reset at the start of each run.
void ResetPeak()
{
    // Writing 5 here makes Linux set VmHWM back to the present resident size. Without it the mark
    // would keep the highest value since the process started, and a later benchmark would show an
    // earlier one's peak.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Returns the first number after the field name, turned from the kB of /proc into MiB: "VmRSS:
// 204800 kB" gives 200. The name must carry its colon, as it is cut off by length and the rest
// must begin with the number. An unreadable file or an absent field gives 0.
double StatusMiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(static_cast<int>(qstrlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// The run's own peak: above what the input records already take.
double PeakMiB(double base)
{
    return StatusMiB("VmHWM:") - base;
}

// Names spread over a few hundred folders, as a backup's file tree is.
std::vector<C_KVDataFileInfo*> MakeRecords(int n)
{
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[static_cast<size_t>(i)] = i;
    // The fixed seed repeats the same shuffle in every run, so results from different runs can be
    // compared.
    std::mt19937 random(42);
    std::shuffle(order.begin(), order.end(), random);
    std::vector<C_KVDataFileInfo*> records;
    records.reserve(static_cast<size_t>(n));
    // Here i is the record's own number, not its place in the list. Number 1000 becomes "Folder
    // 206/Report 1000.txt" (1000 - 2 * 397 = 206) with size 7000. The number in the name keeps
    // every path different, which the count check in RecordFile and the primary key in SQLite rely
    // on.
    for (int i : order) {
        auto* record = new C_KVDataFileInfo(
            QStringLiteral("/Users/someone/Documents/Folder %1/Report %2.txt").arg(i % 397).arg(i), 100001,
            QStringLiteral("-"));
        record->SetSize(static_cast<uint64_t>(i) * 7);
        record->SetDateLastModif(QStringLiteral("2009-05-12 10:11:12"));
        records.push_back(record);
    }
    return records;
}

// Owns the records through plain pointers and deletes them at program end. Pass it by reference
// only: a copy would delete the same records a second time.
struct s_Records {
    s_Records()
        : all(MakeRecords(kRecords))
    {
    }
    ~s_Records() { qDeleteAll(all); }
    std::vector<C_KVDataFileInfo*> all;
};

// The records are built on the first call and then shared, so the record file and SQLite receive
// the same objects in the same order.
s_Records& Records()
{
    static s_Records records;
    return records;
}

void Setup()
{
    SetMachineKeySource(&BenchMachineKey);
    RegisterDataTypes();
}

void RecordFile(benchmark::State& state)
{
    Setup();
    // Fetched before the loop, so building the records stays out of the timings and their memory
    // is already part of the base.
    const auto& records = Records().all;
    for (auto _ : state) {
        QTemporaryDir dir;
        ResetPeak();
        // Read after the reset and before the record file is opened, so the file's own memory
        // counts towards the peak.
        const double base = StatusMiB("VmRSS:");
        C_KVDataInfoFile file(dir.filePath(QStringLiteral("list")));
        QElapsedTimer timer;
        timer.start();
        for (const C_KVDataFileInfo* record : records)
            file.Add(record);
        // Flush belongs to the timed part, so the work it does is charged to the insertions, as
        // COMMIT is for SQLite.
        file.Flush();
        const double insertSeconds = timer.nsecsElapsed() / 1e9;
        timer.restart();
        int found = 0;
        // Steps of seven spread the searches over the shuffled list. With 1,000,000 records the
        // last position is 99,999 * 7 = 699,993, so no record is searched twice; a smaller list
        // wraps round through the remainder. Each index of 0 or more adds one to found.
        for (int i = 0; i < kSearches; ++i)
            found += file.GetDataInfoIndex(records[static_cast<size_t>(i) * 7 % records.size()]) >= 0;
        const double searchSeconds = timer.nsecsElapsed() / 1e9;
        if (found != kSearches || file.count() != static_cast<unsigned>(kRecords))
            state.SkipWithError("wrong result");
        state.counters["inserts/s"] = kRecords / insertSeconds;
        state.counters["searches/s"] = kSearches / searchSeconds;
        state.counters["peak_MiB"] = PeakMiB(base);
    }
}

// What the record texts alone cost: every insertion writes one.
void SerializeOnly(benchmark::State& state)
{
    Setup();
    const auto& records = Records().all;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        long long bytes = 0;
        for (const C_KVDataFileInfo* record : records)
            bytes += record->Serialize().size();
        // Using the sum keeps the compiler from dropping the serialization as work without a
        // result.
        benchmark::DoNotOptimize(bytes);
        state.counters["texts/s"] = kRecords / (timer.nsecsElapsed() / 1e9);
    }
}

// Accepts the three codes that mean success: OK from exec, DONE from a finished insert, ROW from a
// query with a result. Call it straight after the statement it checks, because sqlite3_errmsg
// describes the connection's most recent call. It marks the run as failed but does not leave the
// caller's loop.
void Check(int rc, sqlite3* db, benchmark::State& state)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        state.SkipWithError(sqlite3_errmsg(db));
}

// The same texts under the same identifiers, in one transaction, with an index on the identifier.
void SQLite(benchmark::State& state)
{
    Setup();
    const auto& records = Records().all;
    for (auto _ : state) {
        QTemporaryDir dir;
        ResetPeak();
        const double base = StatusMiB("VmRSS:");
        sqlite3* db = nullptr;
        sqlite3_open(dir.filePath(QStringLiteral("list.db")).toUtf8().constData(), &db);
        Check(sqlite3_exec(db, "CREATE TABLE list(id TEXT PRIMARY KEY, text TEXT)", nullptr, nullptr, nullptr), db,
            state);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO list VALUES(?, ?)", -1, &insert, nullptr);
        QElapsedTimer timer;
        timer.start();
        // Without an open transaction SQLite would commit each insert on its own, and the figure
        // would mostly measure those commits.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const C_KVDataFileInfo* record : records) {
            const QByteArray id = record->GetID().toUtf8();
            const QByteArray text = record->Serialize().toUtf8();
            // SQLITE_TRANSIENT makes SQLite take its own copy, as id and text are destroyed at the
            // end of each pass.
            sqlite3_bind_text(insert, 1, id.constData(), id.size(), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, text.constData(), text.size(), SQLITE_TRANSIENT);
            Check(sqlite3_step(insert), db, state);
            // A statement that has been stepped must be reset before new values can be bound to
            // it.
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        const double insertSeconds = timer.nsecsElapsed() / 1e9;
        sqlite3_stmt* search = nullptr;
        sqlite3_prepare_v2(db, "SELECT text FROM list WHERE id = ?", -1, &search, nullptr);
        timer.restart();
        int found = 0;
        for (int i = 0; i < kSearches; ++i) {
            // The same stride as in RecordFile, so both look up the same records in the same
            // order.
            const QByteArray id = records[static_cast<size_t>(i) * 7 % records.size()]->GetID().toUtf8();
            sqlite3_bind_text(search, 1, id.constData(), id.size(), SQLITE_TRANSIENT);
            found += sqlite3_step(search) == SQLITE_ROW;
            sqlite3_reset(search);
        }
        const double searchSeconds = timer.nsecsElapsed() / 1e9;
        // Both statements must be finalized before the close, since sqlite3_close refuses a
        // connection that still has open statements.
        sqlite3_finalize(search);
        sqlite3_finalize(insert);
        sqlite3_close(db);
        if (found != kSearches)
            state.SkipWithError("wrong result");
        state.counters["inserts/s"] = kRecords / insertSeconds;
        state.counters["searches/s"] = kSearches / searchSeconds;
        state.counters["peak_MiB"] = PeakMiB(base);
    }
}

} // namespace

// One iteration is one complete fill and search, so the counters come from that single pass.
BENCHMARK(RecordFile)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(SerializeOnly)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(SQLite)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
