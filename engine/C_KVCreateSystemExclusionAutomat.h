// Builds the process-wide path-exclusion automaton on a thread of its own, a moment after the engine
// has started, so that the start is not held up by it.
#pragma once

#include <QThread>

class C_KVCreateSystemExclusionAutomat : public QThread
{
protected:
    void run() override;
};
