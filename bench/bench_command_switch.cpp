// Commands delivered per second through the command switch with 1, 4 and 16 sending threads, beside
// Qt's queued invocation carrying the same bytes to one receiving thread.
#include "bench/KVBenchLayers.h"
#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSwitch.h"
#include "foundation/C_IDDravonix.h"
#include "foundation/I_KVCommandReceive.h"
#include "foundation/KVCommandID.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <benchmark/benchmark.h>
#include <thread>
#include <vector>

// The layers are installed before any benchmark runs.
[[maybe_unused]] const bool g_layersInstalled = kvbench::InstallLayers();

namespace {
constexpr int kCommandsPerRound = 64 * 1024;
constexpr uint32_t kID = CMD_TOOL_UPLOAD_PROGRESS;

// Counts deliveries; the benchmark thread waits until a round has arrived whole.
class C_Counter
{
public:
    void Expect(long total)
    {
        QMutexLocker locker(&m_mutex);
        m_count = 0;
        m_target = total;
    }
    void Delivered()
    {
        if (m_count.fetch_add(1, std::memory_order_relaxed) + 1 == m_target) {
            QMutexLocker locker(&m_mutex);
            m_done.wakeAll();
        }
    }
    void Wait()
    {
        QMutexLocker locker(&m_mutex);
        while (m_count.load() < m_target)
            m_done.wait(&m_mutex);
    }

private:
    QMutex m_mutex;
    QWaitCondition m_done;
    std::atomic<long> m_count { 0 };
    long m_target = 0;
};

class C_CountingReceiver : public I_KVCommandReceive
{
public:
    explicit C_CountingReceiver(C_Counter& counter)
        : m_counter(counter)
    {
    }
    bool ReceiveCommand(I_KVCommand* command) override
    {
        uint64_t done = 0;
        benchmark::DoNotOptimize(command->GetParam(0, &done));
        m_counter.Delivered();
        return true;
    }

private:
    C_Counter& m_counter;
};

// A command as its senders build it: the transferred and total byte counts.
void BuildCommand(C_KVCommand& command, uint64_t done)
{
    command.Init(kID);
    command.AddParam(done);
    command.AddParam(uint64_t(kCommandsPerRound));
}

// Each round: the sending threads share the commands, the round ends when all were delivered.
template <typename SendOne> void RunRounds(benchmark::State& state, C_Counter& counter, SendOne sendOne)
{
    const int senders = int(state.range(0));
    const int perSender = kCommandsPerRound / senders;
    for (auto _ : state) {
        counter.Expect(long(perSender) * senders);
        std::vector<std::thread> threads;
        for (int sender = 0; sender < senders; ++sender)
            threads.emplace_back([&] {
                for (int i = 0; i < perSender; ++i)
                    sendOne(uint64_t(i));
            });
        for (std::thread& thread : threads)
            thread.join();
        counter.Wait();
    }
    state.SetItemsProcessed(state.iterations() * perSender * senders);
    state.counters["senders"] = senders;
}

void BM_CommandSwitch(benchmark::State& state)
{
    C_Counter counter;
    C_CountingReceiver receiver(counter);
    C_KVCommandSwitch commandSwitch;
    commandSwitch.AddReceive(&receiver, KVSWITCH_PRIORITY_NORMAL);
    commandSwitch.RegisterCommandID(kID, &receiver);
    RunRounds(state, counter, [&](uint64_t done) {
        C_KVCommand command;
        BuildCommand(command, done);
        commandSwitch.SendCommand(&command);
    });
    commandSwitch.RemoveReceive(&receiver);
}

// The standard tool: a queued call into an object living in a thread with its own event loop.
void BM_QtQueuedInvoke(benchmark::State& state)
{
    C_Counter counter;
    QThread thread;
    QObject target;
    target.moveToThread(&thread);
    thread.start();
    RunRounds(state, counter, [&](uint64_t done) {
        C_KVCommand command;
        BuildCommand(command, done);
        QByteArray bytes(reinterpret_cast<const char*>(command.GetBuffer()), int(command.GetBufferSize()));
        QMetaObject::invokeMethod(
            &target,
            [&counter, bytes] {
                C_KVCommand received(reinterpret_cast<const unsigned char*>(bytes.constData()), uint32_t(bytes.size()));
                uint64_t value = 0;
                benchmark::DoNotOptimize(received.GetParam(0, &value));
                counter.Delivered();
            },
            Qt::QueuedConnection);
    });
    thread.quit();
    thread.wait();
}
} // namespace

BENCHMARK(BM_CommandSwitch)->Arg(1)->Arg(4)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtQueuedInvoke)->Arg(1)->Arg(4)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SetDravonixID(15, 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
