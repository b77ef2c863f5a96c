// The engine's view of whether the service can be used and of the connection type, as the centre and
// every caller of GetInternetCheckConnexion() see it; the service client's checker implements it.
#pragma once

#include "core/I_KVDetectConnexionType.h"

enum e_KVInternetConnexionCheckStatus : int {
    KVCHECK_NO_ANSWER = 0,
    KVCHECK_CONNECTED = 1,
    KVCHECK_UNUSED = 2,
    // The next probe is a full sign-in.
    KVCHECK_HTTP_ERROR = 3,
    // This client version is refused: probing stops.
    KVCHECK_OBSOLETE_VERSION = 4,
};

class I_KVInternetCheckConnexion
{
public:
    virtual ~I_KVInternetCheckConnexion() = default;
    virtual e_KVInternetConnexionCheckStatus GetCurrentStatus() const = 0;
    virtual void SetStatus(e_KVInternetConnexionCheckStatus status) = 0;
    // One probe; sets and returns the status.
    virtual e_KVInternetConnexionCheckStatus CheckInternetConnexion() = 0;
    // The transport's report of an HTTP library failure.
    virtual void CurlErrorCallback(int code) = 0;
    // The first call starts watching the type.
    virtual e_KVConnexionType GetCurrentType() = 0;
    virtual e_KVConnexionType CheckConnexionType() = 0;
    virtual void SetType(e_KVConnexionType type) = 0;
    // Takes ownership; null means none.
    virtual void SetDTC(I_KVDetectConnexionType* detector) = 0;
};
