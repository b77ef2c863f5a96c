#include "selection/KVPathReduction.h"

#include "data/C_KVDataWithName.h"
#include "data/I_KVDataInfo.h"

#include <QStringList>

namespace {
bool IsReduced(const QString& path)
{
    return !path.contains(QLatin1String("//")) && !path.contains(QLatin1String("/./"))
        && !path.contains(QLatin1String("/../")) && !path.endsWith(QLatin1String("/."))
        && !path.endsWith(QLatin1String("/.."));
}

// The text whose reduction decides: path and name of a named record, the path of the others.
QString FullText(const I_KVDataInfo* record)
{
    const auto* named = dynamic_cast<const C_KVDataWithName*>(record);
    return named ? record->GetAbsolutePath() + named->GetName() : record->GetAbsolutePath();
}
} // namespace

QString KVReducePath(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')) || IsReduced(path))
        return path;
    QStringList kept;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(part);
    }
    QString reduced = QLatin1Char('/') + kept.join(QLatin1Char('/'));
    if (!kept.isEmpty()
        && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1String("/."))
            || path.endsWith(QLatin1String("/.."))))
        reduced += QLatin1Char('/');
    return reduced;
}

bool KVReduceRecordPath(I_KVDataInfo* record)
{
    if (!record)
        return false;
    const QString full = FullText(record);
    const QString reduced = KVReducePath(full);
    if (reduced == full)
        return false;
    if (auto* named = dynamic_cast<C_KVDataWithName*>(record))
        named->SetAbsoluteName(reduced);
    else
        record->SetAbsolutePath(reduced);
    return true;
}

std::unique_ptr<I_KVDataInfo> KVReducedCopy(const I_KVDataInfo* record)
{
    if (!record)
        return nullptr;
    // Asked of every record a walk judges: most are reduced already, and are known to be without
    // joining path and name. A name without "/" that is neither "." nor ".." adds nothing reducible
    // to a reduced path.
    const QString& path = record->GetAbsolutePath();
    if (const auto* named = dynamic_cast<const C_KVDataWithName*>(record)) {
        const QString& name = named->GetName();
        if (IsReduced(path) && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
            && name != QLatin1String(".."))
            return nullptr;
    } else if (IsReduced(path)) {
        return nullptr;
    }
    const QString full = FullText(record);
    if (KVReducePath(full) == full)
        return nullptr;
    std::unique_ptr<I_KVDataInfo> copy(record->Clone());
    KVReduceRecordPath(copy.get());
    return copy;
}
