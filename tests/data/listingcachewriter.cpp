// The writer of the listing cache's kill test: stores into the cache of the HOME it is given, pass
// after pass, until it is killed. Argument: the first generation to store.
#include "KVListingCacheWriter.h"

#include "data/C_KVDataInfoCachePhysical.h"
#include "data/KVDataTypes.h"
#include "foundation/KVMachineKey.h"

#include <QString>

#include <cstdlib>

#include <unistd.h>

using namespace ListingCacheWriter;

namespace {
QString MachineKey()
{
    return QStringLiteral("-2077411283");
}

void Report(e_Step step)
{
    const char byte = static_cast<char>('0' + step);
    if (::write(STDOUT_FILENO, &byte, 1) != 1)
        std::_Exit(3);
}

bool StorePass(C_KVDataInfoCachePhysical& cache, uint64_t generation)
{
    C_KVDataContainer listing(true, false);
    ListingOf(QStringLiteral("/list"), kListed, generation, listing);
    if (!cache.AddList(Folder(QStringLiteral("/list")).get(), nullptr, &listing, false))
        return false;
    Report(STEP_LIST);
    // Uploads replace the records of a complete folder one by one, in name order.
    for (int i = 0; i < kListed; ++i) {
        if (!cache.AddData(File(FileName(QStringLiteral("/up"), i), generation).get(), false, false))
            return false;
    }
    Report(STEP_UPLOADS);
    C_KVDataContainer tree(true, false);
    TreeOf(generation, tree);
    if (!cache.AddList(Folder(QStringLiteral("/tree")).get(), nullptr, &tree, true))
        return false;
    Report(STEP_TREE);
    // The chain of the pass before goes, so that a long run does not grow the cache.
    const auto previous = Folder(ChainFolder(generation - 1));
    if (cache.GetFolderID(previous.get()) != 0 && !cache.Remove(previous.get()))
        return false;
    if (!cache.AddData(File(ChainFolder(generation) + QStringLiteral("/q/r"), generation).get(), true, false))
        return false;
    Report(STEP_CHAIN);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    RegisterDataTypes();
    SetMachineKeySource(&MachineKey);
    uint64_t generation = std::strtoull(argv[1], nullptr, 10);
    C_KVDataInfoCachePhysical cache(kCacheId);
    if (!cache.IsLoaded() || cache.IsInError())
        return 4;
    // The folders made known at each pass go with each run, so that the cache stays small.
    if (cache.GetFolderID(Folder(QStringLiteral("/new")).get()) != 0
        && !cache.Remove(Folder(QStringLiteral("/new")).get()))
        return 5;
    if (!cache.IsDirInit(Folder(QStringLiteral("/up")).get(), nullptr)) {
        C_KVDataContainer listing(true, false);
        ListingOf(QStringLiteral("/up"), kListed, generation, listing);
        if (!cache.AddList(Folder(QStringLiteral("/up")).get(), nullptr, &listing, false))
            return 5;
    }
    for (;; ++generation) {
        if (!StorePass(cache, generation))
            return 6;
    }
}
