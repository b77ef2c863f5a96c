// The hardware identity on Linux: the DMI product serial when it is readable and real, else the
// machine identifier of /etc/machine-id; the first non-loopback interface with an Ethernet address.
#pragma once

#include "platform/I_KVHardwareIdentity.h"

class C_KVLinuxHardwareIdentity : public I_KVHardwareIdentity
{
public:
    explicit C_KVLinuxHardwareIdentity(const QString& dmiSerialFile = "/sys/class/dmi/id/product_serial",
        const QString& machineIdFile = "/etc/machine-id");

    QString PlatformSerial() const override;
    e_AddressResult PrimaryEthernetAddress(QByteArray& address) const override;

private:
    QString m_dmiSerialFile;
    QString m_machineIdFile;
};
