// Web addresses the shell opens: only http and https with a host are handed to the desktop.
#pragma once

#include <QString>

bool KVIsWebLink(const QString& link);
// False, opening nothing, for anything but a web address.
bool KVOpenWebLink(const QString& link);
