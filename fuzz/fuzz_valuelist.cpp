// The key=value file, plain (UTF-8 or Latin-1) and encrypted: any file loads without fault, and
// any pairs the format can hold read back exactly as they were saved, in order.
#include "fuzz/KVFuzzCheck.h"
#include "fuzz/KVFuzzEnvironment.h"

#include "core/ValueList.h"
#include "foundation/KVStringUtils.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QFile>
#include <QString>
#include <QStringList>

namespace {

// The format cannot tell these apart from its own separators: a line break inside a field ends or
// joins lines, a NUL ends a plain file, the empty-field marker is taken off the ends of fields, and
// an "=" at the end of a key reads as the start of its value.
bool Representable(const QString& key, const QString& value)
{
    for (const QString& part : { key, value }) {
        if (part.contains(QLatin1Char('\n')) || part.contains(QLatin1Char('\r')) || part.contains(QChar(0))
            || part.contains(KVFieldMarker()))
            return false;
    }
    return !key.endsWith(QLatin1Char('=')) && !value.startsWith(QLatin1Char('='));
}

void CheckRoundTrip(FuzzedDataProvider& input, bool crypted)
{
    const QString path = KVFuzzScratch(QStringLiteral("pairs.cfg"));
    QFile::remove(path);
    QStringList keys;
    QStringList values;
    {
        ValueList list(path);
        while (input.remaining_bytes() > 0 && keys.size() < 32) {
            const std::string keyBytes = input.ConsumeRandomLengthString(64);
            const std::string valueBytes = input.ConsumeRandomLengthString(64);
            const QString key = QString::fromStdString(keyBytes);
            const QString value = QString::fromStdString(valueBytes);
            if (!Representable(key, value) || keys.contains(key))
                continue;
            keys.append(key);
            values.append(value);
            list[key] = value;
        }
        if (keys.isEmpty())
            return;
        KV_FUZZ_CHECK(list.Save(crypted), "the list saves");
    }
    ValueList again(path);
    KV_FUZZ_CHECK(again.Load(crypted), "a saved list loads");
    KV_FUZZ_CHECK(again.GetKeys() == keys, "the keys read back exactly, in order");
    for (int i = 0; i < keys.size(); ++i)
        KV_FUZZ_CHECK(again[keys.at(i)] == values.at(i), "the values read back exactly");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KVFuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = KVFuzzScratch(QStringLiteral("file.cfg"));
    KV_FUZZ_CHECK(KVFuzzWriteFile(path, data, size), "the scratch file is written");
    for (const bool crypted : { false, true }) {
        ValueList list(path);
        if (list.Load(crypted, false)) {
            for (const QString& key : list.GetKeys())
                list[key].size();
        }
    }
    ValueList latin1(path);
    latin1.Load(false, true);

    FuzzedDataProvider input(data, size);
    CheckRoundTrip(input, input.ConsumeBool());
    return 0;
}
