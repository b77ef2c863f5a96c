// The connection-type thread: checks the kind of connection at once and then at a fixed interval.
#pragma once

#include <QThread>
#include <atomic>

class C_KVInternetCheckConnexion;

class C_KVInternetConnexionTypeThread : public QThread
{
public:
    explicit C_KVInternetConnexionTypeThread(C_KVInternetCheckConnexion* checker);

    std::atomic<bool> m_stop { false };

protected:
    void run() override;

private:
    C_KVInternetCheckConnexion* m_checker;
};
