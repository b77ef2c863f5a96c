/*
 * Reads two facts that identify a Linux machine: a serial text, from the DMI file or else from the
 * machine id file, and the hardware address of the first suitable network interface. Both are read
 * afresh at each call, and the object holds nothing but the two file paths.
 */
#include "platform/C_KVLinuxHardwareIdentity.h"

#include <QFile>
#include <QStringList>

#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

namespace {
// Reads at most 256 bytes; a file that cannot be opened and a blank first line both give empty
// text.
QString ReadFirstLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readLine(256)).trimmed();
}

// Boards without a serial of their own carry one of these fillers, which many machines share and
// which would give them all the same identity.
bool IsPlaceholderSerial(const QString& serial)
{
    // Entries must be in lower case, because the serial is lowered before the comparison.
    static const QStringList fillers
        = { "none", "0", "00000000", "0123456789", "123456789", "default string", "not specified", "not applicable",
              "not available", "to be filled by o.e.m.", "system serial number", "chassis serial number", "n/a" };
    return fillers.contains(serial.toLower());
}
} // namespace

C_KVLinuxHardwareIdentity::C_KVLinuxHardwareIdentity(const QString& dmiSerialFile, const QString& machineIdFile)
    : m_dmiSerialFile(dmiSerialFile)
    , m_machineIdFile(machineIdFile)
{
}

QString C_KVLinuxHardwareIdentity::PlatformSerial() const
{
    // The DMI serial is readable by root only on most systems.
    QString serial = ReadFirstLine(m_dmiSerialFile);
    // An unreadable serial file arrives here as empty text and so also leads to the machine id.
    if (!serial.isEmpty() && !IsPlaceholderSerial(serial))
        return serial;
    return ReadFirstLine(m_machineIdFile);
}

I_KVHardwareIdentity::e_AddressResult C_KVLinuxHardwareIdentity::PrimaryEthernetAddress(QByteArray& address) const
{
    address.clear();
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return ADDRESS_LIST_FAILED;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface may come without an address; the AF_PACKET entries are those that carry the
        // hardware address.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        if (link->sll_halen != 6)
            continue;
        // The bytes are copied, so the address outlives the freed list.
        const QByteArray bytes(reinterpret_cast<const char*>(link->sll_addr), 6);
        if (bytes == QByteArray(6, '\0'))
            continue;
        // The first match in the system's list order wins.
        address = bytes;
        break;
    }
    ::freeifaddrs(list);
    return address.isEmpty() ? ADDRESS_NONE : ADDRESS_FOUND;
}
