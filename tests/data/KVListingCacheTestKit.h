// What the listing cache tests share: short-hands for file and folder records, listings as sorted
// names, stored listings, the completeness file's pairs, and a fixture with a temporary HOME.
#pragma once

#include "KVQStringPrint.h"

#include "core/ValueList.h"
#include "data/C_KVDataContainer.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataInfoCachePhysical.h"
#include "data/KVDataTypes.h"
#include "foundation/KVMachineKey.h"
#include "tests/support/KVStoredPairs.h"
#include "tests/support/KVTempHome.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QStringList>

#include <memory>

namespace ListingCacheKit {
// Builds records for the listing cache tests and turns what the cache gives back into plain lists.
// Folder and File make the records, StoreListing hands a set of them to the cache as one listing,
// and ListNames asks for the listing again and reduces it to sorted names a test can compare. The
// fixture registers the record types and installs a constant machine key before a test, and
// withdraws that key after it.
inline QString TestMachineKey()
{
    return QStringLiteral("-2077411283");
}

inline std::unique_ptr<C_KVDataFolderInfo> Folder(const QString& name)
{
    return std::make_unique<C_KVDataFolderInfo>(name, -1, QStringLiteral("-"));
}

inline std::unique_ptr<C_KVDataFileInfo> File(
    const QString& name, uint64_t size = 10, const QString& date = "2020-01-01 00:00:00")
{
    auto file = std::make_unique<C_KVDataFileInfo>(name, -1, QStringLiteral("-"));
    file->SetSize(size);
    file->SetDateLastModif(date);
    return file;
}

// The casts are unchecked: whatever is not a folder is taken for a file record, so no other kind
// may be passed.
inline QString NameOf(const I_KVDataInfo* record)
{
    if (record->GetType() == KVTYPE_FOLDER)
        return static_cast<const C_KVDataFolderInfo*>(record)->GetAbsoluteName();
    return static_cast<const C_KVDataFileInfo*>(record)->GetAbsoluteName();
}

// Absolute names of a listing, with the size of each file, in the container's order.
inline QStringList Names(I_KVDataContainer* container, bool withSizes = false)
{
    QStringList names;
    for (unsigned long i = 0; i < container->Count(); ++i) {
        std::unique_ptr<I_KVDataInfo> record(container->Extract(i));
        if (!record)
            continue;
        QString name = NameOf(record.get());
        if (withSizes && record->GetType() != KVTYPE_FOLDER)
            name += QStringLiteral("=") + QString::number(record->GetSize());
        names << name;
    }
    return names;
}

inline QStringList ListNames(C_KVDataInfoCachePhysical& cache, const QString& folder, uint32_t depth,
    const C_KVDataFolderInfo* root = nullptr, bool withSizes = false)
{
    s_KVLISTOptions options;
    options.depth = depth;
    options.sort = true;
    I_KVDataContainer* out = nullptr;
    const bool ok = cache.List(Folder(folder).get(), root, out, options);
    // Takes ownership before the result is looked at, so a container left by a failed call is
    // freed too.
    std::unique_ptr<I_KVDataContainer> owned(out);
    // The marker tells a failure from an empty listing, which comes back as an empty list.
    if (!ok)
        return { QStringLiteral("<failed>") };
    QStringList names = Names(owned.get(), withSizes);
    // Sorts the finished texts, so the comparison does not depend on the order the cache chose.
    names.sort();
    return names;
}

// Stores a listing of folder holding the given records, one level.
inline bool StoreListing(C_KVDataInfoCachePhysical& cache, const QString& folder, const QList<I_KVDataInfo*>& records)
{
    C_KVDataContainer container(true, false);
    for (I_KVDataInfo* record : records) {
        container.Add(record);
        // The caller's pointers are used up here, even when storing the listing then fails.
        delete record;
    }
    return cache.AddList(Folder(folder).get(), nullptr, &container, false);
}

inline QMap<QString, QString> ReadMarks(const QString& path)
{
    return kvtest::ReadStoredPairs(path);
}

class ListingCache : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterDataTypes();
        SetMachineKeySource(&TestMachineKey);
    }
    void TearDown() override { SetMachineKeySource(nullptr); }
    C_KVTempHome home;
};
} // namespace ListingCacheKit
