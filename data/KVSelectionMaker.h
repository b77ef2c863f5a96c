// The selections this layer's multi-selections and strategies ask for, made by the selection layer
// above through its parts (data/KVSelectionParts.h).
#pragma once

#include "data/KVSelectionParts.h"

// A new selection; null, with an error line, while the selection layer is not installed.
I_KVDataInfoSelection* NewDataInfoSelection();
