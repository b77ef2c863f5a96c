// The key=value file moved to core/, below the settings store that keeps its files in it; this
// header keeps older includes building.
#pragma once

#include "core/ValueList.h"
