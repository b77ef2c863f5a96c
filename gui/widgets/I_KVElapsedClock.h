// The clock of the toolkit's time-based animations: milliseconds since the previous step. Tests hand a
// clock of their own so that the steps are checked without waiting.
#pragma once

#include <QtGlobal>

class I_KVElapsedClock
{
public:
    virtual ~I_KVElapsedClock() = default;
    // Milliseconds since the last restart (or since construction), and starts counting anew.
    virtual qint64 restart() = 0;
};
