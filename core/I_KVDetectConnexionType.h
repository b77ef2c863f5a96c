// A source of the computer's connection type, which a customised client factory may give the
// connectivity checker.
#pragma once

// 2 and above count as mobile.
enum e_KVConnexionType : int {
    KVCONNEXION_WIRED = 0,
    KVCONNEXION_WLAN = 1,
    KVCONNEXION_MOBILE_2G = 2,
    KVCONNEXION_MOBILE_3G = 3,
    KVCONNEXION_MOBILE_ROAMING = 4,
};

class I_KVDetectConnexionType
{
public:
    virtual ~I_KVDetectConnexionType() = default;
    virtual e_KVConnexionType GetConnexionType() = 0;
};
