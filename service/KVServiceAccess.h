// What the service client reaches of the application centre: the command switch, the connectivity
// checker and the gate list. Once a centre exists its own objects serve; the setters here install
// stand-ins for processes and tests without a centre (or for what the centre lacks). Without either
// the getters answer null or "" and nothing is posted on the bus.
#pragma once

#include "core/C_KVServerUrls.h"

#include <QString>

class I_KVCommand;
class I_KVCommandSwitch;
class C_KVInternetCheckConnexion;

// None of these take ownership; the installer removes an object (sets null) before deleting it.
void SetServiceCommandSwitch(I_KVCommandSwitch* commandSwitch);
// The centre's switch when it has one, else the installed one.
I_KVCommandSwitch* GetServiceCommandSwitch();
void SetInternetCheckConnexion(C_KVInternetCheckConnexion* checker);
// The centre's checker when it has one, else the installed one.
C_KVInternetCheckConnexion* GetInternetCheckConnexion();
void SetServiceUrls(C_KVServerUrls* urls);
// The installed gate list only; the centre's list is read through GetServiceUrl.
C_KVServerUrls* GetServiceUrls();

// The URL of a gate from the centre's gate list, else from the installed one; "" without either.
QString GetServiceUrl(e_KVGate gate);
// Posts the command on the switch GetServiceCommandSwitch gives (which copies it), else on the bus of
// the lower layers' centre access; false without any.
bool SendServiceCommand(I_KVCommand* command);
// A debug option of the centre's options file; "" without a centre.
QString GetServiceDebugOption(const QString& name);
// A core option of the centre; "" without a centre.
QString GetServiceCoreOption(const QString& name);
