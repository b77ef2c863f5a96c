// The report manager's batching thread: gathers formatted lines per level and hands them to the log
// files at each interval.
#pragma once

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

class C_KVReportManager;

class C_KVFlushingThread : public QThread
{
    Q_OBJECT

public:
    C_KVFlushingThread(C_KVReportManager* manager, int milliseconds);
    // Stops the thread; lines still pending are written first.
    ~C_KVFlushingThread() override;

    void SetInterval(int milliseconds);
    void Append(int level, const QString& line);
    // Returns once the thread has ended.
    void Stop();

protected:
    void run() override;

private:
    void Flush();

    bool m_stop = false;
    int m_interval;
    QString m_pending[5];
    C_KVReportManager* m_manager;
    QMutex m_lock;
    QWaitCondition m_wake;
};
