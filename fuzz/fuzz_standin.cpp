// The stand-in's own request parsing: FLU request records (the ZORMIT field), the "|"-joined lists
// of its parameters and the Range header of downloads. Any text is read or refused without fault,
// a parsed record written again parses to the same record, joined fields split back whole, and a
// range lies inside the file.
#include "fuzz/KVFuzzCheck.h"

#include "standin/C_KVStandinProtocol.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

namespace {

using P = C_KVStandinProtocol;

std::string Written(const P::s_Record& record)
{
    std::string text = "command=" + record.command + "#";
    for (const auto& entry : record.entries) {
        text += entry.first + "=";
        for (const std::string& value : entry.second)
            text += std::to_string(value.size()) + "|" + value + "|";
        text += "#";
    }
    return text + ";";
}

void CheckRequest(const std::string& text)
{
    P::s_Record record;
    if (!P::ParseRequest(text, record))
        return;
    P::s_Record again;
    KV_FUZZ_CHECK(P::ParseRequest(Written(record), again), "a written request parses");
    KV_FUZZ_CHECK(again.command == record.command && again.entries == record.entries,
        "a written request parses to the same record");
    for (const auto& entry : record.entries)
        record.Named(entry.first, "name");
}

void CheckJoined(FuzzedDataProvider& input)
{
    std::vector<std::string> fields;
    while (input.remaining_bytes() > 0 && fields.size() < 16) {
        std::string field = input.ConsumeRandomLengthString(32);
        // The marker itself stands for an empty field: a field holding it cannot be told apart.
        if (field.find(P::FieldMarker()) == std::string::npos)
            fields.push_back(field);
    }
    if (fields.empty())
        return;
    KV_FUZZ_CHECK(P::SplitJoined(P::JoinFields(fields), '|') == fields, "joined fields split back whole");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckRequest(text);
    P::SplitJoined(text, ',');

    for (const int64_t fileSize : { int64_t(0), int64_t(1), int64_t(1000), int64_t(1) << 40 }) {
        int64_t first = -1;
        int64_t length = -1;
        if (P::ParseRange(text, fileSize, first, length))
            KV_FUZZ_CHECK(first >= 0 && length >= 1 && first + length <= fileSize, "a range lies inside the file");
    }

    FuzzedDataProvider input(data, size);
    CheckJoined(input);
    return 0;
}
