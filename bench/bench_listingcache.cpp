// The listing cache: a tree of folders and files stored as a whole listing, listed again whole and
// searched record by record; beside SQLite doing the same with a table of the same texts indexed by
// identifier and by parent folder. Each run reports records per second.
#include "data/C_KVDataContainer.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataInfoCachePhysical.h"
#include "data/KVDataTypes.h"
#include "data/s_KVLISTOptions.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVMachineKey.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <vector>

namespace {

// Stores one tree of records, lists it back from the top folder and looks up 20,000 identifiers,
// first through the cache and then through SQLite. Both benchmarks call Setup, borrow records from
// the same static tree and start each pass with an empty store in a new temporary directory. Each
// phase has its own timer reading, from which the rates are worked out, so preparation and cleanup
// stay out of them. A pass counts only if the listing returns the whole tree and each search finds
// its record.
const int kFolders
    = qEnvironmentVariableIntValue("KV_BENCH_FOLDERS") > 0 ? qEnvironmentVariableIntValue("KV_BENCH_FOLDERS") : 40;
// With the default 40 folders the tree has 40 + 40 * 500 = 20,040 records.
constexpr int kFilesPerFolder = 500;
constexpr int kSearches = 20000;

// A fixed text, so that the key does not depend on the machine running the benchmark.
QString BenchMachineKey()
{
    return QStringLiteral("-1473859201");
}

// Owns the records; the benchmarks only borrow raw pointers. Files are appended folder by folder,
// and both benchmarks rely on that order: file f of folder d is at d * 500 + f, so file 20 of
// folder 3 is at 1520.
struct s_Tree {
    s_Tree()
    {
        for (int d = 0; d < kFolders; ++d) {
            const QString folder = QStringLiteral("/Documents/Folder %1").arg(d);
            folders.emplace_back(new C_KVDataFolderInfo(folder, -1, QStringLiteral("-")));
            for (int f = 0; f < kFilesPerFolder; ++f) {
                auto* file = new C_KVDataFileInfo(
                    QStringLiteral("%1/Report %2.txt").arg(folder).arg(f), -1, QStringLiteral("-"));
                file->SetSize(static_cast<uint64_t>(f) * 7);
                file->SetDateLastModif(QStringLiteral("2009-05-12 10:11:12"));
                files.emplace_back(file);
            }
        }
    }
    std::vector<std::unique_ptr<C_KVDataFolderInfo>> folders;
    std::vector<std::unique_ptr<C_KVDataFileInfo>> files;
    // The parent "/Documents" is not a record of the tree, so a correct listing must leave it out
    // to match this count.
    size_t Count() const { return folders.size() + files.size(); }
};

// Built on the first call, which both benchmarks make before starting a timer.
const s_Tree& Tree()
{
    static const s_Tree tree;
    return tree;
}

// Must come before records are stored or rebuilt from their texts, so both benchmarks call it
// first.
void Setup()
{
    SetMachineKeySource(&BenchMachineKey);
    RegisterDataTypes();
}

void ListingCache(benchmark::State& state)
{
    Setup();
    const s_Tree& tree = Tree();
    for (auto _ : state) {
        // Declared ahead of the cache, so it is destroyed after it and the directory is removed
        // last.
        QTemporaryDir home;
        // Set before the cache is constructed, so that a path taken from HOME falls inside this
        // pass's directory.
        qputenv("HOME", home.path().toUtf8());
        C_KVDataInfoCachePhysical cache(1);
        C_KVDataContainer listing(true, false);
        C_KVDataFolderInfo documents(QStringLiteral("/Documents"), -1, QStringLiteral("-"));
        // A recursive listing names each folder before what it holds.
        for (size_t d = 0; d < tree.folders.size(); ++d) {
            listing.Add(tree.folders[d].get());
            for (int f = 0; f < kFilesPerFolder; ++f)
                listing.Add(tree.files[d * kFilesPerFolder + static_cast<size_t>(f)].get());
        }
        QElapsedTimer timer;
        timer.start();
        const bool stored = cache.AddList(&documents, nullptr, &listing, true);
        const double storeSeconds = timer.nsecsElapsed() / 1e9;

        s_KVLISTOptions options;
        // Depth 0 has to bring back the whole tree here, not just the folders directly below: the
        // check further down expects every record.
        options.depth = 0;
        timer.restart();
        I_KVDataContainer* out = nullptr;
        const bool listed = cache.List(&documents, nullptr, out, options);
        // Takes over the container that List handed back through the reference; it is freed at the
        // end of the pass, outside the listing time.
        std::unique_ptr<I_KVDataContainer> owned(out);
        const double listSeconds = timer.nsecsElapsed() / 1e9;

        timer.restart();
        int found = 0;
        for (int i = 0; i < kSearches; ++i) {
            // Steps of 7 spread the lookups over the folders. With 20,000 files, 7 shares no
            // factor with the count, so each file is asked for once: i = 3000 gives 21000 % 20000
            // = 1000.
            std::unique_ptr<I_KVDataInfo> record(
                cache.Exists(tree.files[static_cast<size_t>(i) * 7 % tree.files.size()].get()));
            found += record != nullptr;
        }
        const double searchSeconds = timer.nsecsElapsed() / 1e9;
        // The order matters: the container is read only once storing and listing have both
        // reported success.
        if (!stored || !listed || owned->Count() != tree.Count() || found != kSearches)
            state.SkipWithError("wrong result");
        state.counters["stored/s"] = tree.Count() / storeSeconds;
        state.counters["listed/s"] = tree.Count() / listSeconds;
        state.counters["searches/s"] = kSearches / searchSeconds;
    }
}

// sqlite3_exec reports success as OK, while sqlite3_step reports it as DONE or ROW, so all three
// pass.
void Check(int rc, sqlite3* db, benchmark::State& state)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        state.SkipWithError(sqlite3_errmsg(db));
}

