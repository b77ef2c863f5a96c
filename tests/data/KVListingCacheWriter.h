// What the listing cache's kill test and its writer program agree on: the folders the writer keeps
// storing and the records of each generation. A record's size is the generation that stored it.
#pragma once

#include "data/C_KVDataContainer.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataFolderInfo.h"

#include <QString>

#include <memory>

namespace ListingCacheWriter {
// The cache the writer stores into.
constexpr long kCacheId = 1;
// Records per listed folder, and per folder of the stored tree.
constexpr int kListed = 20;
constexpr int kTreeFiles = 5;
// One byte on the writer's standard output after each of these steps of a pass.
enum e_Step { STEP_LIST, STEP_UPLOADS, STEP_TREE, STEP_CHAIN, STEP_COUNT };

inline std::unique_ptr<C_KVDataFolderInfo> Folder(const QString& name)
{
    return std::make_unique<C_KVDataFolderInfo>(name, -1, QStringLiteral("-"));
}

inline std::unique_ptr<C_KVDataFileInfo> File(const QString& name, uint64_t generation)
{
    auto file = std::make_unique<C_KVDataFileInfo>(name, -1, QStringLiteral("-"));
    file->SetSize(generation);
    file->SetDateLastModif(QStringLiteral("2020-01-01 00:00:00"));
    return file;
}

inline QString FileName(const QString& folder, int index)
{
    return folder + QStringLiteral("/f") + QString::number(index).rightJustified(2, QLatin1Char('0'));
}

// "/list": listed again whole at each pass, one level.
inline void ListingOf(const QString& folder, int files, uint64_t generation, C_KVDataContainer& out)
{
    for (int i = 0; i < files; ++i)
        out.Add(File(FileName(folder, i), generation).get());
}

// "/tree": listed again whole at each pass, with its two subfolders.
inline void TreeOf(uint64_t generation, C_KVDataContainer& out)
{
    out.Add(File(QStringLiteral("/tree/x"), generation).get());
    for (const char* sub : { "/tree/a", "/tree/b" }) {
        out.Add(Folder(QLatin1String(sub)).get());
        ListingOf(QLatin1String(sub), kTreeFiles, generation, out);
    }
}

// "/new/<generation>/q/r": made known with its parents by one upload at each pass.
inline QString ChainFolder(uint64_t generation)
{
    return QStringLiteral("/new/") + QString::number(generation);
}
} // namespace ListingCacheWriter
