/*
 * Points descriptor 2 at a temporary file and puts the saved descriptor back at the end, flushing
 * stderr before each switch so that buffered text lands on its own side.
 */
#include "tests/support/KVStderrCapture.h"

#include <QFile>

#include <cstdio>
#include <unistd.h>

C_KVStderrCapture::C_KVStderrCapture()
{
    if (!m_file.open())
        return;
    std::fflush(stderr);
    m_saved = ::dup(2);
    ::dup2(m_file.handle(), 2);
}

C_KVStderrCapture::~C_KVStderrCapture()
{
    if (m_saved < 0)
        return;
    std::fflush(stderr);
    ::dup2(m_saved, 2);
    ::close(m_saved);
}

QByteArray C_KVStderrCapture::Text()
{
    std::fflush(stderr);
    // A second handle reads from the start without moving the write position that descriptor 2
    // uses.
    QFile reader(m_file.fileName());
    return reader.open(QIODevice::ReadOnly) ? reader.readAll() : QByteArray();
}
