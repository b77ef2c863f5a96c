// The mail, contact and bookmark vaults live above the vault layer: their layers hand the meta vault
// one maker per configuration type at start-up, and the meta vault makes, initialises and keeps the
// vault from there.
#pragma once

class I_KVVault;

using KVSourceVaultMaker = I_KVVault* (*)();

// False, with an error line, for a null maker or a type that has one already.
bool KVRegisterSourceVault(int configType, KVSourceVaultMaker maker);
// The maker of a configuration type, null when none was registered.
KVSourceVaultMaker KVSourceVaultMakerFor(int configType);
// True for the configuration types of the mail, contact and bookmark vaults.
bool KVIsSourceVaultType(int configType);
// Forgets every maker, so that a test can install its own.
void KVResetSourceVaults();
