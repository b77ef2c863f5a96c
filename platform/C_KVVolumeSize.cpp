#include "platform/C_KVVolumeSize.h"

#include <sys/vfs.h>

bool C_KVVolumeSize::Query(const QByteArray& path, quint64& free, quint64& total)
{
    struct statfs info {
    };
    if (::statfs(path.constData(), &info) != 0)
        return false;
    // The block counts are in fragment units; older kernels leave f_frsize at 0.
    const quint64 block = info.f_frsize ? static_cast<quint64>(info.f_frsize) : static_cast<quint64>(info.f_bsize);
    free = block * static_cast<quint64>(info.f_bavail);
    total = block * static_cast<quint64>(info.f_blocks);
    return true;
}
