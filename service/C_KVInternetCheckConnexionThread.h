// The connectivity probe thread: probes, then waits the time that the status it started with
// calls for, until it is told to stop.
#pragma once

#include <QThread>
#include <atomic>

class C_KVInternetCheckConnexion;

class C_KVInternetCheckConnexionThread : public QThread
{
public:
    explicit C_KVInternetCheckConnexionThread(C_KVInternetCheckConnexion* checker);

    std::atomic<bool> m_stop { false };

protected:
    void run() override;

private:
    C_KVInternetCheckConnexion* m_checker;
};
