// FLU write and parse of a listing reply of 10,000 records (about 1 MB), beside Qt's JSON
// engine doing the same work on the same data.
#include "foundation/C_KVFLU.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVector>

#include <benchmark/benchmark.h>

namespace {
constexpr int kRecords = 10000;

// Every field is text, numbers included, so both formats write strings and neither gains from a
// native number type.
struct Item {
    QString path;
    QString name;
    QString size;
    QString crc;
    QString attributes;
};

const QVector<Item>& Items()
{
    // Built on the first call and then shared, so the FLU and JSON sides write the very same
    // records.
    static const QVector<Item> items = [] {
        QVector<Item> list;
        list.reserve(kRecords);
        for (int i = 0; i < kRecords; ++i) {
            // Record 1 has the path "/Users/me/Docs/1/", size 1037, crc "$9E3779B1" and attribute
            // 1. The unsigned product wraps at 32 bits, which spreads the crc values: record 2 has
            // "$3C6EF362". The accented name makes the UTF-8 conversion handle more than ASCII.
            list.append({ QStringLiteral("/Users/me/Docs/%1/").arg(i % 97), QString::fromUtf8("été-%1.txt").arg(i),
                QString::number(1000 + i * 37),
                QStringLiteral("$%1").arg(uint(i) * 2654435761u, 8, 16, QLatin1Char('0')).toUpper(),
                QString::number(i % 5) });
        }
        return list;
    }();
    return items;
}

C_KVFLU ToFLU(const Item& item)
{
    C_KVFLU flu;
    flu.AddParam("path", item.path);
    flu.AddParam("name", item.name);
    flu.AddParam("size", item.size);
    flu.AddParam("crc", item.crc);
    flu.AddParam("attr", item.attributes);
    return flu;
}

// The records follow each other with no separator added here, so a reader has to find the end of
// each one itself.
QByteArray WriteReply()
{
    QString reply;
    // Room for 1.2 million characters up front, so that a reply of about 1 MB does not keep
    // reallocating while it grows.
    reply.reserve(1200 * 1000);
    for (const Item& item : Items()) {
        reply += QLatin1String("type=READ");
        reply += ToFLU(item).GetFLUString();
    }
    return reply.toUtf8();
}

QByteArray WriteJson()
{
    QJsonArray array;
    for (const Item& item : Items())
        array.append(QJsonObject { { "path", item.path }, { "name", item.name }, { "size", item.size },
            { "crc", item.crc }, { "attr", item.attributes } });
    // The compact form leaves out indentation and line breaks, which would otherwise swell the
    // JSON figures.
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

void BM_FluWrite(benchmark::State& state)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray reply = WriteReply();
        bytes = reply.size();
        benchmark::DoNotOptimize(reply.constData());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    // Each format's MB/s is over its own output size; this counter shows that size, so the two
    // rates can be put side by side.
    state.counters["reply_bytes"] = double(bytes);
}

void BM_FluParseFromPosition(benchmark::State& state)
{
    const QByteArray reply = WriteReply();
    for (auto _ : state) {
        int pos = 0;
        int records = 0;
        // The call moves pos past the record it has read while the reply itself stays as it is, so
        // no bytes are shifted.
        while (pos < reply.size()) {
            C_KVFLU record;
            if (!record.SetResultString(reply, pos))
                break;
            ++records;
        }
        // The loop also ends at the first record that cannot be read; the count turns such an
        // early end into an error instead of a fast result.
        if (records != kRecords)
            state.SkipWithError("reply misread");
    }
    state.SetBytesProcessed(state.iterations() * reply.size());
}

// The consuming form shifts the rest of the buffer after every record.
void BM_FluParseConsuming(benchmark::State& state)
{
    const QByteArray reply = WriteReply();
    for (auto _ : state) {
        // The copy shares its data with reply until the first change, which then duplicates the
        // whole reply; that cost falls inside the timed loop.
        QByteArray bytes = reply;
        int records = 0;
        while (!bytes.isEmpty()) {
            C_KVFLU record;
            if (!record.SetResultString(bytes))
                break;
            ++records;
        }
        if (records != kRecords)
            state.SkipWithError("reply misread");
    }
    state.SetBytesProcessed(state.iterations() * reply.size());
}

void BM_JsonWrite(benchmark::State& state)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray json = WriteJson();
        bytes = json.size();
        benchmark::DoNotOptimize(json.constData());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["reply_bytes"] = double(bytes);
}

// Parsed and read back into strings, as a reply reader must.
void BM_JsonParse(benchmark::State& state)
{
    const QByteArray json = WriteJson();
    for (auto _ : state) {
        // Text that does not parse gives an empty array, so the count below stays 0 and the run is
        // reported as misread.
        const QJsonArray array = QJsonDocument::fromJson(json).array();
        int records = 0;
        for (const QJsonValue& value : array) {
            const QJsonObject object = value.toObject();
            for (auto it = object.begin(); it != object.end(); ++it)
                benchmark::DoNotOptimize(it.value().toString());
            ++records;
        }
        if (records != kRecords)
            state.SkipWithError("json misread");
    }
    state.SetBytesProcessed(state.iterations() * json.size());
}
} // namespace

BENCHMARK(BM_FluWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FluParseFromPosition)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FluParseConsuming)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParse)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
