// The service's reply texts: legacy error lines, FLU replies of many records, the version gate's
// answer and the update gate's reply. Any reply is read without fault; the version gate opens only
// web pages, and a file the update reply names without a size has none.
#include "fuzz/KVFuzzCheck.h"
#include "fuzz/KVFuzzEnvironment.h"

#include "foundation/C_KVFLU.h"
#include "service/C_KVDeepwynResult.h"
#include "service/C_KVServer.h"
#include "service/C_KVUpgrade.h"
#include "service/C_KVWatchDog.h"
#include "service/I_KVUrlLauncher.h"

#include <QList>
#include <QString>
#include <QUrl>

namespace {

class C_KVCheckingLauncher : public I_KVUrlLauncher
{
public:
    bool Launch(const QString& url) override
    {
        const QUrl parsed(url);
        const QString scheme = parsed.scheme().toLower();
        KV_FUZZ_CHECK(scheme == QLatin1String("http") || scheme == QLatin1String("https"),
            "the version gate opens only web pages");
        KV_FUZZ_CHECK(!parsed.host().isEmpty(), "the version gate opens only pages of a host");
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KVFuzzSetUp();
    static C_KVCheckingLauncher launcher;
    C_KVWatchDog::SetUrlLauncher(&launcher);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString reply = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));

    C_KVServer::IsResultError(reply);
    QList<QString> values;
    C_KVServer::ExtractFromBack(values, QStringLiteral("ERROR_CODE"), reply);
    QList<e_KVNetResult> results;
    C_KVServer::ExtractErrorsFromBack(results, reply);

    C_KVDeepwynResult parsed;
    if (parsed.SetResultString(reply) == KVNET_OK) {
        parsed.GetErrorResult();
        parsed.GetGlobalResult();
        for (const C_KVFLU* record : parsed.GetMETA())
            KV_FUZZ_CHECK(record != nullptr, "every META record is kept");
    }

    C_KVWatchDog::LaunchUrl(reply);

    for (const C_KVUpgrade::s_ReplyLine& line : C_KVUpgrade::DecodeReply(reply))
        KV_FUZZ_CHECK(line.setting || line.hasSize || line.size == 0, "a file without a size has none");
    return 0;
}
