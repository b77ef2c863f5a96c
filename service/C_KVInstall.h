// The installation hand-off: writes "installer.cfg" for the installer program and starts that
// program, detached, once it has passed the same authenticity check as every update file.
#pragma once

#include "core/I_KVAppCenter.h"

#include <QString>

class C_KVInstall
{
public:
    // The flag has no effect.
    explicit C_KVInstall(bool unused = false);

    void SetExeGuiName(const QString& name) { m_exeGuiName = name; }
    void SetAppName(const QString& name) { m_appName = name; }

    // False when "installer.cfg" cannot be written or the installer is not authentic; nothing
    // starts then.
    bool Install();
    bool UnInstall() { return true; }
    bool Launch() { return true; }

    // "v1|monoexe|" + GUI executable name + "|" + application name.
    QString ConfigurationLine() const;
    static QString InstallerFolder();
    static QString InstallerProgram();
    static QString ConfigurationFile();

private:
    e_KVinstallType m_installType;
    QString m_exeGuiName;
    QString m_appName;
    QString m_client;
};
