// The model of a tree of vault roots that the client factory may supply for the data-model behaviour:
// the roots it shows, the selection made in it and the category filters over it.
#pragma once

#include <cstdint>

class C_KVDataInfoSelection;
class I_KVDataFilter;
class I_KVDataInfoSelection;

class I_KVDataModel
{
public:
    virtual ~I_KVDataModel() = default;
    virtual void AddVault(int32_t vault, int32_t second, bool applicationData) = 0;
    // Takes the selection over.
    virtual void SetSelection(C_KVDataInfoSelection* selection) = 0;
    // Still the model's.
    virtual I_KVDataInfoSelection* GetSelection() = 0;
    virtual void Reset() = 0;
    virtual void ResetCategoryFilters() = 0;
    // The filter stays the backup selection's.
    virtual void AddCategoryFilter(I_KVDataFilter* filter) = 0;
};
