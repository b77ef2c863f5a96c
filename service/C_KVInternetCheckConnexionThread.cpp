#include "service/C_KVInternetCheckConnexionThread.h"

#include "service/C_KVInternetCheckConnexion.h"

C_KVInternetCheckConnexionThread::C_KVInternetCheckConnexionThread(C_KVInternetCheckConnexion* checker)
    : m_checker(checker)
{
}

void C_KVInternetCheckConnexionThread::run()
{
    // The wait is chosen once, from the status at the start, and kept until a restart.
    const int wait = C_KVInternetCheckConnexion::ProbeWaitSeconds(m_checker->GetCurrentStatus());
    if (wait < 0)
        return;
    while (!m_stop) {
        m_checker->CheckInternetConnexion();
        for (int second = 0; second < wait && !m_stop; ++second)
            QThread::msleep(static_cast<unsigned long>(C_KVInternetCheckConnexion::m_probeSecondMs.load()));
    }
}
