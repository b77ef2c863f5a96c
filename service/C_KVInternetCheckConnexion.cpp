/*
 * Keeps one current status of the service and one connection type, and sends a command when either
 * changes. Results from probes, the transport and outside callers meet in ChangeStatusLocked,
 * which announces the change and starts or stops the probe thread. A probe notes the change
 * counter before it runs and gives way when another change came in meanwhile. m_statusMutex is
 * taken before m_threadsMutex, and the destructor waits for the threads with neither held, because
 * a probe still finishing may need both.
 */
#include "service/C_KVInternetCheckConnexion.h"

#include "core/I_KVDetectConnexionType.h"
#include "service/C_KVInternetCheckConnexionThread.h"
#include "service/C_KVInternetConnexionTypeThread.h"
#include "service/C_KVNet.h"
#include "service/I_KVSignInProbe.h"
#include "service/KVServiceAccess.h"

#include "core/I_KVDetectConnexionType.h"
#include "core/command/C_KVCommand.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVStringUtils.h"

#include <QCoreApplication>
#include <QMutexLocker>

std::atomic<int> C_KVInternetCheckConnexion::m_pauseBetweenCheckType { 15000 };
std::atomic<int> C_KVInternetCheckConnexion::m_probeSecondMs { 1000 };

namespace {
// The libcurl codes the transport names: after them the service may be out of reach.
bool IsProbedCurlCode(int code)
{
    // These are the codes of kCurlNames in service/C_KVNet.cpp. A code added to one list belongs
    // in the other too, or its failure is named without a probe or probed without a name.
    switch (code) {
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
    case 7:
    case 8:
    case 11:
    case 13:
    case 14:
    case 15:
    case 18:
    case 19:
    case 22:
    case 23:
    case 26:
    case 27:
    case 28:
    case 30:
    case 31:
    case 34:
    case 35:
    case 36:
    case 37:
    case 38:
    case 39:
    case 41:
    case 42:
    case 43:
    case 45:
    case 47:
    case 48:
    case 49:
    case 51:
    case 52:
    case 53:
    case 54:
    case 55:
    case 56:
    case 58:
    case 59:
    case 60:
    case 61:
    case 62:
    case 63:
    case 65:
    case 66:
    case 67:
    case 77:
        return true;
    default:
        return false;
    }
}

void Announce(uint32_t id, int value)
{
    C_KVCommand command(id);
    command.AddParam(static_cast<uint16_t>(value));
    SendServiceCommand(&command);
}
} // namespace

C_KVInternetCheckConnexion::C_KVInternetCheckConnexion() = default;

C_KVInternetCheckConnexion::~C_KVInternetCheckConnexion()
{
    C_KVInternetConnexionTypeThread* typeThread;
    C_KVInternetCheckConnexionThread* probeThread;
    QList<C_KVInternetCheckConnexionThread*> retired;
    {
        // Taking the pointers and setting m_closing in one locked step means that no thread can be
        // started or retired afterwards. The waits below run unlocked, because a probe still
        // finishing may call StartProbeThread, which needs this mutex.
        QMutexLocker locker(&m_threadsMutex);
        m_closing = true;
        typeThread = m_typeThread;
        probeThread = m_probeThread;
        m_typeThread = nullptr;
        m_probeThread = nullptr;
        retired.swap(m_retiredProbeThreads);
    }
    for (QThread* thread : { static_cast<QThread*>(typeThread), static_cast<QThread*>(probeThread) }) {
        if (!thread)
            continue;
        if (thread == typeThread)
            typeThread->m_stop = true;
        else
            probeThread->m_stop = true;
        // wait gives up after 150 ms, so the loop goes on until run() has returned; deleting a
        // QThread that still runs would crash the program.
        while (!thread->wait(150)) { }
        delete thread;
    }
    // StopProbeThread set m_stop on these before they were put aside, so waiting is enough.
    for (C_KVInternetCheckConnexionThread* thread : qAsConst(retired)) {
        while (!thread->wait(150)) { }
        delete thread;
    }
    // Deleted after the waits, because the type thread calls the detector until it ends.
    delete m_detector.exchange(nullptr);
}

