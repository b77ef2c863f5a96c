// The application centre's folders and names, for the path short-hands of the layers below it. The
// centre installs itself here while it initialises; until then the short-hands use HOME-derived
// fallbacks (see KVPaths.h).
#pragma once

#include <QString>

class I_KVCentreFolders
{
public:
    virtual ~I_KVCentreFolders() = default;
    virtual QString GetUserPath() const = 0;
    virtual QString GetAppPath() const = 0;
    virtual QString GetInstallerPath() const = 0;
    virtual QString GetTmpPath() const = 0;
    virtual QString GetBackupPath() const = 0;
    virtual QString GetCachePath() const = 0;
    virtual QString GetAppName() const = 0;
    virtual QString GetExeGuiName() const = 0;
    virtual QString GetExeCoreName() const = 0;
    virtual QString GetClient() const = 0;
    virtual QString GetVersion() const = 0;
    virtual QString GetReleaseID() const = 0;
    virtual QString GetServiceDescription() const = 0;
    virtual QString GetServiceName() const = 0;
};

// Installs (or, with null, removes) the centre's folders. Safe against concurrent readers.
void SetCentreFolders(I_KVCentreFolders* folders);
I_KVCentreFolders* GetCentreFolders();
