// The input rules the install wizards share: the characters a login, a password and a backup name
// may hold, the refusal that lists the forbidden name characters, and the first free default name.
#pragma once

#include "behavior/KVBridgeRecords.h"

#include <QList>
#include <QString>

#include <functional>

namespace kvinstall {

bool LoginCharsAllowed(const QString& login);
bool PasswordCharsAllowed(const QString& password);
// An e-mail-shaped login: 0; 5 empty; 3 not shaped like an address (8 characters at least, the first
// "@" at index 2 or later, the last "." two or more places after it without ending it); 1 outside 6
// to 50 characters; 2 a character a login may not hold.
int AddressLoginCode(const QString& login);
bool NameCharsAllowed(const QString& name);
QString ForbiddenNameMessage();
// The computer name, else the computer name with " 2", " 3", ... : the first no set is shown as.
QString FreeBackupName(
    const QString& computer, const QList<s_KVBackupInfo>& sets, const std::function<QString(const QString&)>& shown);

} // namespace kvinstall
