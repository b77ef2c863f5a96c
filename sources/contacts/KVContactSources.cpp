/*
 * Registers a maker for each bookmark and contact vault under its configuration type; each maker
 * hands out a new vault as an I_KVVault pointer.
 */
#include "sources/contacts/KVContactSources.h"

#include "sources/contacts/C_KVVaultBookmarkChrome.h"
#include "sources/contacts/C_KVVaultBookmarkFirefox.h"
#include "sources/contacts/C_KVVaultBookmarkFirefox3.h"
#include "sources/contacts/C_KVVaultBookmarkSafari.h"
#include "sources/contacts/C_KVVaultContactMac.h"
#include "sources/contacts/C_KVVaultContactThunderbird.h"
#include "vault/KVSourceVaults.h"

bool KVInstallContactSources()
{
    bool ok = true;
    // The call stands before "&& ok" so that short-circuiting cannot skip it: after one refused
    // registration the remaining types are still registered, and the result stays false.
    ok = KVRegisterSourceVault(C_KVVaultBookmarkFirefox::kConfigType, [] {
        // The cast sets the lambda's return type, which would otherwise be the concrete class's
        // pointer.
        return static_cast<I_KVVault*>(new C_KVVaultBookmarkFirefox);
    }) && ok;
    ok = KVRegisterSourceVault(C_KVVaultBookmarkSafari::kConfigType, [] {
        return static_cast<I_KVVault*>(new C_KVVaultBookmarkSafari);
    }) && ok;
    ok = KVRegisterSourceVault(C_KVVaultBookmarkChrome::kConfigType, [] {
        return static_cast<I_KVVault*>(new C_KVVaultBookmarkChrome);
    }) && ok;
    ok = KVRegisterSourceVault(C_KVVaultBookmarkFirefox3::kConfigType, [] {
        return static_cast<I_KVVault*>(new C_KVVaultBookmarkFirefox3);
    }) && ok;
    ok = KVRegisterSourceVault(C_KVVaultContactThunderbird::kConfigType, []() -> I_KVVault* {
        return new C_KVVaultContactThunderbird;
    }) && ok;
    ok = KVRegisterSourceVault(114, []() -> I_KVVault* { return new C_KVVaultContactMac; }) && ok;
    return ok;
}
