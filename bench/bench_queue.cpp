// The Huffman coder on a record text beside zlib's Huffman-only deflate of the same bytes, one record
// through the ring-buffer queue (memory and disk) beside a locked std::deque of the plain texts, and a
// full priority queue of file records beside a std::priority_queue of their copies: time and bytes held
// per record.
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataPriorityQueue.h"
#include "data/C_KVDataQueue.h"
#include "data/KVDataTypes.h"
#include "data/KVHuffman.h"

#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <deque>
#include <malloc.h>
#include <memory>
#include <queue>
#include <vector>

namespace {

// Runs the same record data through each implementation and its counterpart. The coder benchmarks
// share the serialized text of a single folder record, and the cycle benchmarks pass that record
// through a queue and rebuild it each time. The last pair fills a priority queue to capacity from
// prepared texts, reads the growth of the heap, then drains it. Benchmarks whose records are
// rebuilt through the registered types call RegisterDataTypes before anything is queued.
std::unique_ptr<C_KVDataFolderInfo> Record()
{
    auto record = std::make_unique<C_KVDataFolderInfo>(
        QStringLiteral("/Users/someone/Documents/Projects/2011/Quarterly report/Drafts/Figures"), 100000,
        QStringLiteral("-"));
    record->SetSize(123456789);
    record->SetDateLastModif(QStringLiteral("2011-03-04 05:06:07"));
    return record;
}

// Serialized once and kept, so the coder benchmarks work on identical bytes and do not time the
// serialization.
const QByteArray& Text()
{
    static const QByteArray text = Record()->Serialize().toUtf8();
    return text;
}

void BM_HuffmanEncode(benchmark::State& state)
{
    const QByteArray& text = Text();
    int coded = 0;
    for (auto _ : state) {
        unsigned char* out = nullptr;
        coded = 0;
        Huf_Encode(reinterpret_cast<const unsigned char*>(text.constData()), text.size(), &out, &coded);
        benchmark::DoNotOptimize(out);
        // Huf_Encode allocates the output and the caller frees it with delete[], so each pass
        // includes one allocation and release.
        delete[] out;
    }
    state.SetBytesProcessed(state.iterations() * text.size());
    // Coded size over plain size: 60 bytes for a text of 100 would give 0.6. The cast keeps the
    // integer division from cutting that to 0.
    state.counters["ratio"] = double(coded) / text.size();
}

void BM_HuffmanDecode(benchmark::State& state)
{
    const QByteArray& text = Text();
    unsigned char* coded = nullptr;
    int codedLength = 0;
    Huf_Encode(reinterpret_cast<const unsigned char*>(text.constData()), text.size(), &coded, &codedLength);
    for (auto _ : state) {
        unsigned char* out = nullptr;
        int length = 0;
        Huf_Decode(coded, codedLength, &out, &length);
        benchmark::DoNotOptimize(out);
        delete[] out;
    }
    delete[] coded;
    // Counts plain bytes, not coded ones, so that decoding and encoding rates are on the same
    // scale.
    state.SetBytesProcessed(state.iterations() * text.size());
}

QByteArray ZlibHuffman(const QByteArray& text)
{
    z_stream stream {};
    // Negative window bits select raw deflate, without the zlib header and checksum.
    // Z_HUFFMAN_ONLY turns off the search for repeated strings, leaving only the entropy coding to
    // compare.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_HUFFMAN_ONLY);
    // deflateBound gives the worst-case size for this stream's settings, so it is asked after the
    // init. With that much room a single deflate call with Z_FINISH completes, and the array is
    // then cut to the bytes written.
    QByteArray out(static_cast<int>(deflateBound(&stream, static_cast<uLong>(text.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.constData()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(static_cast<int>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

void BM_ZlibHuffmanEncode(benchmark::State& state)
{
    const QByteArray& text = Text();
    QByteArray coded;
    for (auto _ : state) {
        coded = ZlibHuffman(text);
        benchmark::DoNotOptimize(coded.data());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
    state.counters["ratio"] = double(coded.size()) / text.size();
}

void BM_ZlibHuffmanDecode(benchmark::State& state)
{
    const QByteArray& text = Text();
    QByteArray coded = ZlibHuffman(text);
    // Exactly the plain size and reused by each pass, so inflate can finish in one call.
    QByteArray out(text.size(), '\0');
    for (auto _ : state) {
        z_stream stream {};
        // Has to match the encoder's -15; with positive window bits inflate would look for a
        // header that is not there.
        inflateInit2(&stream, -15);
        stream.next_in = reinterpret_cast<Bytef*>(coded.data());
        stream.avail_in = static_cast<uInt>(coded.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        inflate(&stream, Z_FINISH);
        inflateEnd(&stream);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_QueueCycle(benchmark::State& state)
{
    RegisterDataTypes();
    // Declared before the queue, so the queue is destroyed while its directory still exists.
    QTemporaryDir dir;
    // Argument 0 runs in memory and 1 on disk, as registered at the end of the file.
    const int flags = state.range(0) ? KVQUEUE_ON_DISK : 0;
    C_KVDataQueue queue(dir.filePath(QStringLiteral("queue")), 0x100000, flags);
    const auto record = Record();
    for (auto _ : state) {
        // The same record is queued on each pass and stays owned here, while the one Dequeue
        // returns belongs to the caller and is deleted.
        queue.Enqueue(record.get());
        delete queue.Dequeue();
    }
    state.SetLabel(flags ? "disk" : "memory");
}

void BM_DequeCycle(benchmark::State& state)
{
    QMutex mutex;
    std::deque<QByteArray> texts;
    const auto record = Record();
    for (auto _ : state) {
        {
            // Serializing happens under the lock and rebuilding outside it. The two separate
            // scopes make each cycle lock twice, once to push and once to pop.
            QMutexLocker locker(&mutex);
            texts.push_back(record->Serialize().toUtf8());
        }
        QByteArray text;
        {
            QMutexLocker locker(&mutex);
            text = texts.front();
            texts.pop_front();
        }
        QString copy = QString::fromUtf8(text);
        auto* rebuilt = new C_KVDataFolderInfo;
        rebuilt->DeSerialize(copy);
        delete rebuilt;
    }
}

// The texts of file records as the walk hands them over, a hundred to a folder. Each record is made
// from its text and freed once queued, as the scan queue's records are.
QStringList FileTexts(int count)
{
    QStringList texts;
    for (int i = 0; i < count; ++i) {
        // Integer division groups the files: i = 250 gives d2/f250.dat. Sizes run from 1024 to
        // 4095 and then start again.
        C_KVDataFileInfo record(
            QStringLiteral("/home/someone/tree/small/d%1/f%2.dat").arg(i / 100).arg(i), 100001, QString());
        record.SetSize(1024 + i % 3072);
        record.SetDateLastModif(QStringLiteral("2026-12-17 12:10:00"));
        record.SetPermissions(QFile::ReadOwner | QFile::WriteOwner);
        texts << record.Serialize();
    }
    return texts;
}

// Bytes in use as malloc counts them, including its own overhead per block. Only the difference
// between two readings is meaningful.
double HeapBytes()
{
    return static_cast<double>(mallinfo2().uordblks);
}

// Fills a full queue and drains it; the counter is what the queue holds per record when full.
void BM_PriorityQueueFull(benchmark::State& state)
{
    RegisterDataTypes();
    const int capacity = C_KVDataPriorityQueue::kMaxCapacity;
    const QStringList texts = FileTexts(capacity);
    double held = 0;
    for (auto _ : state) {
        C_KVDataPriorityQueue queue(QString(), nullptr, capacity, false, false);
        // Read after the queue is constructed and the texts exist, so neither counts towards the
        // bytes per record.
        const double before = HeapBytes();
        for (const QString& text : texts)
            queue.Enqueue(std::unique_ptr<I_KVDataInfo>(KVRebuildDataInfo(text)).get());
        held = (HeapBytes() - before) / capacity;
        // Dequeue returns null once the queue is empty, which ends the drain.
        while (I_KVDataInfo* record = queue.Dequeue())
            delete record;
    }
    state.SetItemsProcessed(state.iterations() * capacity);
    state.counters["bytes_held_per_record"] = held;
}

void BM_StdPriorityQueueOfCopies(benchmark::State& state)
{
    RegisterDataTypes();
    const int capacity = C_KVDataPriorityQueue::kMaxCapacity;
    const QStringList texts = FileTexts(capacity);
    // std::priority_queue puts the greatest element on top, so the comparison is turned round to
    // bring out the smallest path first: a record in d1 leaves before one in d2. Files of one
    // folder compare as equal.
    const auto later
        = [](const I_KVDataInfo* a, const I_KVDataInfo* b) { return b->GetAbsolutePath() < a->GetAbsolutePath(); };
    double held = 0;
    for (auto _ : state) {
        std::priority_queue<I_KVDataInfo*, std::vector<I_KVDataInfo*>, decltype(later)> queue(later);
        const double before = HeapBytes();
        for (const QString& text : texts)
            queue.push(std::unique_ptr<I_KVDataInfo>(KVRebuildDataInfo(text))->Clone());
        held = (HeapBytes() - before) / capacity;
        while (!queue.empty()) {
            delete queue.top();
            queue.pop();
        }
    }
    state.SetItemsProcessed(state.iterations() * capacity);
    state.counters["bytes_held_per_record"] = held;
}

} // namespace

BENCHMARK(BM_HuffmanEncode);
BENCHMARK(BM_ZlibHuffmanEncode);
BENCHMARK(BM_HuffmanDecode);
BENCHMARK(BM_ZlibHuffmanDecode);
BENCHMARK(BM_QueueCycle)->Arg(0)->Arg(1);
BENCHMARK(BM_DequeCycle);
BENCHMARK(BM_PriorityQueueFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdPriorityQueueOfCopies)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
