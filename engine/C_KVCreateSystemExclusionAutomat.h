// Builds the process-wide path-exclusion automaton on a thread of its own, a moment after the engine
// has started, so that the start is not held up by it.
#pragma once

#include <QThread>

#include <atomic>

class C_KVCreateSystemExclusionAutomat : public QThread
{
public:
    // Named, so that a look at the process's threads tells the build from the rest.
    C_KVCreateSystemExclusionAutomat() { setObjectName(QStringLiteral("KVExclusions")); }

    // The build gives up within a state or two: a quitting client does not wait for it.
    void Stop() { m_stop = true; }

protected:
    void run() override;

private:
    std::atomic<bool> m_stop { false };
};
