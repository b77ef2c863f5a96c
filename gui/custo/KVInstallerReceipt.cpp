/*
 * Answers with the override while one is set, and with the fixed system folder otherwise.
 */
#include "gui/custo/KVInstallerReceipt.h"

namespace {
QString g_override;
} // namespace

QString KVInstallerReceiptFolder()
{
    return g_override.isEmpty() ? QStringLiteral("/Library/Receipts/files.pkg/Contents/Resources") : g_override;
}

void KVSetInstallerReceiptFolder(const QString& path)
{
    g_override = path;
}
