// Installs what the vault layer gives the application centre and the records below it
// (core/KVCentreHooks.h): the vault registry and the remote vault. Called once at start-up, after
// KVInstallServiceLayer() and before the centre is created.
#pragma once

class I_KVMetaVaultInfo;

// False, with an error line, when called twice or before the service layer.
bool KVInstallVaultLayer();

// The vault registry of the current user's registry file, made on first use and kept for the process;
// also installed as the one the records consult (KVSetMetaVaultInfo).
I_KVMetaVaultInfo* KVMakeMetaVaultInfo();
