// Slows the file tools' chunk loops down to the user's processor-use choice: every so many steps
// the calling thread sleeps. Same arithmetic and settings as the engine's throttle counter.
#pragma once

class C_KVToolThrottle
{
public:
    C_KVToolThrottle(int steps, int basePause);
    C_KVToolThrottle& operator++();

    int Period() const { return m_period; }
    int Pause() const { return m_pause; }

private:
    int m_count = 0;
    int m_period = 1;
    int m_pause = 0;
};
