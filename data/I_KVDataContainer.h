// A list of item records that one component fills and another reads, often on another thread: the
// result of every folder listing. It travels as the object itself or as its text.
#pragma once

#include "foundation/I_KVSerialize.h"

class I_KVDataInfo;

class I_KVDataContainer : public I_KVSerialize
{
public:
    ~I_KVDataContainer() override = default;
    // Stores a copy; the caller keeps its record.
    virtual bool Add(I_KVDataInfo* record) = 0;
    // A new record owned by the caller; null past the end.
    virtual I_KVDataInfo* Extract(unsigned long index) = 0;
    virtual unsigned long Count() = 0;
    // Removes the list's files and leaves the container empty for good.
    virtual void DeleteContainerFile() = 0;
};
