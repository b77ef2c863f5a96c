// Tells what kind of network connection the computer has; the client factory may supply one to
// the connectivity checker (this system's factory supplies none).
#pragma once

#include "service/C_KVInternetCheckConnexion.h"

class I_KVDetectConnexionType
{
public:
    virtual ~I_KVDetectConnexionType() = default;
    virtual e_KVConnexionType GetConnexionType() = 0;
};
