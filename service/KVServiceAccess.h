// What the service client reaches of the application centre, which is built above it: the command
// switch, the connectivity checker and the gate list. The centre (or a test) installs them; until
// then the getters answer null or "" and nothing is posted on the bus.
#pragma once

#include "core/C_KVServerUrls.h"

#include <QString>

class I_KVCommand;
class I_KVCommandSwitch;
class C_KVInternetCheckConnexion;

// None of these take ownership; the installer removes an object (sets null) before deleting it.
void SetServiceCommandSwitch(I_KVCommandSwitch* commandSwitch);
I_KVCommandSwitch* GetServiceCommandSwitch();
void SetInternetCheckConnexion(C_KVInternetCheckConnexion* checker);
C_KVInternetCheckConnexion* GetInternetCheckConnexion();
void SetServiceUrls(C_KVServerUrls* urls);
C_KVServerUrls* GetServiceUrls();

// The URL of a gate from the installed gate list; "" without one.
QString GetServiceUrl(e_KVGate gate);
// Posts the command on the installed switch (which copies it), else on the centre's; false
// without either.
bool SendServiceCommand(I_KVCommand* command);
// A debug option of the centre's options file; "" without a centre.
QString GetServiceDebugOption(const QString& name);
// A core option of the centre; "" without a centre.
QString GetServiceCoreOption(const QString& name);
