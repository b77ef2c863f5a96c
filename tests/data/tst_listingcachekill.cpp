// A writer storing into the listing cache is killed at random moments; after each kill the cache
// opens clean and every folder it marks complete lists one whole state of that folder.
#include "KVListingCacheTestKit.h"
#include "KVListingCacheWriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <QTemporaryDir>

#include <random>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace ListingCacheKit;

namespace {
namespace W = ListingCacheWriter;

// The writer started with the generation to store first, its standard output on a pipe.
struct Writer {
    pid_t pid = -1;
    int progress = -1;
};

Writer StartWriter(uint64_t generation)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const QByteArray argument = QByteArray::number(static_cast<qulonglong>(generation));
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        ::execl(KV_CACHE_WRITER, KV_CACHE_WRITER, argument.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    return { pid, fds[0] };
}

// Sizes (generations) of a listing, by name; null when the listing failed.
QMap<QString, uint64_t> Sizes(C_KVDataInfoCachePhysical& cache, const QString& folder)
{
    QMap<QString, uint64_t> sizes;
    for (const QString& entry : ListNames(cache, folder, 1, nullptr, true)) {
        const int equals = entry.lastIndexOf('=');
        sizes.insert(equals < 0 ? entry : entry.left(equals), equals < 0 ? 0 : entry.mid(equals + 1).toULongLong());
    }
    return sizes;
}

QStringList FileNames(const QString& folder, int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << W::FileName(folder, i);
    return names;
}

QSet<uint64_t> Generations(const QMap<QString, uint64_t>& sizes)
{
    QSet<uint64_t> generations;
    for (auto it = sizes.begin(); it != sizes.end(); ++it)
        if (!it.key().endsWith('/'))
            generations.insert(it.value());
    return generations;
}

// What a folder marked complete must list after a kill; complete counts the folders checked.
void CheckCache(
    C_KVDataInfoCachePhysical& cache, uint64_t first, uint64_t last, int round, QMap<QString, int>& complete)
{
    auto isComplete = [&](const QString& folder) {
        const bool marked = cache.IsDirInit(Folder(folder).get(), nullptr);
        if (marked)
            ++complete[folder];
        return marked;
    };
    // Listed whole: one generation.
    for (const auto& [folder, count] : QList<QPair<QString, int>> {
             { "/list", W::kListed }, { "/tree/a", W::kTreeFiles }, { "/tree/b", W::kTreeFiles } }) {
        if (!isComplete(folder))
            continue;
        const QMap<QString, uint64_t> sizes = Sizes(cache, folder);
        EXPECT_EQ(sizes.keys(), FileNames(folder, count)) << "round " << round << " " << folder.toStdString();
        EXPECT_EQ(Generations(sizes).size(), 1) << "round " << round << " " << folder.toStdString();
    }
    if (isComplete("/tree")) {
        EXPECT_EQ(Sizes(cache, "/tree").keys(), (QStringList { "/tree/a/", "/tree/b/", "/tree/x" }))
            << "round " << round;
    }
    // Uploaded one by one in name order: every record, the newer ones first.
    if (isComplete("/up")) {
        const QMap<QString, uint64_t> sizes = Sizes(cache, "/up");
        EXPECT_EQ(sizes.keys(), FileNames("/up", W::kListed)) << "round " << round;
        const QList<uint64_t> generations = sizes.values();
        for (int i = 1; i < generations.size(); ++i)
            EXPECT_GE(generations[i - 1], generations[i]) << "round " << round << " at " << i;
    }
    // Made known by one upload: a complete folder of the chain holds the next link.
    for (uint64_t generation = first; generation <= last; ++generation) {
        const QString folder = W::ChainFolder(generation);
        if (cache.IsDirInit(Folder(folder).get(), nullptr)) {
            EXPECT_EQ(Sizes(cache, folder).keys(), QStringList { folder + "/q/" }) << "round " << round;
        }
        if (isComplete(folder + "/q")) {
            EXPECT_EQ(Sizes(cache, folder + "/q").keys(), QStringList { folder + "/q/r" }) << "round " << round;
        }
    }
}

// A killed process leaves what it wrote in the page cache, so a HOME in memory sees the same files
// after a kill as one on disk, without the waits of the many synchronous writes.
class C_MemoryHome
{
public:
    C_MemoryHome()
        : m_dir(QStringLiteral("/dev/shm/kvcachekill-XXXXXX"))
        , m_oldHome(qgetenv("HOME"))
    {
        if (QDir(QStringLiteral("/dev/shm")).exists() && m_dir.isValid())
            qputenv("HOME", QFile::encodeName(m_dir.path()));
    }
    ~C_MemoryHome() { qputenv("HOME", m_oldHome); }
    C_MemoryHome(const C_MemoryHome&) = delete;
    C_MemoryHome& operator=(const C_MemoryHome&) = delete;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
};

TEST_F(ListingCache, KilledWriterLeavesWholeListings)
{
    const C_MemoryHome memoryHome;
    constexpr int kRounds = 48;
    constexpr uint64_t kGenerationsPerRound = 1000000;
    std::mt19937 random(31);
    QMap<QString, int> complete;
    for (int round = 0; round < kRounds; ++round) {
        const uint64_t first = (round + 1) * kGenerationsPerRound;
        const Writer writer = StartWriter(first);
        ASSERT_GE(writer.pid, 0);
        // Killed after a few steps, at a random moment of the next ones.
        const int steps = 1 + static_cast<int>(random() % (2 * W::STEP_COUNT));
        int seen = 0;
        char byte = 0;
        // Every eighth run outlives the delay after which the record files write back on their own,
        // so that kills also meet lists written back in the middle of a change.
        const bool outlivesWriteBack = round % 8 == 7;
        const qint64 lifetime = 2100 + static_cast<qint64>(random() % 500);
        QElapsedTimer clock;
        clock.start();
        while (
            (outlivesWriteBack ? clock.elapsed() < lifetime : seen < steps) && ::read(writer.progress, &byte, 1) == 1)
            ++seen;
        ::usleep(static_cast<useconds_t>(random() % 8000));
        ::kill(writer.pid, SIGKILL);
        int status = 0;
        ::waitpid(writer.pid, &status, 0);
        while (::read(writer.progress, &byte, 1) == 1)
            ++seen;
        ::close(writer.progress);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the writer ended by itself with "
                                         << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);

        C_KVDataInfoCachePhysical cache(W::kCacheId);
        ASSERT_TRUE(cache.IsLoaded()) << "round " << round;
        ASSERT_FALSE(cache.IsInError()) << "round " << round;
        CheckCache(cache, first, first + seen / W::STEP_COUNT + 1, round, complete);
        if (HasFailure())
            break;
    }
    // The kills must leave complete folders to check, not only folders being written.
    for (const QString& folder : { QString("/list"), QString("/up"), QString("/tree/a") }) {
        RecordProperty(("complete_" + folder.mid(1).replace('/', '_')).toStdString(), complete.value(folder));
        EXPECT_GE(complete.value(folder), kRounds / 4) << folder.toStdString();
    }
}
} // namespace
