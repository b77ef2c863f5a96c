/*
 * Holds the single set of selection-layer functions in a function-local static, built on first use
 * whatever the order of static initialisation. Installing passes on whether the vault parts are
 * already there.
 */
#include "data/KVSelectionParts.h"

#include "core/KVCentreHooks.h"
#include "foundation/C_KVLayerParts.h"

namespace {
C_KVLayerParts<s_KVSelectionParts>& Parts()
{
    static C_KVLayerParts<s_KVSelectionParts> parts;
    return parts;
}
} // namespace

bool KVInstallSelectionParts(const s_KVSelectionParts& parts)
{
    return Parts().Install(parts, "KVInstallSelectionParts()", KVGetVaultParts() != nullptr);
}

const s_KVSelectionParts* KVGetSelectionParts()
{
    return Parts().Get();
}

void KVUninstallSelectionParts()
{
    Parts().Uninstall();
}

KVWatcherMaker GetWatcherMaker()
{
    const s_KVSelectionParts* parts = Parts().Get();
    return parts ? parts->makeWatcher : nullptr;
}
