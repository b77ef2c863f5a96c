// The one condition wait of the tests: runs the test thread's events (timers, queued calls, the
// objects that live there) until the condition holds, never a fixed sleep.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace kvtest {

// Generous, for a loaded two-core machine: a wait that holds returns as soon as it does.
inline constexpr int kWaitUntilMs = 20000;

// True as soon as the condition holds; false when it still does not after timeoutMs. It looks every
// pollMs milliseconds.
template <typename F> bool WaitUntil(F condition, int timeoutMs = kWaitUntilMs, int pollMs = 1)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(static_cast<unsigned long>(pollMs));
    }
    return true;
}

} // namespace kvtest
