/*
 * Passes the template's install errors to KVReport, so that the header need not include it.
 */
#include "foundation/C_KVLayerParts.h"

#include "foundation/KVReport.h"

namespace {
constexpr unsigned long kErrorTag = 2048;
}

void KVReportSeamError(const QString& text)
{
    KVReport(QString::fromLatin1(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, kErrorTag);
}
