/*
 * Makes selections through the installed maker; without one it reports an error line and gives
 * null to the caller.
 */
#include "data/KVSelectionMaker.h"

#include "foundation/C_KVLayerParts.h"

I_KVDataInfoSelection* NewDataInfoSelection()
{
    const s_KVSelectionParts* parts = KVGetSelectionParts();
    if (!parts || !parts->makeSelection) {
        KVReportSeamError(QStringLiteral("NewDataInfoSelection() > no selection maker installed"));
        return nullptr;
    }
    return parts->makeSelection();
}
