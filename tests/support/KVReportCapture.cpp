/*
 * Registers itself as a report sink on construction and removes itself on destruction; in between,
 * Report appends each line to a list under the mutex that the readers also take, so one thread can
 * report while another checks.
 */
#include "tests/support/KVReportCapture.h"

#include <QMutexLocker>

C_KVReportCapture::C_KVReportCapture()
{
    SetReportSink(this);
}

// The sink it covered gets the lines again, unless it went meanwhile.
C_KVReportCapture::~C_KVReportCapture()
{
    RemoveReportSink(this);
}

void C_KVReportCapture::Report(const QString& text, e_KVReportType level, unsigned long tag, unsigned long)
{
    QMutexLocker locker(&m_mutex);
    m_lines.append({ text, level, tag });
}

QList<C_KVReportCapture::Line> C_KVReportCapture::Lines() const
{
    QMutexLocker locker(&m_mutex);
    // Returned by value, so the caller holds a snapshot that later reports and Clear leave
    // unchanged.
    return m_lines;
}

QStringList C_KVReportCapture::Texts() const
{
    QMutexLocker locker(&m_mutex);
    QStringList texts;
    for (const Line& line : m_lines)
        texts << line.text;
    return texts;
}

bool C_KVReportCapture::Contains(const QString& fragment) const
{
    QMutexLocker locker(&m_mutex);
    for (const Line& line : m_lines)
        if (line.text.contains(fragment))
            return true;
    return false;
}

void C_KVReportCapture::Clear()
{
    QMutexLocker locker(&m_mutex);
    m_lines.clear();
}
