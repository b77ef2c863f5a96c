// Record texts of 10,000 folder records with version info and meta data, written and rebuilt through
// the object factory, beside Qt's JSON engine writing and reading the same fields.
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVVersionInfo.h"
#include "data/KVDataTypes.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVStringUtils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QVector>

#include <benchmark/benchmark.h>

#include <memory>

namespace {
constexpr int kRecords = 10000;

// The list is built by the lambda on the first call and lives until the program ends. Callers get
// it as const, so the text writer and the JSON writer work from the same unchanged records.
const std::vector<std::unique_ptr<C_KVDataFolderInfo>>& Records()
{
    static const auto records = [] {
        std::vector<std::unique_ptr<C_KVDataFolderInfo>> list;
        list.reserve(kRecords);
        for (int i = 0; i < kRecords; ++i) {
            // The remainders vary the fields from record to record. Record 100 gets the path
            // "/Users/me/Docs/3/été-100", size 1000 + 100 * 37 = 4700, attributes 0 and a version
            // count of 1. The accented name puts non-ASCII characters through both writers, and
            // fromUtf8 is needed to read it correctly.
            auto record = std::make_unique<C_KVDataFolderInfo>(
                QString::fromUtf8("/Users/me/Docs/%1/été-%2").arg(i % 97).arg(i), 100001, "-");
            record->SetSize(1000 + static_cast<uint64_t>(i) * 37);
            record->SetDateLastModif("2011-09-01 10:00:00");
            record->SetAllAttributes(static_cast<uint64_t>(i % 5));
            record->SetMetaData("2|#type=1|0|#hidden=1|0|#system=1|0|#readonly=1|1|#permissions=5|26180|#;");
            auto* version = new C_KVVersionInfo(i % 3, 4096);
            version->SetVersionID(static_cast<uint64_t>(i));
            record->SetVersionInfo(version);
            record->SetServerDirectoryID(QString::number(i));
            list.push_back(std::move(record));
        }
        return list;
    }();
    return records;
}

// Returns one text per record in the order of Records(), with the space for the list reserved up
// front.
QStringList WriteTexts()
{
    QStringList texts;
    texts.reserve(kRecords);
    for (const auto& record : Records())
        texts.append(record->Serialize());
    return texts;
}

// Writes each field under the key that BM_JsonRebuild reads, so a key changed here must change
// there too. The 64-bit numbers go out as text, since a JSON number is commonly held as a double,
// which is exact only up to 2^53. Small values such as the vault and the version count stay
// numbers.
QJsonObject ToJson(const C_KVDataFolderInfo& record)
{
    // Used below without a null test, so a record passed in must carry version info, as those from
    // Records() do.
    const C_KVVersionInfo* version = record.GetVersionInfo();
    return QJsonObject { { "id", record.GetID() }, { "hash", record.GetHashData() },
        { "path", record.GetAbsolutePath() }, { "size", IntToStr(record.GetSize()) },
        { "date", record.GetDateLastModif() }, { "att", IntToStr(record.GetAllAttributes()) },
        { "vault", record.GetVaultID() }, { "app", record.GetApplicationData() }, { "meta", record.GetMetaData() },
        { "version",
            QJsonObject { { "nbV", version->GetNbVersions() }, { "sV", IntToStr(version->GetSizeVersions()) },
                { "vID", IntToStr(version->GetVersionID()) } } },
        { "display",
            QJsonObject {
                { "caption", record.GetDisplayInfo()->GetCaption() }, { "ico", record.GetDisplayInfo()->GetIcon() } } },
        { "child",
            QJsonObject { { "name", record.GetName() }, { "spe", record.IsSpecialFolder() },
                { "did", record.GetServerDirectoryID() } } } };
}

// The JSON counterpart of WriteTexts. The compact form leaves out indentation and line breaks, so
// no time goes into whitespace.
QVector<QByteArray> WriteJson()
{
    QVector<QByteArray> texts;
    texts.reserve(kRecords);
    for (const auto& record : Records())
        texts.append(QJsonDocument(ToJson(*record)).toJson(QJsonDocument::Compact));
    return texts;
}

// Each iteration writes all the texts and also frees the list, as it goes out of scope inside the
// loop.
void BM_RecordWrite(benchmark::State& state)
{
    for (auto _ : state) {
        const QStringList texts = WriteTexts();
        benchmark::DoNotOptimize(texts.size());
    }
    // Counts records instead of passes: three iterations make 30,000 items, so the reported rate
    // is records per second.
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_JsonWrite(benchmark::State& state)
{
    for (auto _ : state) {
        const QVector<QByteArray> texts = WriteJson();
        benchmark::DoNotOptimize(texts.constData());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// Rebuilt into full records, as the queues and record files do.
void BM_RecordRebuild(benchmark::State& state)
{
    RegisterDataTypes();
    // The texts are written once before the loop, so only the rebuilding is timed.
    const QStringList texts = WriteTexts();
    for (auto _ : state) {
        // Each text is taken by value, so whatever BuildOject does with its argument, the list is
        // intact for the next iteration.
        for (QString text : texts) {
            I_KVSerialize* object = nullptr;
            if (!C_KVSerialize::BuildOject(text, &object)) {
                state.SkipWithError("record misread");
                return;
            }
            // The rebuilt object belongs to this loop. Deleting it here keeps memory level and
            // counts its destruction, just as BM_JsonRebuild counts that of its local record.
            delete object;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// Parsed and every field read back into the same kind of record.
void BM_JsonRebuild(benchmark::State& state)
{
    const QVector<QByteArray> texts = WriteJson();
    for (auto _ : state) {
        for (const QByteArray& text : texts) {
            // Qt gives an empty object for text that does not parse, and an absent key reads as an
            // empty string or 0, so this loop has no error branch of its own.
            const QJsonObject object = QJsonDocument::fromJson(text).object();
            const QJsonObject child = object.value("child").toObject();
            C_KVDataFolderInfo record;
            record.SetID(object.value("id").toString());
            record.SetVaultID(object.value("vault").toInt());
            record.SetAbsolutePath(object.value("path").toString());
            // Reverses the IntToStr of ToJson: the number arrives as a string and has to be
            // converted back before the setter takes it.
            record.SetSize(static_cast<uint64_t>(KVStrToInt(object.value("size").toString())));
            record.SetDateLastModif(object.value("date").toString());
            record.SetAllAttributes(static_cast<uint64_t>(KVStrToInt(object.value("att").toString())));
            record.SetApplicationData(object.value("app").toString());
            record.SetMetaData(object.value("meta").toString());
            const QJsonObject version = object.value("version").toObject();
            // The version info is created anew for each record and handed over by pointer. Its ID
            // is not a constructor argument, so it is set separately.
            auto* info = new C_KVVersionInfo(
                version.value("nbV").toInt(), static_cast<uint64_t>(KVStrToInt(version.value("sV").toString())));
            info->SetVersionID(static_cast<uint64_t>(KVStrToInt(version.value("vID").toString())));
            record.SetVersionInfo(info);
            const QJsonObject display = object.value("display").toObject();
            // The icon is stored as its enum number and cast back here, so the enum's values must
            // be the same for writing and reading.
            record.SetDisplayInfo(C_KVDisplayInfo(
                display.value("caption").toString(), static_cast<e_KVDiplayIcon>(display.value("ico").toInt())));
            record.SetHashData(object.value("hash").toString());
            record.SetName(child.value("name").toString());
            record.SetSpecialFolder(static_cast<e_KVSpecialFolder>(child.value("spe").toInt()));
            record.SetServerDirectoryID(child.value("did").toString());
            // Makes the finished record count as used, so the compiler can't discard the setters
            // before it.
            benchmark::DoNotOptimize(record.GetID());
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
} // namespace

// No iteration count is set on these four, so the library repeats each loop until the timing is
// steady. That is why the loops must leave the shared records and texts as they found them.
BENCHMARK(BM_RecordWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonRebuild)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
