// Captures what is written to the standard error output while it lives (file descriptor 2 goes to a
// temporary file), for tests of messages that have no other way out.
#pragma once

#include <QByteArray>
#include <QTemporaryFile>

class C_KVStderrCapture
{
public:
    C_KVStderrCapture();
    ~C_KVStderrCapture();
    C_KVStderrCapture(const C_KVStderrCapture&) = delete;
    C_KVStderrCapture& operator=(const C_KVStderrCapture&) = delete;

    // Everything written so far.
    QByteArray Text();

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};
