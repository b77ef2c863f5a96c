/*
 * Holds the two installed part sets, one holder each, and hands out single function pointers from
 * them. Each install tells its holder whether the layer below is present, which enforces the order
 * core, service, vault. The getters look up the set at each call. The standalone checker is
 * separate from both sets: a bare atomic pointer.
 */
#include "core/KVCentreHooks.h"

#include "foundation/C_KVLayerParts.h"
#include "foundation/KVCoreParts.h"

#include <atomic>

namespace {
// A function-local static is built on the first call, so an install does not depend on the
// initialisation order of other files.
C_KVLayerParts<s_KVServiceParts>& ServiceParts()
{
    static C_KVLayerParts<s_KVServiceParts> parts;
    return parts;
}

C_KVLayerParts<s_KVVaultParts>& VaultParts()
{
    static C_KVLayerParts<s_KVVaultParts> parts;
    return parts;
}

// Part is deduced from the member pointer: &s_KVServiceParts::versionGate makes it KVVersionGate.
// Null means either no installed set or a field left empty; callers cannot tell which.
template <typename Part> Part ServicePart(Part s_KVServiceParts::*part)
{
    const s_KVServiceParts* parts = ServiceParts().Get();
    return parts ? parts->*part : nullptr;
}

template <typename Part> Part VaultPart(Part s_KVVaultParts::*part)
{
    const s_KVVaultParts* parts = VaultParts().Get();
    return parts ? parts->*part : nullptr;
}

// The atomic protects the pointer only, not the life of the checker it points to.
std::atomic<I_KVInternetCheckConnexion*> g_standaloneCheck { nullptr };
} // namespace

bool KVInstallServiceParts(const s_KVServiceParts& parts)
{
    return ServiceParts().Install(parts, "KVInstallServiceParts()", KVGetCoreParts() != nullptr);
}

bool KVInstallVaultParts(const s_KVVaultParts& parts)
{
    return VaultParts().Install(parts, "KVInstallVaultParts()", ServiceParts().Get() != nullptr);
}

const s_KVServiceParts* KVGetServiceParts()
{
    return ServiceParts().Get();
}

const s_KVVaultParts* KVGetVaultParts()
{
    return VaultParts().Get();
}

void KVUninstallServiceParts()
{
    ServiceParts().Uninstall();
}

void KVUninstallVaultParts()
{
    VaultParts().Uninstall();
}

KVInternetCheckMaker GetInternetCheckMaker()
{
    return ServicePart(&s_KVServiceParts::makeInternetCheck);
}
KVVersionGate GetVersionGate()
{
    return ServicePart(&s_KVServiceParts::versionGate);
}
KVExternalLoginSink GetExternalLoginSink()
{
    return ServicePart(&s_KVServiceParts::takeExternalLogin);
}
KVSignedInTest GetSignedInTest()
{
    return ServicePart(&s_KVServiceParts::signedIn);
}
KVNetCleanup GetNetCleanup()
{
    return ServicePart(&s_KVServiceParts::netCleanup);
}
KVFormPoster GetFormPoster()
{
    return ServicePart(&s_KVServiceParts::postForm);
}
KVLoginNameReader GetLoginNameReader()
{
    return ServicePart(&s_KVServiceParts::loginNameOf);
}
KVMetaVaultInfoMaker GetMetaVaultInfoMaker()
{
    return VaultPart(&s_KVVaultParts::makeMetaVaultInfo);
}
KVRemoteVaultMaker GetRemoteVaultMaker()
{
    return VaultPart(&s_KVVaultParts::makeRemoteVault);
}

// Replaces the earlier pointer without deleting it; null clears it.
void SetStandaloneInternetCheck(I_KVInternetCheckConnexion* checker)
{
    g_standaloneCheck.store(checker);
}

I_KVInternetCheckConnexion* GetStandaloneInternetCheck()
{
    return g_standaloneCheck.load();
}
