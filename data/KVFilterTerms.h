// What the selection filters read of a record: whether it is a folder or a drive, whether a drive
// carries a bit of a disk-type mask, and the extension of its absolute name.
#pragma once

#include <QString>

#include <cstdint>

class I_KVDataInfo;

// A folder record whose drive bit is set (a volume root as the local disk lists it).
bool KVIsDrive(const I_KVDataInfo* record);
// A drive whose attribute word shares a bit with the mask.
bool KVDriveMatches(const I_KVDataInfo* record, uint64_t mask);
// The text after the last "." of the whole absolute name (path and name), "" without a dot: a dot in
// a folder name counts, so "/Users/a.b/README" has the extension "b/README".
QString KVRecordExtension(const I_KVDataInfo* record);
