// The selection layer's enumerations as meta types, for the signals that carry them.
#pragma once

#include "selection/C_KVBackupSelection.h"

#include <QMetaType>

Q_DECLARE_METATYPE(e_KVBackupCategory)
Q_DECLARE_METATYPE(e_KVBackupSelectMode)
Q_DECLARE_METATYPE(e_KVBackupAutoManualMode)
