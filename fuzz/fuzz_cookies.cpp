// The browsers' cookie stores, read for the service's sign-in cookie: the first byte chooses
// Firefox's or Chromium's store, the rest is the store's file. Whatever the file holds, it is read
// without fault and left as it was, with nothing written beside it.
#include "fuzz/KVFuzzCheck.h"
#include "fuzz/KVFuzzEnvironment.h"

#include "service/C_KVCookiesManager.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdlib>

namespace {

QString g_firefoxStore;
QString g_chromeStore;

QString Home()
{
    return QString::fromLocal8Bit(qgetenv("HOME"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KVFuzzSetUp();
    ::unsetenv("XDG_CONFIG_HOME");
    const QString firefox = Home() + QStringLiteral("/.mozilla/firefox/");
    QDir().mkpath(firefox + QStringLiteral("fuzz.default"));
    KVFuzzWriteFile(firefox + QStringLiteral("profiles.ini"),
        QByteArrayLiteral("[Profile0]\nName=default\nIsRelative=1\nPath=fuzz.default\nDefault=1\n"));
    g_firefoxStore = firefox + QStringLiteral("fuzz.default/cookies.sqlite");
    QDir().mkpath(Home() + QStringLiteral("/.config/google-chrome/Default/Network"));
    g_chromeStore = Home() + QStringLiteral("/.config/google-chrome/Default/Network/Cookies");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool chrome = data[0] & 1;
    const QString store = chrome ? g_chromeStore : g_firefoxStore;
    QFile::remove(g_firefoxStore);
    QFile::remove(g_chromeStore);
    if (!KVFuzzWriteFile(store, data + 1, size - 1))
        return 0;
    const QByteArray before = KVFuzzReadFile(store);
    C_KVCookiesManager::GetCookie(QStringLiteral("example.org"), QStringLiteral("VEXGARTICKET"));
    KV_FUZZ_CHECK(KVFuzzReadFile(store) == before, "the browser's store is left as it was");
    for (const char* suffix : { "-wal", "-shm", "-journal" })
        KV_FUZZ_CHECK(!QFile::exists(store + QLatin1String(suffix)), "nothing is written beside the store");
    return 0;
}
