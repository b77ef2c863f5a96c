// The identity of this computer: the hardware serial (else the primary Ethernet address), the machine
// key derived from it for version-3 crypt buffers, and the machine identifier kept in the settings.
#pragma once

#include <QString>

// One reading of the hardware identity; "" when none can be read.
QString GetVolumeOneSerial();
// The most frequent of 50 readings (ties: the one that sorts first).
QString GetVolumeSerial();
// The machine-key hash of the text, as signed decimal.
QString CalcStrHash(const QString& text);
// CalcStrHash of the serial read once per process. Crypt buffers of version 3 are keyed with it: the
// core layer installs it as their machine key.
QString GetOldMachineID();
// The setting "MachineUniqueID", made from "KV" and the serial and stored at the first call.
QString GetMachineID();
