// Installs what the vault layer gives the application centre and the records below it: the vault
// registry and the remote vault. Called once at start-up, before the centre is created.
#pragma once

void KVInstallVaultLayer();
