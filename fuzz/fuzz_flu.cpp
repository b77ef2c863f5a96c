// FLU texts and replies, and the object envelope in front of every object text. A text that parses
// must come back the same through the writer, and what the writer makes reads back exactly.
#include "fuzz/KVFuzzCheck.h"
#include "fuzz/KVFuzzEnvironment.h"

#include "foundation/C_KVFLU.h"
#include "foundation/C_KVSerialize.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace {

using Entries = QList<QPair<QString, QStringList>>;

// What the writer keeps of a record: entries with a valid key and their non-empty values.
Entries Written(const C_KVFLU& record)
{
    Entries entries;
    for (int i = 0; i < record.GetNbParam(); ++i) {
        QString key;
        QStringList values;
        record.GetParam(i, key, values);
        values.removeAll(QString());
        if (key.isEmpty() || key.contains(QLatin1Char('=')) || key.startsWith(QLatin1Char(';')) || values.isEmpty())
            continue;
        entries.append({ key, values });
    }
    return entries;
}

void CheckRewrite(const C_KVFLU& parsed)
{
    // A record with no value left is written "#;", which the format refuses: at least one entry
    // must follow the header.
    if (Written(parsed).isEmpty())
        return;
    C_KVFLU copy;
    copy.SetCommand(parsed.GetCommand());
    for (int i = 0; i < parsed.GetNbParam(); ++i) {
        QString key;
        QStringList values;
        parsed.GetParam(i, key, values);
        copy.AddParam(key, values);
    }
    C_KVFLU again;
    KV_FUZZ_CHECK(again.SetFLUString(copy.GetFLUString()) == KVNET_OK, "a written FLU text parses");
    KV_FUZZ_CHECK(again.GetCommand() == parsed.GetCommand(), "the command comes back");
    KV_FUZZ_CHECK(Written(again) == Written(parsed), "the entries come back");
}

// Records made by the writer from any command, keys and values read back as they were written.
void CheckWriteRead(FuzzedDataProvider& input)
{
    C_KVFLU written;
    QString command = QString::fromStdString(input.ConsumeRandomLengthString(16));
    // A command is a fixed word of the client; the header ends at the first "#".
    command.remove(QLatin1Char('#'));
    written.SetCommand(command);
    while (input.remaining_bytes() > 0 && written.GetNbParam() < 16) {
        const QString key = QString::fromStdString(input.ConsumeRandomLengthString(16));
        QStringList values;
        const int count = input.ConsumeIntegralInRange(0, 3);
        for (int i = 0; i < count; ++i)
            values.append(QString::fromStdString(input.ConsumeRandomLengthString(32)));
        written.AddParam(key, values);
    }
    if (Written(written).isEmpty())
        return;
    C_KVFLU read;
    KV_FUZZ_CHECK(read.SetFLUString(written.GetFLUString()) == KVNET_OK, "a written record parses");
    KV_FUZZ_CHECK(read.GetCommand() == command, "the written command reads back");
    KV_FUZZ_CHECK(Written(read) == Written(written), "the written entries read back exactly");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KVFuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QString text = QString::fromUtf8(bytes);

    C_KVFLU record;
    if (record.SetFLUString(text) == KVNET_OK)
        CheckRewrite(record);
    record.GetParam(QStringLiteral("command"));

    // A reply of many records, read in one pass: every record moves the position on.
    int pos = 0;
    for (int n = 0; n < 10000; ++n) {
        C_KVFLU reply;
        const int before = pos;
        if (!reply.SetResultString(bytes, pos))
            break;
        KV_FUZZ_CHECK(pos > before && pos <= bytes.size(), "a reply record moves the position forward");
    }
    QByteArray front = bytes;
    C_KVFLU first;
    if (first.SetResultString(front))
        KV_FUZZ_CHECK(front.size() < bytes.size(), "a reply record is consumed");

    e_KVType type;
    int version = 0;
    QString body = text;
    if (C_KVSerialize::ExtractString(body, type, version)) {
        C_KVFLU fields;
        C_KVSerialize::ExtractFLU(text, type, version, fields);
    }
    C_KVSerialize::ExtractType(text);

    FuzzedDataProvider input(data, size);
    CheckWriteRead(input);
    return 0;
}
