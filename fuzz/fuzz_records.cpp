// Record texts through the object factory: items, folders, mails, contacts, bookmarks, remote files,
// filters, selections, strategies, vault configurations and the small records they carry. An object
// rebuilt from a text must rebuild again from its own text, which then stays the same.
#include "fuzz/KVFuzzCheck.h"
#include "fuzz/KVFuzzEnvironment.h"

#include "foundation/C_KVSerialize.h"
#include "foundation/I_KVSerialize.h"

#include <QString>

#include <memory>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KVFuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    // A container text names the record file it works on: that is local state, not outside input,
    // and the record file has its own reader.
    if (C_KVSerialize::ExtractType(text) == KVTYPE_CONTAINER)
        return 0;
    const QString original = text;
    I_KVSerialize* raw = nullptr;
    if (!C_KVSerialize::BuildOject(text, &raw))
        return 0;
    KV_FUZZ_CHECK(text == original, "the factory leaves the caller's text alone");
    std::unique_ptr<I_KVSerialize> object(raw);

    // An object in its empty state writes no text (a caption-less display, for one).
    QString written = object->Serialize();
    for (int generation = 0; !written.isEmpty() && generation < 2; ++generation) {
        const QString text = written;
        I_KVSerialize* again = nullptr;
        KV_FUZZ_CHECK(C_KVSerialize::BuildOject(written, &again), "an object rebuilds from its own text");
        std::unique_ptr<I_KVSerialize> copy(again);
        KV_FUZZ_CHECK(copy->GetType() == object->GetType(), "the rebuilt object keeps its type");
        written = copy->Serialize();
        // What a damaged text gave may settle once; from then on the text stays the same.
        if (written == text)
            return 0;
    }
    KV_FUZZ_CHECK(written.isEmpty(), "a rebuilt object writes the same text once written");
    return 0;
}
