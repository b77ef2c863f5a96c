// The animations' real clock: a monotonic timer.
#pragma once

#include "gui/widgets/I_KVElapsedClock.h"

#include <QElapsedTimer>

class C_KVSteadyClock : public I_KVElapsedClock
{
public:
    C_KVSteadyClock() { m_timer.start(); }
    qint64 restart() override { return m_timer.restart(); }

private:
    QElapsedTimer m_timer;
};
