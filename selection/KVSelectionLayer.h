// Installs what the selection layer gives the layers below it (data/KVSelectionParts.h): the change
// watcher the meta vault makes when it watches the disk, and the selection the records' layer makes
// for its multi-selections and strategies. Called once at start-up, after KVInstallVaultLayer().
#pragma once

// False, with an error line, when called twice or before the vault layer.
bool KVInstallSelectionLayer();
