// The JSON engine of the entry files and core options, the entry-file model over it, and the
// scrambled form of the core options file. A tree that parses must write a text that parses to the
// same tree.
#include "fuzz/KVFuzzCheck.h"
#include "fuzz/KVFuzzEnvironment.h"

#include "core/C_KVCoreOptionFile.h"
#include "core/C_KVCustoFile.h"
#include "core/C_KVJsonObject.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace {

void ParseAndCheck(const QByteArray& bytes)
{
    std::unique_ptr<C_KVJsonObject> root(
        C_KVJsonObject::FromJsonBuffer(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size()));
    KV_FUZZ_CHECK(root != nullptr, "the parser always gives a node");
    if (root->GetType() == KVJSON_NULL)
        return;
    const QString written = root->ToJsonString();
    std::unique_ptr<C_KVJsonObject> again(C_KVJsonObject::FromJsonString(written));
    KV_FUZZ_CHECK(again && again->GetType() == root->GetType(), "a written tree parses");
    KV_FUZZ_CHECK(again->ToJsonString() == written, "a written tree parses to the same tree");

    C_KVCustoFile entries;
    entries.LoadJSon(root.get(), true);
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        entries.GetDescription(it.key());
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
    ParseAndCheck(bytes);
    // The core options file: plain, or scrambled behind its magic.
    const QByteArray body = C_KVCoreOptionFile::Decode(bytes);
    if (body != bytes)
        ParseAndCheck(body);
    KV_FUZZ_CHECK(
        C_KVCoreOptionFile::Decode(C_KVCoreOptionFile::Encode(body, true)) == body, "a scrambled body reads back");
    return 0;
}
