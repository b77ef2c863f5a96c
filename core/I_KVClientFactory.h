// The objects a customised client may replace: its external login, its connection-type detector, its
// remote vault and its protocol objects. The centre uses the generic factory unless CreateFactory
// gives one.
#pragma once

class I_KVDetectConnexionType;
class I_KVExternalLogin;
class I_KVProtocol;
class I_KVVault;

enum E_KVProtocolType : int;

class I_KVClientFactory
{
public:
    virtual ~I_KVClientFactory() = default;
    // Each returns a new object owned by the caller, or null for none.
    virtual I_KVExternalLogin* CreateExternalLogin() = 0;
    virtual I_KVDetectConnexionType* CreateDTC() = 0;
    virtual I_KVVault* CreateRemoteVault() = 0;
    virtual I_KVProtocol* CreateProtocol(E_KVProtocolType type) = 0;

    // A customised factory owned by the caller; this client has none (null).
    static I_KVClientFactory* CreateFactory();
};
