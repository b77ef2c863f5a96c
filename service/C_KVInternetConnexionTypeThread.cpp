/*
 * Checks the connection type through the checker until m_stop is set, pausing in steps of 100 ms
 * so that a stop is noticed soon.
 */
#include "service/C_KVInternetConnexionTypeThread.h"

#include "service/C_KVInternetCheckConnexion.h"

C_KVInternetConnexionTypeThread::C_KVInternetConnexionTypeThread(C_KVInternetCheckConnexion* checker)
    : m_checker(checker)
{
}

void C_KVInternetConnexionTypeThread::run()
{
    while (!m_stop) {
        m_checker->CheckConnexionType();
        for (int slept = 0; slept < C_KVInternetCheckConnexion::m_pauseBetweenCheckType && !m_stop; slept += 100)
            QThread::msleep(100);
    }
}
