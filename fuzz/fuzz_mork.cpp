// The Mork reader of the mail client's summaries and address books: any file parses without fault,
// and what it answers keeps the promises its users build on.
#include "fuzz/KVFuzzCheck.h"
#include "fuzz/KVFuzzEnvironment.h"

#include "sources/mail/C_KVMorkParser.h"

#include <QString>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KVFuzzSetUp();
    return 0;
}

// The input: one byte saying whether the header goes first (most files the reader meets have it),
// then the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    QByteArray bytes;
    if (data[0] & 1)
        bytes = C_KVMorkParser::m_morkMagicHeader + '\n';
    bytes.append(reinterpret_cast<const char*>(data + 1), int(size - 1));
    const QString path = KVFuzzScratch(QStringLiteral("summary.msf"));
    KV_FUZZ_CHECK(KVFuzzWriteFile(path, bytes), "the file is written");

    C_KVMorkParser parser(0x80);
    const bool opened = parser.Open(path);
    KV_FUZZ_CHECK(parser.Error() >= 0 && parser.Error() <= 3, "the error is one of the four codes");
    KV_FUZZ_CHECK(!opened || parser.Error() == 0, "a parsed file has no error");

    if (const std::vector<st_mailItem>* items = parser.GetMailsItems())
        for (size_t i = 1; i < items->size(); ++i)
            KV_FUZZ_CHECK(items->at(i - 1).offset < items->at(i).offset, "messages ascend, each once");
    const auto tables = parser.GetAllNonEmptyTables(0x80, 0x80);
    if (tables)
        for (const auto id : *tables)
            KV_FUZZ_CHECK(id != parser.GetDeletedTable(), "the deleted cards are never a table of cards");
    parser.GetMailsInfos();
    parser.MaxGroup();
    parser.MaxDictColumns();
    KV_FUZZ_CHECK(parser.MaxDictValues() <= C_KVMorkParser::kMaxFileId, "no literal id is offered to a writer");

    // Every value read can be written back as Mork text of ASCII only.
    if (const C_KVMorkParser::t_Tables* all = parser.GetTables(0x80)) {
        for (const auto& table : *all)
            for (const auto& rows : table.second)
                for (const auto& row : rows.second)
                    for (const auto& cell : row.second) {
                        const QString value = parser.GetValue(cell.second);
                        KV_FUZZ_CHECK(parser.IsInValueDict(value) <= C_KVMorkParser::kMaxFileId,
                            "a dictionary search answers an id a file may hold");
                        const QString text = C_KVMorkParser::StringToThunderbirdString(value);
                        for (const QChar ch : text)
                            KV_FUZZ_CHECK(ch.unicode() < 0x80, "Mork text is ASCII");
                    }
    }
    return 0;
}
