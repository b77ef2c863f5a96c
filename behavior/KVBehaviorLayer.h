// The behaviour layer's start-up install call: gives the engine the maker of the behaviour manager,
// after the layers below. A program (or a test) calls it once before InitCore.
#pragma once

// False when a layer below fails or the engine's parts were installed already without it.
bool KVInstallBehaviorLayer();
