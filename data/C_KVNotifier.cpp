#include "data/C_KVNotifier.h"

#include "data/s_KVNotification.h"
#include "foundation/KVPaths.h"
#include "foundation/KVSystemExclusion.h"

#include <QMutexLocker>

C_KVNotifier::C_KVNotifier() = default;

C_KVNotifier::~C_KVNotifier()
{
    Stop();
    wait();
    qDeleteAll(m_input);
    qDeleteAll(m_output);
}

void C_KVNotifier::SetParam(bool hidden, bool system)
{
    m_hidden = hidden;
    m_system = system;
}

void C_KVNotifier::AddNotification(s_KVNotification* notice)
{
    if (m_stopping) {
        delete notice;
        return;
    }
    if (!notice)
        return;
    const QString& tested = notice->kind == s_KVNotification::KIND_RENAMED ? notice->secondPath : notice->path;
    if (CheckExclusion(tested)) {
        delete notice;
        return;
    }
    QMutexLocker locker(&m_inputMutex);
    m_input.enqueue(notice);
    m_inputReady.wakeOne();
}

s_KVNotification* C_KVNotifier::GetNotification()
{
    QMutexLocker locker(&m_outputMutex);
    while (!m_stopping) {
        if (!m_output.isEmpty())
            return m_output.dequeue();
        m_outputReady.wait(&m_outputMutex);
    }
    return nullptr;
}

void C_KVNotifier::Stop()
{
    m_stopping = true;
    // Taking each mutex orders the flag before the wake, so no waiter misses it.
    {
        QMutexLocker locker(&m_inputMutex);
        m_inputReady.wakeAll();
    }
    QMutexLocker locker(&m_outputMutex);
    m_outputReady.wakeAll();
}

void C_KVNotifier::run()
{
    while (!m_stopping) {
        s_KVNotification* notice = nullptr;
        {
            QMutexLocker locker(&m_inputMutex);
            while (m_input.isEmpty() && !m_stopping)
                m_inputReady.wait(&m_inputMutex);
            if (m_stopping)
                break;
            notice = m_input.dequeue();
        }
        QMutexLocker locker(&m_outputMutex);
        m_output.enqueue(notice);
        m_outputReady.wakeOne();
    }
}

bool C_KVNotifier::CheckExclusion(const QString& path) const
{
    return IsSystemExclusion(path, m_hidden, m_system) || CheckParentExclusion(path)
        || path.endsWith(QLatin1String(".part")) || path.endsWith(QLatin1String(".tmp"))
        || path.endsWith(QLatin1String(".bak"));
}

bool C_KVNotifier::CheckParentExclusion(const QString& path) const
{
    if (m_hidden)
        return false;
    QString current = path;
    while (current.size() >= 4) {
        if (ExtractName(current).startsWith(QLatin1Char('.')))
            return true;
        current = ExtractPath(current);
    }
    return false;
}
