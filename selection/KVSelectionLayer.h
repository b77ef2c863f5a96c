// Installs what the selection layer gives the layers below it: the change watcher the meta vault
// makes when it watches the disk, and the selection the records' layer makes for its multi-selections
// and strategies. Called once at start-up.
#pragma once

// False (with an error line) when a part was installed already.
bool KVInstallSelectionLayer();
