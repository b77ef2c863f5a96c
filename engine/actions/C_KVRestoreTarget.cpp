/*
 * Decides from a record's path text alone whether a restore may write it; the disk is not
 * consulted. The parts of the path and the name are checked first, for both kinds of restore, and
 * only a restore in place goes on to compare with the chosen roots.
 */
#include "engine/actions/C_KVRestoreTarget.h"

#include "data/C_KVDataWithName.h"
#include "data/I_KVDataInfo.h"

#include <QStringList>

namespace {

bool IsPlainPart(const QString& part)
{
    return part != QLatin1String(".") && part != QLatin1String("..") && !part.contains(QChar(0));
}

bool IsPlainPath(const I_KVDataInfo* record)
{
    const QStringList parts = record->GetAbsolutePath().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (!IsPlainPart(part))
            return false;
    }
    const auto* named = dynamic_cast<const C_KVDataWithName*>(record);
    if (!named)
        return true;
    const QString& name = named->GetName();
    // A slash in the name would add a folder level that the check of the path parts never saw.
    return !name.isEmpty() && IsPlainPart(name) && !name.contains(QLatin1Char('/'));
}

bool IsBelow(const QString& name, QString root)
{
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    if (root.isEmpty() || name == root || name == root + QLatin1Char('/'))
        return true;
    // The added slash keeps siblings out: root "/data/a" accepts "/data/a/x" but not "/data/ab".
    return name.startsWith(root + QLatin1Char('/'));
}

} // namespace

QString C_KVRestoreTarget::AbsoluteName(const I_KVDataInfo* record)
{
    const auto* named = dynamic_cast<const C_KVDataWithName*>(record);
    return named ? named->GetAbsoluteName() : record->GetAbsolutePath();
}

bool C_KVRestoreTarget::IsConfined(const I_KVDataInfo* remote, bool alternativeFolder, const t_Roots& roots)
{
    if (!remote || !IsPlainPath(remote))
        return false;
    if (alternativeFolder)
        return true;
    const QString name = AbsoluteName(remote);
    // Vault and path must match in the same root; with no roots the answer is false.
    for (const auto& root : roots) {
        if (root.first == remote->GetVaultID() && IsBelow(name, root.second))
            return true;
    }
    return false;
}
