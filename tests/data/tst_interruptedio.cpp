// Saves of the record queue and of the record file while signals keep arriving. On a slow or network
// file system a signal can interrupt a positioned read or write before it moves a byte (EINTR) or cut
// it short; here, while a storm is on, every pread and pwrite of the test's thread takes its turn:
// interrupted by a real signal (a handler installed without SA_RESTART) and answering EINTR, cut to
// half its buffer, or let through. The saves succeed and what was saved reads back the same.
#include "data/C_KVDataQueue.h"
#include "tests/data/KVQStringPrint.h"
#include "tests/data/KVRecordFileTestKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

std::atomic<int> g_delivered { 0 };
thread_local bool t_storm = false;
thread_local unsigned t_calls = 0;

void CountSignal(int)
{
    g_delivered.fetch_add(1);
}

// 0: interrupt the call before it moves a byte, 1: let half of it through, 2: let it through.
int NextTurn()
{
    return t_storm ? static_cast<int>(t_calls++ % 3) : 2;
}

template <typename Call, typename Buffer> ssize_t Stormy(Call real, int fd, Buffer buffer, size_t length, off_t offset)
{
    switch (NextTurn()) {
    case 0:
        ::raise(SIGUSR2);
        errno = EINTR;
        return -1;
    case 1:
        return real(fd, buffer, length > 1 ? length / 2 : length, offset);
    default:
        return real(fd, buffer, length, offset);
    }
}

using PWrite = ssize_t (*)(int, const void*, size_t, off_t);
using PRead = ssize_t (*)(int, void*, size_t, off_t);

template <typename T> T Next(const char* name)
{
    return reinterpret_cast<T>(::dlsym(RTLD_NEXT, name));
}

} // namespace

// The product's positioned reads and writes come here first (a definition in the program goes before
// the C library's); outside a storm they pass straight through.
extern "C" ssize_t pwrite(int fd, const void* buffer, size_t length, off_t offset)
{
    static const PWrite real = Next<PWrite>("pwrite");
    return Stormy(real, fd, buffer, length, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* buffer, size_t length, off_t offset)
{
    static const PWrite real = Next<PWrite>("pwrite64");
    return Stormy(real, fd, buffer, length, offset);
}

extern "C" ssize_t pread(int fd, void* buffer, size_t length, off_t offset)
{
    static const PRead real = Next<PRead>("pread");
    return Stormy(real, fd, buffer, length, offset);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t length, off_t offset)
{
    static const PRead real = Next<PRead>("pread64");
    return Stormy(real, fd, buffer, length, offset);
}

namespace {

// While it lives, the calls of this thread are interrupted in turn.
class C_SignalStorm
{
public:
    C_SignalStorm()
    {
        struct sigaction action = {};
        action.sa_handler = CountSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ::sigaction(SIGUSR2, &action, &m_old);
        g_delivered.store(0);
        t_calls = 0;
        t_storm = true;
    }
    ~C_SignalStorm()
    {
        t_storm = false;
        ::sigaction(SIGUSR2, &m_old, nullptr);
    }
    C_SignalStorm(const C_SignalStorm&) = delete;
    C_SignalStorm& operator=(const C_SignalStorm&) = delete;

private:
    struct sigaction m_old = {};
};

class InterruptedIO : public kvrecords::C_RecordTest
{
};

QStringList TakeAll(QList<I_KVDataInfo*> records)
{
    QStringList names;
    for (I_KVDataInfo* record : records) {
        names << (record ? record->GetID() : QStringLiteral("<null>"));
        delete record;
    }
    return names;
}

} // namespace

TEST_F(InterruptedIO, AQueueSavedAndReopenedUnderSignalsKeepsEveryRecord)
{
    const QString path = m_home.Sub(QStringLiteral("recovery/ScanQueue"));
    constexpr int kFlags = KVQUEUE_PERSISTENT | KVQUEUE_ON_DISK;
    QStringList names;
    for (int i = 0; i < 40; ++i)
        names << QStringLiteral("/storm/%1/f%2").arg(i).arg(QString(i * 7, QLatin1Char('x')));
    {
        C_SignalStorm storm;
        C_KVDataQueue queue(path, 0x10000, kFlags);
        for (const QString& name : names)
            ASSERT_TRUE(queue.Enqueue(kvrecords::Folder(name).get())) << name.toStdString();
        EXPECT_EQ(queue.count(), names.size());
    }
    const int written = g_delivered.load();
    EXPECT_GT(written, 0);

    C_SignalStorm storm;
    C_KVDataQueue queue(path, 0x10000, kFlags);
    EXPECT_EQ(TakeAll(queue.Dequeue(names.size())), names);
    EXPECT_GT(g_delivered.load(), 0);
}

TEST_F(InterruptedIO, ARecordFileWrittenAndReadUnderSignalsKeepsEveryRecord)
{
    const QString name = m_home.Sub(QStringLiteral("lists/storm"));
    QStringList ids;
    for (int i = 0; i < 60; ++i)
        ids << QStringLiteral("/storm/file%1").arg(i, 3, 10, QLatin1Char('0'));
    {
        C_SignalStorm storm;
        C_KVDataInfoFile file(name);
        for (const QString& id : ids)
            ASSERT_TRUE(file.Add(kvrecords::File(id, 3).get())) << id.toStdString();
        ASSERT_TRUE(file.Flush());
        EXPECT_GT(g_delivered.load(), 0);
    }
    C_SignalStorm storm;
    C_KVDataInfoFile file(name);
    EXPECT_EQ(file.count(), static_cast<unsigned long>(ids.size()));
    EXPECT_EQ(kvrecords::IDs(file), ids);
    EXPECT_GT(g_delivered.load(), 0);
}
