// The connectivity checker: whether the service can be used and the kind of network connection.
// Each change goes out on the command bus; while the service is not usable, a probe thread checks
// again at intervals, and a second thread refreshes the connection type once someone asked for it.
#pragma once

#include "core/I_KVInternetCheckConnexion.h"

#include <QList>
#include <QMutex>
#include <atomic>
#include <cstdint>

class C_KVInternetCheckConnexionThread;
class C_KVInternetConnexionTypeThread;
class I_KVSignInProbe;

class C_KVInternetCheckConnexion : public I_KVInternetCheckConnexion
{
public:
    C_KVInternetCheckConnexion();
    // Stops and awaits both threads, then deletes the detector.
    ~C_KVInternetCheckConnexion() override;
    C_KVInternetCheckConnexion(const C_KVInternetCheckConnexion&) = delete;
    C_KVInternetCheckConnexion& operator=(const C_KVInternetCheckConnexion&) = delete;

    e_KVInternetConnexionCheckStatus GetCurrentStatus() const override { return m_status.load(); }
    void SetStatus(e_KVInternetConnexionCheckStatus status) override;
    // One probe on the calling thread: a sign-in at status 3, else a ping. Sets and returns the status.
    e_KVInternetConnexionCheckStatus CheckInternetConnexion() override;
    // The transport's report of a libcurl failure; the codes it names start a probe.
    void CurlErrorCallback(int code) override;

    // Starts the type thread on the first call.
    e_KVConnexionType GetCurrentType() override;
    e_KVConnexionType CheckConnexionType() override;
    void SetType(e_KVConnexionType type) override;
    // Takes ownership.
    void SetDTC(I_KVDetectConnexionType* detector) override;
    // Not owned; null removes it.
    void SetSignInProbe(I_KVSignInProbe* probe);

    // Milliseconds between two connection-type checks.
    static std::atomic<int> m_pauseBetweenCheckType;
    // Length of one second of the probe waits; tests shorten it.
    static std::atomic<int> m_probeSecondMs;

    // Seconds the probe thread waits between probes when started with that status; -1 ends it.
    static int ProbeWaitSeconds(e_KVInternetConnexionCheckStatus status);

private:
    void StartProbeThread();
    void StopProbeThread();
    // The probe itself, without marking it or changing the status.
    e_KVInternetConnexionCheckStatus Probe();
    // A probe's result, unless the status changed while it ran: the newer status is the better one.
    void ApplyProbe(e_KVInternetConnexionCheckStatus status, uint64_t changesBefore);
    void ChangeStatusLocked(e_KVInternetConnexionCheckStatus status);

    std::atomic<e_KVInternetConnexionCheckStatus> m_status { KVCHECK_CONNECTED };
    std::atomic<e_KVConnexionType> m_type { KVCONNEXION_WIRED };
    QMutex m_threadsMutex;
    C_KVInternetCheckConnexionThread* m_probeThread = nullptr;
    // Probe threads told to stop that were still finishing when a new one was needed.
    QList<C_KVInternetCheckConnexionThread*> m_retiredProbeThreads;
    C_KVInternetConnexionTypeThread* m_typeThread = nullptr;
    std::atomic<I_KVDetectConnexionType*> m_detector { nullptr };
    std::atomic<I_KVSignInProbe*> m_signInProbe { nullptr };
    bool m_probeThreadRunning = false;
    // Set by the destructor: no thread may start on a checker that is going.
    bool m_closing = false;
    // Probes running now; a libcurl failure starts one only when none runs.
    std::atomic<int> m_probesRunning { 0 };
    // Serialises status changes, so that each change is announced once and in order.
    QMutex m_statusMutex;
    // Status changes so far, written under m_statusMutex.
    std::atomic<uint64_t> m_statusChanges { 0 };
};
