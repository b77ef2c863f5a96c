// The computer's name as the user gave it: the pretty host name of /etc/machine-info, else the host
// name.
#pragma once

#include <QString>

class C_KVMachineName
{
public:
    static QString Read(const QString& machineInfoFile = "/etc/machine-info");
};
