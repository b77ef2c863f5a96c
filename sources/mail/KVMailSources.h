// Installs what the mail sources give the layers below: the mail-client detector to the selection
// model, the Thunderbird mail vault's maker to the meta vault. Called once at start-up.
#pragma once

// False (with an error line) when a part was installed already.
bool KVInstallMailSources();
