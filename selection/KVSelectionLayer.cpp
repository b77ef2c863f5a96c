#include "selection/KVSelectionLayer.h"

#include "data/KVSelectionParts.h"
#include "foundation/C_KVLayerParts.h"
#include "selection/C_KVDataInfoSelection.h"
#include "selection/C_KVWatcherFS.h"

namespace {
I_KVWatchFileSystem* MakeWatcher()
{
    return new C_KVWatcherFS;
}

I_KVDataInfoSelection* MakeSelection()
{
    return new C_KVDataInfoSelection;
}
} // namespace

// Every part the selection layer gives is filled in here.
bool KVInstallSelectionLayer()
{
    if (KVGetSelectionParts()) {
        KVReportSeamError(QStringLiteral("KVInstallSelectionLayer() > a selection maker is installed already"));
        return false;
    }
    s_KVSelectionParts parts;
    parts.makeWatcher = &MakeWatcher;
    parts.makeSelection = &MakeSelection;
    return KVInstallSelectionParts(parts);
}
