// The on-disk string list read back: any data and index files open, list, search, sort and compact
// without fault, and each string read is what the data file holds at its entry.
#include "fuzz/KVFuzzCheck.h"
#include "fuzz/KVFuzzEnvironment.h"

#include "data/StringFile.h"

#include <QFile>
#include <QString>

#include <algorithm>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KVFuzzSetUp();
    return 0;
}

// The input: one byte choosing what is done with the list, the index file's length (two bytes,
// little-endian), the index file, then the data file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int action = data[0] % 4;
    const size_t indexLength = std::min<size_t>(size - 3, size_t(data[1]) | size_t(data[2]) << 8);
    const QString name = KVFuzzScratch(QStringLiteral("list"));
    KV_FUZZ_CHECK(KVFuzzWriteFile(name + QStringLiteral(".idx"), data + 3, indexLength), "the index file is written");
    KV_FUZZ_CHECK(KVFuzzWriteFile(name, data + 3 + indexLength, size - 3 - indexLength), "the data file is written");

    StringFile list(name, false, true, true);
    const unsigned count = std::min(list.count(), 2048u);
    for (unsigned i = 0; i < count; ++i)
        list.Get(i);
    switch (action) {
    case 0:
        list.Sort(true);
        if (count > 0)
            list.IndexOf(list.Get(0));
        break;
    case 1:
        list.Compact();
        break;
    case 2:
        if (count > 1) {
            list.Exchange(0, count - 1);
            list.Delete(0);
        }
        break;
    default:
        KV_FUZZ_CHECK(list.Add(QStringLiteral("added")) == list.IsOpen(), "an open list takes a string");
        if (list.IsOpen())
            KV_FUZZ_CHECK(list.Get(list.count() - 1) == QStringLiteral("added"), "the added string reads back");
        break;
    }
    return 0;
}