int C_KVInternetCheckConnexion::ProbeWaitSeconds(e_KVInternetConnexionCheckStatus status)
{
    switch (status) {
    case KVCHECK_NO_ANSWER:
    case KVCHECK_CONNECTED:
        return 10;
    case KVCHECK_UNUSED:
        return 30;
    case KVCHECK_HTTP_ERROR:
        return 600;
    // KVCHECK_OBSOLETE_VERSION ends up here: a probe thread that starts with it leaves run() at
    // once.
    default:
        return -1;
    }
}

void C_KVInternetCheckConnexion::SetStatus(e_KVInternetConnexionCheckStatus status)
{
    {
        QMutexLocker locker(&m_statusMutex);
        ChangeStatusLocked(status);
    }
    // Events are handled after the lock is released. A handler that sets the status again would
    // otherwise block on m_statusMutex, which is not recursive.
    QCoreApplication::processEvents();
}

void C_KVInternetCheckConnexion::ApplyProbe(e_KVInternetConnexionCheckStatus status, uint64_t changesBefore)
{
    {
        QMutexLocker locker(&m_statusMutex);
        // If a probe starts at count 4 and SetStatus raises the count to 5 meanwhile, the probe's
        // result is dropped. The ping's own transfer can cause this too, when Evaluate reports an
        // HTTP error.
        if (m_statusChanges.load() == changesBefore)
            ChangeStatusLocked(status);
    }
    QCoreApplication::processEvents();
}

void C_KVInternetCheckConnexion::ChangeStatusLocked(e_KVInternetConnexionCheckStatus status)
{
    if (status != m_status) {
        Announce(CMD_TOOL_NETWORK_STATUS, status);
        // Stored before StartProbeThread is called, because a new thread reads the status at the
        // start of run() to choose its wait.
        m_status = status;
        ++m_statusChanges;
        if (status == KVCHECK_CONNECTED)
            StopProbeThread();
        else if (status != KVCHECK_OBSOLETE_VERSION)
            StartProbeThread();
    } else if (status == KVCHECK_CONNECTED) {
        StopProbeThread();
    }
}

void C_KVInternetCheckConnexion::StartProbeThread()
{
    QMutexLocker locker(&m_threadsMutex);
    if (m_closing)
        return;
    // Retired threads that have finished are freed here; those still running are left for a later
    // call or the destructor.
    for (auto it = m_retiredProbeThreads.begin(); it != m_retiredProbeThreads.end();) {
        if ((*it)->isFinished()) {
            delete *it;
            it = m_retiredProbeThreads.erase(it);
        } else {
            ++it;
        }
    }
    // A thread told to stop may still be finishing its probe, and starting it again would do nothing:
    // it ends on its own and a new one, with the wait of the new status, takes over.
    if (!m_probeThreadRunning && m_probeThread && m_probeThread->isRunning()
        && QThread::currentThread() != m_probeThread) {
        m_retiredProbeThreads.append(m_probeThread);
        m_probeThread = nullptr;
    }
    if (!m_probeThread)
        m_probeThread = new C_KVInternetCheckConnexionThread(this);
    // A running thread keeps the wait it began with. When the probe thread itself gets here after
    // a stop, it was not retired: start() does nothing on a running QThread, but clearing m_stop
    // lets its loop go on.
    if (!m_probeThreadRunning) {
        m_probeThreadRunning = true;
        m_probeThread->m_stop = false;
        m_probeThread->start();
    }
}

void C_KVInternetCheckConnexion::StopProbeThread()
{
    QMutexLocker locker(&m_threadsMutex);
    if (m_probeThread && m_probeThreadRunning) {
        m_probeThread->m_stop = true;
        m_probeThreadRunning = false;
    }
}

