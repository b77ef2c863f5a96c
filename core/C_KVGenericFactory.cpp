/*
 * Asks the installed maker for a new remote vault on each call, and reports an error when none is
 * installed.
 */
#include "core/C_KVGenericFactory.h"

#include "core/KVCentreHooks.h"
#include "foundation/C_KVLayerParts.h"

I_KVVault* C_KVGenericFactory::CreateRemoteVault()
{
    const KVRemoteVaultMaker maker = GetRemoteVaultMaker();
    if (!maker) {
        KVReportSeamError(QStringLiteral("C_KVGenericFactory::CreateRemoteVault() > no vault layer installed"));
        return nullptr;
    }
    return maker();
}
