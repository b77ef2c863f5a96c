// The application centre's folders and names as a test sets them, installed while it lives.
#pragma once

#include "foundation/I_KVCentreFolders.h"

// Answers folder and name queries from strings a test supplies: the user, application and
// temporary paths are stored, the application name is fixed, and the remaining getters return a
// null QString. The constructor remembers the provider in place before putting this object there,
// and the destructor puts the remembered one back, so nested instances must end in reverse order
// of creation.
class C_KVFakeFolders : public I_KVCentreFolders
{
public:
    C_KVFakeFolders(const QString& appPath, const QString& tmpPath)
        : m_appPath(appPath)
        , m_tmpPath(tmpPath)
        , m_previous(GetCentreFolders())
    {
        SetCentreFolders(this);
    }
    ~C_KVFakeFolders() override { SetCentreFolders(m_previous); }
    // A copy would hold the same m_previous and reinstall it when it ended, cutting off the
    // original while that is still alive.
    C_KVFakeFolders(const C_KVFakeFolders&) = delete;
    C_KVFakeFolders& operator=(const C_KVFakeFolders&) = delete;

    // Not thread-safe: set it before other threads read the folders.
    void SetUserPath(const QString& userPath) { m_userPath = userPath; }

    QString GetUserPath() const override { return m_userPath; }
    QString GetAppPath() const override { return m_appPath; }
    QString GetInstallerPath() const override { return QString(); }
    QString GetTmpPath() const override { return m_tmpPath; }
    QString GetBackupPath() const override { return QString(); }
    QString GetCachePath() const override { return QString(); }
    QString GetAppName() const override { return "KVBackup"; }
    QString GetExeGuiName() const override { return QString(); }
    QString GetExeCoreName() const override { return QString(); }
    QString GetClient() const override { return QString(); }
    QString GetVersion() const override { return QString(); }
    QString GetReleaseID() const override { return QString(); }
    QString GetServiceDescription() const override { return QString(); }
    QString GetServiceName() const override { return QString(); }

private:
    QString m_userPath;
    QString m_appPath;
    QString m_tmpPath;
    I_KVCentreFolders* m_previous;
};