namespace {
e_KVInternetConnexionCheckStatus StatusOf(e_KVNetResult result, QString reply)
{
    // The reply is passed by value because SupprEndL works on the string in place. A successful
    // reply other than "1" counts as no answer.
    if (result == KVNET_OK && SupprEndL(reply) == QLatin1String("1"))
        return KVCHECK_CONNECTED;
    if (result == KVNET_HTTP_ERROR)
        return KVCHECK_HTTP_ERROR;
    if (result == KVNET_OBSOLETE_VERSION)
        return KVCHECK_OBSOLETE_VERSION;
    return KVCHECK_NO_ANSWER;
}
} // namespace

e_KVInternetConnexionCheckStatus C_KVInternetCheckConnexion::CheckInternetConnexion()
{
    // Counted so that a libcurl failure in this probe's own transfer starts no second one through
    // CurlErrorCallback.
    ++m_probesRunning;
    const uint64_t changes = m_statusChanges.load();
    const e_KVInternetConnexionCheckStatus status = Probe();
    --m_probesRunning;
    ApplyProbe(status, changes);
    return status;
}

e_KVInternetConnexionCheckStatus C_KVInternetCheckConnexion::Probe()
{
    e_KVNetResult result;
    QString reply;
    if (m_status == KVCHECK_HTTP_ERROR) {
        // Nothing signed in yet counts as the re-login's "no stored login".
        I_KVSignInProbe* probe = m_signInProbe.load();
        result = probe ? probe->SignInAgain() : KVNET_BAD_PARAMETER;
    } else {
        C_KVNet net;
        result = net.RequestForm(0, GetServiceUrl(KVGATE_PING), nullptr, nullptr, QString(), reply, QString(), false);
    }
    return StatusOf(result, reply);
}

void C_KVInternetCheckConnexion::CurlErrorCallback(int code)
{
    if (!IsProbedCurlCode(code))
        return;
    // The step from 0 to 1 is atomic: of two transfers failing together only one probes, and a
    // failure of the probe's own ping ends here instead of recursing.
    int idle = 0;
    if (!m_probesRunning.compare_exchange_strong(idle, 1))
        return;
    const uint64_t changes = m_statusChanges.load();
    const e_KVInternetConnexionCheckStatus status = Probe();
    --m_probesRunning;
    ApplyProbe(status, changes);
}

e_KVConnexionType C_KVInternetCheckConnexion::GetCurrentType()
{
    {
        QMutexLocker locker(&m_threadsMutex);
        // The caller does not wait for the new thread, so the first call can still return the
        // initial KVCONNEXION_WIRED.
        if (!m_typeThread && !m_closing) {
            m_typeThread = new C_KVInternetConnexionTypeThread(this);
            m_typeThread->m_stop = false;
            m_typeThread->start();
        }
    }
    return m_type.load();
}

e_KVConnexionType C_KVInternetCheckConnexion::CheckConnexionType()
{
    const QString option = GetServiceDebugOption(QStringLiteral("ConnexionType"));
    if (option.isEmpty()) {
        I_KVDetectConnexionType* detector = m_detector.load();
        SetType(detector ? detector->GetConnexionType() : KVCONNEXION_WIRED);
    } else {
        const long long value = KVStrToInt(option);
        // A number outside this range leaves the type as it was.
        if (value >= KVCONNEXION_WIRED && value <= KVCONNEXION_MOBILE_ROAMING)
            SetType(static_cast<e_KVConnexionType>(value));
    }
    return m_type.load();
}

void C_KVInternetCheckConnexion::SetType(e_KVConnexionType type)
{
    QMutexLocker locker(&m_statusMutex);
    if (type != m_type) {
        Announce(CMD_TOOL_NETWORK_TYPE, type);
        m_type = type;
    }
}

void C_KVInternetCheckConnexion::SetDTC(I_KVDetectConnexionType* detector)
{
    delete m_detector.exchange(detector);
}

void C_KVInternetCheckConnexion::SetSignInProbe(I_KVSignInProbe* probe)
{
    m_signInProbe = probe;
}
