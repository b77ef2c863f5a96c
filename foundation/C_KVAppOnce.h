// Tells whether another copy of a program already runs, by counting the processes of its name.
#pragma once

#include <QString>

class C_KVAppOnce
{
public:
    explicit C_KVAppOnce(const QString& processName);

    // True when at least two processes (this one and another) bear the stored name; the text is not
    // used. Counts up to 10: more than that reads as false.
    bool isAlreadyLaunched(const QString& text) const;
    // Nothing to raise on this platform.
    void bringToFront() const;
    // False, after bringToFront, when another copy runs.
    bool Enable() const;

private:
    QString m_processName;
};
