// Temporary copies of the few text and folder helpers that the process, system and throttle helpers
// use, kept private until the shared text helpers and folder short-hands are in this tree. They act as
// those helpers do before the application centre is installed.
#pragma once

#include <QString>

namespace kvstandin {
// Unsigned decimal.
QString IntToStr(unsigned long long value);
// Signed decimal, else unsigned as its bit pattern, else 0.
long long KVStrToInt(const QString& text);
// True for exactly "1" or "-1".
bool StrToBool(const QString& text);
// The executable's folder with a final "/".
QString appath();
// HOME + "/Library/Application Support/.KVBackup/Tmp/KVBackup/".
QString tmppath();
// "" until the centre gives the name.
QString GetAppName();
} // namespace kvstandin
