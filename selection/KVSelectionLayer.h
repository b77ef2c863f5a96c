// Installs what the selection layer gives the layers below it: the change watcher the meta vault
// makes when it watches the disk. Called once at start-up.
#pragma once

void KVInstallSelectionLayer();
