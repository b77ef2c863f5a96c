// Parse and write of an entry file of 2,000 entries (about 270 KB) with the system's JSON engine,
// beside Qt's JSON engine doing the same work on the same text.
#include "core/C_KVJsonObject.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>
#include <memory>

namespace {
// Makes one JSON text in memory and hands the same bytes to two engines, so their rates can be
// compared directly. The parse pair reads the text anew on each pass. The write pair parses it
// once before the loop and then times only turning the tree back into UTF-8 text.
constexpr int kEntries = 2000;

// Built on the first call and kept for the life of the process. The benchmarks call it ahead of
// their loops, so building the text is not timed.
const QByteArray& EntryText()
{
    static const QByteArray text = [] {
        QJsonArray entries;
        for (int i = 0; i < kEntries; ++i) {
            QJsonValue value;
            // Four value kinds take turns, 500 entries each: entry 4 holds the number 148, 5 a
            // string, 6 the array 6, 7, 2.5, true, "jpg", and 7 an object.
            switch (i % 4) {
            case 0:
                value = i * 37;
                break;
            case 1:
                // The accent and the quotes make both engines handle multi-byte characters and
                // escapes.
                value = QString::fromUtf8("texte é %1 \"quoted\"").arg(i);
                break;
            case 2:
                value = QJsonArray { i, i + 1, 2.5, true, QStringLiteral("jpg") };
                break;
            default:
                value = QJsonObject { { "rgb", QJsonArray { i % 256, 128, 0 } }, { "font_name", "Helvetica" },
                    { "size", 12 } };
                break;
            }
            entries.append(QJsonObject { { "name", QStringLiteral("IDENTRY_%1").arg(i) },
                { "description", QStringLiteral("entry number %1").arg(i) }, { "value", value } });
        }
        return QJsonDocument(entries).toJson(QJsonDocument::Indented);
    }();
    return text;
}

void BM_KVJsonParse(benchmark::State& state)
{
    const QByteArray& text = EntryText();
    for (auto _ : state) {
        // The tree is freed at the end of each pass, so the measured time includes its release.
        std::unique_ptr<C_KVJsonObject> root(
            C_KVJsonObject::FromJsonBuffer(reinterpret_cast<const unsigned char*>(text.constData()), text.size()));
        if (root->GetArraySize() != kEntries)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(root.get());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_QJsonParse(benchmark::State& state)
{
    const QByteArray& text = EntryText();
    for (auto _ : state) {
        const QJsonDocument document = QJsonDocument::fromJson(text);
        // A document that failed to parse gives an empty array, so the count check catches that
        // too.
        if (document.array().size() != kEntries)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_KVJsonWrite(benchmark::State& state)
{
    const QByteArray& text = EntryText();
    std::unique_ptr<C_KVJsonObject> root(
        C_KVJsonObject::FromJsonBuffer(reinterpret_cast<const unsigned char*>(text.constData()), text.size()));
    qint64 bytes = 0;
    for (auto _ : state) {
        // The conversion to UTF-8 is timed because toJson in the Qt benchmark already returns
        // UTF-8.
        const QByteArray written = root->ToJsonString().toUtf8();
        bytes = written.size();
        benchmark::DoNotOptimize(written.constData());
    }
    // Counts the bytes this writer produced, not those of the source text.
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_QJsonWrite(benchmark::State& state)
{
    const QJsonDocument document = QJsonDocument::fromJson(EntryText());
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray written = document.toJson(QJsonDocument::Indented);
        bytes = written.size();
        benchmark::DoNotOptimize(written.constData());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
} // namespace

BENCHMARK(BM_KVJsonParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QJsonParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KVJsonWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QJsonWrite)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
