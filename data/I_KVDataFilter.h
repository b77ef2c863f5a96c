// A filter's verdict on one item record, asked by the selections, the backup strategy and the scanner
// while they decide what a backup run takes. Filters travel as their texts and are copied by Clone.
#pragma once

#include "foundation/I_KVSerialize.h"

class I_KVDataInfo;

// What a filter (and a selection) says of a record.
enum e_KVFilterVerdict : int {
    KVFILTER_SELECTED = 0,
    KVFILTER_EXCLUDED = 1,
    // A folder or drive whose children must be judged one by one.
    KVFILTER_DESCEND = 2,
    KVFILTER_NO_OPINION = 3,
};

class I_KVDataFilter : public I_KVSerialize
{
public:
    ~I_KVDataFilter() override = default;

    // A verdict of e_KVFilterVerdict; a null record gets no opinion.
    virtual int ApplyFilter(const I_KVDataInfo* record) const = 0;
    // A new filter of the same kind and settings, owned by the caller.
    virtual I_KVDataFilter* Clone() const = 0;
};
