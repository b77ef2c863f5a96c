// The client factory of this system: no external login, no connection-type detector, no protocol
// objects of its own, and the standard remote storage vault.
#pragma once

#include "core/I_KVClientFactory.h"

class C_KVGenericFactory : public I_KVClientFactory
{
public:
    I_KVExternalLogin* CreateExternalLogin() override { return nullptr; }
    I_KVDetectConnexionType* CreateDTC() override { return nullptr; }
    // The vault layer's remote vault; null while that layer has installed no maker.
    I_KVVault* CreateRemoteVault() override;
    I_KVProtocol* CreateProtocol(E_KVProtocolType) override { return nullptr; }
};
