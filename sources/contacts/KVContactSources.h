// Installs what the contact and bookmark sources give the layers below (their vault makers). Called
// once at start-up, before the meta vault is made.
#pragma once

// False (with an error line) when a part was installed already.
bool KVInstallContactSources();
