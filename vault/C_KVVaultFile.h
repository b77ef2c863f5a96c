// The index of a remote listing file: the service's reply, written to disk by the transport, stays
// where it is and gets one index entry per line, so a listing of any size is read line by line and
// sorted by the items' names without holding it.
#pragma once

#include "data/StringFile.h"

class C_KVVaultFile : public StringFile
{
public:
    // Indexes the lines after the 4-byte identity; reopen (an existing index) is not offered.
    C_KVVaultFile(const QString& listingPath, bool reopen);
    ~C_KVVaultFile() override;

    // Merges by the lines' second field (the item's full name) with the sort's case sensitivity; a
    // line of fewer than two fields stays ahead of the line it meets. Stable.
    void MergeSort(unsigned first, unsigned last) override;

    // One read takes at most this many bytes less one: a longer line is indexed as several entries.
    static constexpr int kReadBuffer = 16384;
    static constexpr long kIdentitySize = 4;

private:
    void Index(const QString& listingPath);
};
