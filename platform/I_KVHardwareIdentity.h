// What identifies this computer's hardware: the platform serial and the primary Ethernet address.
// A test may install its own identity in place of the system's.
#pragma once

#include <QByteArray>
#include <QString>

class I_KVHardwareIdentity
{
public:
    enum e_AddressResult { ADDRESS_FOUND, ADDRESS_NONE, ADDRESS_LIST_FAILED };

    virtual ~I_KVHardwareIdentity() = default;
    // The platform serial; "" when none can be read.
    virtual QString PlatformSerial() const = 0;
    // The 6 bytes of the primary Ethernet address.
    virtual e_AddressResult PrimaryEthernetAddress(QByteArray& address) const = 0;
};

// The installed identity, else the system's.
I_KVHardwareIdentity* GetHardwareIdentity();
// Installs an identity (null puts the system's back).
void SetHardwareIdentity(I_KVHardwareIdentity* identity);
