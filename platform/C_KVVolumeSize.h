// Free and total size of the file system that holds a folder.
#pragma once

#include <QByteArray>

class C_KVVolumeSize
{
public:
    // free counts only the blocks an unprivileged user may take; false when the file system cannot
    // be queried (both values are then left alone).
    static bool Query(const QByteArray& path, quint64& free, quint64& total);
};
