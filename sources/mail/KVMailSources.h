// Installs what the mail sources give the layers below: the mail-client detector to the selection
// model, the Thunderbird mail vault's maker to the meta vault. Called once at start-up.
#pragma once

#include "vault/I_KVVault.h"

// False (with an error line) when a part was installed already.
bool KVInstallMailSources();

// The requests a mail vault serves, the same for every mail client's store.
bool KVMailVaultCapability(e_KVVaultCap cap);
