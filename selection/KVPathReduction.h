// Reduces the paths of records before a selection compares them: a path from outside (the watcher
// pipe, a listing) may hold ".", ".." or doubled "/" components, and a raw text prefix test would take
// "/Users/a/Documents/../../etc/passwd" for an item below "/Users/a/Documents/".
#pragma once

#include <QString>

#include <memory>

class I_KVDataInfo;

// An absolute path with "//" folded, "." dropped and ".." taking away the component before it (never
// above "/"); a final "/" stays. A text not starting with "/" is given back as it is.
QString KVReducePath(const QString& path);
// Reduces the record's path and name in place (its parent is then made afresh); false when they
// were reduced already.
bool KVReduceRecordPath(I_KVDataInfo* record);
// A reduced copy of the record, or null when its path and name are reduced already.
std::unique_ptr<I_KVDataInfo> KVReducedCopy(const I_KVDataInfo* record);
