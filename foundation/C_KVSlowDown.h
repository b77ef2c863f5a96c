// Throttle of the engine's long loops: the loop counts its steps and every so many steps the counter
// sleeps, how often and how long following the user's speed choice ("normal_speed", "cpu_low",
// "cpu_high"). Each loop makes its own counter with a step weight and a base pause.
#pragma once

class C_KVSlowDown
{
public:
    // "cpu_low" and "cpu_high" are read at the first construction in the process, "normal_speed" at
    // every construction.
    C_KVSlowDown(int steps, int basePauseMs);

    // Counts one step; sleeps for the pause on the calling thread when the period is reached.
    C_KVSlowDown& operator++();
    void operator++(int) { ++*this; }

    int GetCount() const { return m_count; }
    int GetPeriod() const { return m_period; }
    int GetPause() const { return m_pause; }

    // Steps between two pauses for a weight at the mode's processor value (low or high).
    static int Period(int steps, int modeValue);
    // Pause in milliseconds for a base pause and the "cpu_low" value.
    static int Pause(int basePauseMs, int low);
    // Forgets the "cpu_low" and "cpu_high" values read, so that the next counter reads them again
    // (a new settings store).
    static void ForgetSpeedSettings();

private:
    int m_count;
    int m_period;
    int m_pause;
};
