// Account records: the sign-in record and the backup set as the settings keep them, and the backup
// set as the service's reply describes it. Whatever is read comes back the same through its text.
#include "fuzz/KVFuzzCheck.h"
#include "fuzz/KVFuzzEnvironment.h"

#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "foundation/C_KVFLU.h"

#include <QByteArray>
#include <QString>

namespace {

// What a record read from a damaged text writes may settle its state once (a backup set that
// could not be rebuilt reads back as an empty one); from then on it reads back the same.
template <typename T> void CheckRewrite(const T& record)
{
    QString written = record.Serialize();
    for (int generation = 0; generation < 2; ++generation) {
        QString text = written;
        T again;
        KV_FUZZ_CHECK(again.DeSerialize(text), "a written account record reads back");
        const QString rewritten = again.Serialize();
        if (rewritten == written)
            return;
        written = rewritten;
    }
    KV_FUZZ_CHECK(false, "an account record reads back the same once written");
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
    {
        QString copy = text;
        C_KVDataLoginInfo login;
        if (login.DeSerialize(copy))
            CheckRewrite(login);
    }
    {
        QString copy = text;
        C_KVDataBackupInfo set;
        if (set.DeSerialize(copy))
            CheckRewrite(set);
    }
    int pos = 0;
    for (int n = 0; n < 64; ++n) {
        C_KVFLU reply;
        if (!reply.SetResultString(bytes, pos))
            break;
        C_KVDataBackupInfo set;
        if (set.Import(&reply, 8))
            CheckRewrite(set);
    }
    return 0;
}
