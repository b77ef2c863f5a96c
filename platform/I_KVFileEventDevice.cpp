/*
 * Builds the byte records that file-event devices deliver and picks the device for a daemon. The
 * automatic choice rests on the process's effective capabilities, read from /proc.
 */
#include "platform/I_KVFileEventDevice.h"

#include "platform/C_KVFanotifyEvents.h"
#include "platform/C_KVInotifyEvents.h"

#include <QFile>

#include <cstring>

namespace {

void AppendRaw(QByteArray& record, const void* data, int size)
{
    record.append(static_cast<const char*>(data), size);
}

// The effective capability bits of this process, from its status file.
quint64 EffectiveCapabilities()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith("CapEff:")) {
            bool ok = false;
            // The mask is hexadecimal. A failure to read it gives 0, meaning no rights, so AUTO
            // then settles on inotify.
            const quint64 bits = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok ? bits : 0;
        }
    }
    return 0;
}

} // namespace

// Fields follow each other without padding: the single path "/a" gives 4 + 4 + 2 + 2 + 3 + 2 = 17
// bytes, its length field holding 3.
QByteArray KVFileEventRecord(int32_t type, int32_t pid, const QList<QByteArray>& paths)
{
    QByteArray record;
    AppendRaw(record, &type, sizeof type);
    AppendRaw(record, &pid, sizeof pid);
    for (const QByteArray& path : paths) {
        // Cut to 65534 bytes so that, with the zero byte, the length is at most 65535 and fits its
        // 16 bits.
        const QByteArray data = path.left(0xFFFE) + '\0';
        const uint16_t argType = KVFSE_ARG_STRING;
        const uint16_t length = static_cast<uint16_t>(data.size());
        AppendRaw(record, &argType, sizeof argType);
        AppendRaw(record, &length, sizeof length);
        record.append(data);
    }
    const uint16_t done = KVFSE_ARG_DONE;
    AppendRaw(record, &done, sizeof done);
    return record;
}

bool KVCanWatchFileSystems()
{
    // Bit numbers from linux/capability.h; both must be set.
    constexpr quint64 kDacReadSearch = quint64(1) << 2;
    constexpr quint64 kSysAdmin = quint64(1) << 21;
    const quint64 bits = EffectiveCapabilities();
    return (bits & kDacReadSearch) && (bits & kSysAdmin);
}

std::unique_ptr<I_KVFileEventDevice> KVMakeFileEventDevice(e_KVFileEventBackEnd backEnd, const QStringList& roots)
{
    if (backEnd == KVFSE_BACKEND_AUTO)
        backEnd = KVCanWatchFileSystems() ? KVFSE_BACKEND_FANOTIFY : KVFSE_BACKEND_INOTIFY;
    if (backEnd == KVFSE_BACKEND_FANOTIFY)
        return std::make_unique<C_KVFanotifyEvents>(roots);
    // value(0) gives an empty string, not a failed access, when there are no roots.
    return std::make_unique<C_KVInotifyEvents>(roots.value(0));
}
