#include "core/KVCentreHooks.h"

#include <atomic>

namespace {
std::atomic<KVInternetCheckMaker> g_internetCheck { nullptr };
std::atomic<KVVersionGate> g_versionGate { nullptr };
std::atomic<KVExternalLoginSink> g_externalLogin { nullptr };
std::atomic<KVSignedInTest> g_signedIn { nullptr };
std::atomic<KVNetCleanup> g_netCleanup { nullptr };
std::atomic<KVMetaVaultInfoMaker> g_metaVaultInfo { nullptr };
std::atomic<KVRemoteVaultMaker> g_remoteVault { nullptr };
std::atomic<KVFormPoster> g_formPoster { nullptr };
std::atomic<KVLoginNameReader> g_loginNameReader { nullptr };
} // namespace

void SetInternetCheckMaker(KVInternetCheckMaker maker)
{
    g_internetCheck.store(maker);
}
void SetVersionGate(KVVersionGate gate)
{
    g_versionGate.store(gate);
}
void SetExternalLoginSink(KVExternalLoginSink sink)
{
    g_externalLogin.store(sink);
}
void SetSignedInTest(KVSignedInTest test)
{
    g_signedIn.store(test);
}
void SetNetCleanup(KVNetCleanup cleanup)
{
    g_netCleanup.store(cleanup);
}
void SetMetaVaultInfoMaker(KVMetaVaultInfoMaker maker)
{
    g_metaVaultInfo.store(maker);
}
void SetRemoteVaultMaker(KVRemoteVaultMaker maker)
{
    g_remoteVault.store(maker);
}
void SetFormPoster(KVFormPoster poster)
{
    g_formPoster.store(poster);
}
void SetLoginNameReader(KVLoginNameReader reader)
{
    g_loginNameReader.store(reader);
}

KVInternetCheckMaker GetInternetCheckMaker()
{
    return g_internetCheck.load();
}
KVVersionGate GetVersionGate()
{
    return g_versionGate.load();
}
KVExternalLoginSink GetExternalLoginSink()
{
    return g_externalLogin.load();
}
KVSignedInTest GetSignedInTest()
{
    return g_signedIn.load();
}
KVNetCleanup GetNetCleanup()
{
    return g_netCleanup.load();
}
KVMetaVaultInfoMaker GetMetaVaultInfoMaker()
{
    return g_metaVaultInfo.load();
}
KVRemoteVaultMaker GetRemoteVaultMaker()
{
    return g_remoteVault.load();
}

namespace {
std::atomic<I_KVInternetCheckConnexion*> g_standaloneCheck { nullptr };
}

void SetStandaloneInternetCheck(I_KVInternetCheckConnexion* checker)
{
    g_standaloneCheck.store(checker);
}

I_KVInternetCheckConnexion* GetStandaloneInternetCheck()
{
    return g_standaloneCheck.load();
}

KVFormPoster GetFormPoster()
{
    return g_formPoster.load();
}
KVLoginNameReader GetLoginNameReader()
{
    return g_loginNameReader.load();
}