// The same records as texts, each under its identifier and its parent folder's identifier, stored in
// one transaction; the listing reads each folder's children by parent, the searches by identifier.
void SQLite(benchmark::State& state)
{
    Setup();
    const s_Tree& tree = Tree();
    for (auto _ : state) {
        QTemporaryDir dir;
        sqlite3* db = nullptr;
        sqlite3_open(dir.filePath(QStringLiteral("cache.db")).toUtf8().constData(), &db);
        Check(sqlite3_exec(
                  db, "CREATE TABLE rec(id TEXT PRIMARY KEY, parent TEXT, text TEXT)", nullptr, nullptr, nullptr),
            db, state);
        Check(sqlite3_exec(db, "CREATE INDEX rec_parent ON rec(parent)", nullptr, nullptr, nullptr), db, state);
        sqlite3_stmt* insert = nullptr;
        // A repeated identifier would replace the earlier row, and the listing would then fall
        // short of the tree's count.
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO rec VALUES(?, ?, ?)", -1, &insert, nullptr);
        auto store = [&](const I_KVDataInfo* record) {
            const QByteArray id = record->GetID().toUtf8();
            const QByteArray parent = record->GetAbsolutePath().toUtf8();
            const QByteArray text = record->Serialize().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes at once. The three arrays die when the
            // lambda returns, while the bindings remain on the statement.
            sqlite3_bind_text(insert, 1, id.constData(), id.size(), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, parent.constData(), parent.size(), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, text.constData(), text.size(), SQLITE_TRANSIENT);
            Check(sqlite3_step(insert), db, state);
            // A statement that has been stepped must be reset before new values can be bound for
            // the next record.
            sqlite3_reset(insert);
        };
        QElapsedTimer timer;
        timer.start();
        // Without the explicit transaction each insert would commit by itself, and the store rate
        // would mostly measure commits.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (size_t d = 0; d < tree.folders.size(); ++d) {
            store(tree.folders[d].get());
            for (int f = 0; f < kFilesPerFolder; ++f)
                store(tree.files[d * kFilesPerFolder + static_cast<size_t>(f)].get());
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        const double storeSeconds = timer.nsecsElapsed() / 1e9;

        sqlite3_stmt* children = nullptr;
        sqlite3_prepare_v2(db, "SELECT text FROM rec WHERE parent = ?", -1, &children, nullptr);
        timer.restart();
        size_t listed = 0;
        // Parents still to be read, used as a stack. The walk starts from a path text, not from a
        // record, and the trailing slash is needed to match the parent column.
        std::vector<QByteArray> pending { QByteArray("/Documents/") };
        while (!pending.empty()) {
            // Copied before pop_back, which destroys the element.
            const QByteArray parent = pending.back();
            pending.pop_back();
            sqlite3_bind_text(children, 1, parent.constData(), parent.size(), SQLITE_TRANSIENT);
            while (sqlite3_step(children) == SQLITE_ROW) {
                QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(children, 0)));
                I_KVSerialize* built = nullptr;
                // Rebuilding the object is part of the timed work, since the cache also hands back
                // records and not texts.
                C_KVSerialize::BuildOject(text, &built);
                std::unique_ptr<I_KVSerialize> record(built);
                ++listed;
                // Only folders are queued for another query, so 40 folders cost 41 queries however
                // many files they hold. The folder's absolute name must equal the parent text
                // stored with its children.
                if (auto* folder = dynamic_cast<C_KVDataFolderInfo*>(record.get()))
                    pending.push_back((folder->GetAbsoluteName()).toUtf8());
            }
            sqlite3_reset(children);
        }
        const double listSeconds = timer.nsecsElapsed() / 1e9;

        sqlite3_stmt* search = nullptr;
        sqlite3_prepare_v2(db, "SELECT text FROM rec WHERE id = ?", -1, &search, nullptr);
        timer.restart();
        int found = 0;
        for (int i = 0; i < kSearches; ++i) {
            // Follows the same sequence of files as the cache benchmark, so both look up the same
            // records.
            const QByteArray id = tree.files[static_cast<size_t>(i) * 7 % tree.files.size()]->GetID().toUtf8();
            sqlite3_bind_text(search, 1, id.constData(), id.size(), SQLITE_TRANSIENT);
            if (sqlite3_step(search) == SQLITE_ROW) {
                QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(search, 0)));
                I_KVSerialize* built = nullptr;
                C_KVSerialize::BuildOject(text, &built);
                std::unique_ptr<I_KVSerialize> record(built);
                found += record != nullptr;
            }
            sqlite3_reset(search);
        }
        const double searchSeconds = timer.nsecsElapsed() / 1e9;
        // Statements are finalized before the close, because sqlite3_close refuses a connection
        // that still has open ones.
        sqlite3_finalize(search);
        sqlite3_finalize(children);
        sqlite3_finalize(insert);
        sqlite3_close(db);
        if (listed != tree.Count() || found != kSearches)
            state.SkipWithError("wrong result");
        state.counters["stored/s"] = tree.Count() / storeSeconds;
        state.counters["listed/s"] = listed / listSeconds;
        state.counters["searches/s"] = kSearches / searchSeconds;
    }
}

} // namespace

// One pass is enough, as the rates come from the timers inside it and each pass builds a complete
// store.
BENCHMARK(ListingCache)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(SQLite)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
