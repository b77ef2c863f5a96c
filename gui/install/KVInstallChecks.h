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
bool NameCharsAllowed(const QString& name);
QString ForbiddenNameMessage();
// The computer name, else the computer name with " 2", " 3", ... : the first no set is shown as.
QString FreeBackupName(
    const QString& computer, const QList<s_KVBackupInfo>& sets, const std::function<QString(const QString&)>& shown);

} // namespace kvinstall
