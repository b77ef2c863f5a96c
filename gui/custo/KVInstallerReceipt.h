// Where the installer leaves its receipt of the chosen setup language: a folder of "*.lproj"
// entries. Tests point it at a folder of their own.
#pragma once

#include <QString>

QString KVInstallerReceiptFolder();
// An empty path restores the system's folder.
void KVSetInstallerReceiptFolder(const QString& path);
