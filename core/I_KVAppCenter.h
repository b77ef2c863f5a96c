// The application centre as the engine sees it: identity and names, working folders, the owned
// services (command switch, cancel manager, report manager, client factory, connectivity checker),
// the user's settings, the core options and the service's gate addresses.
#pragma once

#include "core/C_KVLocalConfig.h"
#include "core/C_KVServerUrls.h"

#include <QHash>
#include <QString>

class C_KVCoreOption;
class I_KVCancelManager;
class I_KVClientFactory;
class I_KVCommand;
class I_KVCommandSwitch;
class I_KVInternetCheckConnexion;
class I_KVMailAgentConnector;
class I_KVMetaVaultInfo;
class I_KVReportManager;

enum e_KVinstallType : int {
    KVINSTALL_UNKNOWN = 0,
    // One program holds the interface and the engine.
    KVINSTALL_SINGLE_PROGRAM = 1,
};

class I_KVAppCenter
{
public:
    virtual ~I_KVAppCenter() = default;

    // Takes ownership of the options and initialises from them.
    virtual bool Init(unsigned long flags, unsigned char app, C_KVCoreOption* options) = 0;
    // An empty user folder is derived from the names; an empty application folder is left as it is.
    // True when every working folder exists afterwards.
    virtual bool Init(unsigned long flags, unsigned char app, const QString& appName, const QString& client,
        const QString& exeName, const QString& version, const C_KVServerUrls* urls, const QString& releaseID,
        const QString& internalName, e_KVinstallType installType, const QString& clsid, const QString& userPath,
        const QString& appPath)
        = 0;
    virtual void InitService(const QString& exeCoreName, const QString& serviceName, const QString& serviceDescription)
        = 0;

    virtual void SetAppPath(const QString& path) = 0;
    virtual void SetUserPath(const QString& path) = 0;
    virtual void SetTmpPath(const QString& path) = 0;
    virtual void SetCachePath(const QString& path) = 0;

    // Folders end with "/".
    virtual QString GetAppPath() const = 0;
    virtual QString GetUserPath() const = 0;
    virtual QString GetTmpPath() const = 0;
    virtual QString GetLogPath() const = 0;
    virtual QString GetDownloadPath() const = 0;
    virtual QString GetBackupPath() const = 0;
    virtual QString GetInstallerPath() const = 0;
    virtual QString GetDataPath() const = 0;
    virtual QString GetCachePath() const = 0;
    virtual QString GetRecoveryPath() const = 0;

    virtual QString GetAppName() const = 0;
    virtual QString GetClient() const = 0;
    virtual QString GetExeCoreName() const = 0;
    virtual QString GetExeGuiName() const = 0;
    virtual QString GetServiceDescription() const = 0;
    virtual QString GetServiceName() const = 0;
    virtual QString GetVersion() const = 0;
    virtual QString GetVersionInfo() const = 0;
    virtual QString GetInternalName() const = 0;

    virtual long GetIDDravonix() const = 0;
    virtual e_KVinstallType GetInstallType() const = 0;
    virtual bool IsFirstLaunch() const = 0;
    virtual bool CanUpdate() const = 0;
    virtual bool ListInRAM() const = 0;
    virtual void SetListInRAM() = 0;
    virtual bool ListSubVault() const = 0;
    virtual void EnableListSubVault(bool enable) = 0;
    // Whether the service's version gate lets this version run.
    virtual bool CanContinue(const QString& url) = 0;

    // Owned by the centre; null when not created.
    virtual I_KVCommandSwitch* GetCmdSwitch() const = 0;
    virtual I_KVCancelManager* GetCanceler() const = 0;
    virtual I_KVMailAgentConnector* GetMailAgentConnector() const = 0;
    virtual I_KVReportManager* GetReportManager() const = 0;
    virtual I_KVClientFactory* GetClientFactory() const = 0;

    virtual void SetConf(const QString& key, const QString& value, e_KVConfType kind) = 0;
    virtual QString GetConf(const QString& key) const = 0;
    virtual QHash<QString, QString> GetConfByType(e_KVConfType kind) const = 0;
    // False when the settings file could not be written; the old file then stays whole.
    virtual bool SaveConf(bool force) = 0;
    // False when no readable settings file was found.
    virtual bool LoadConf(bool loadOnly) = 0;
    virtual bool MigrateConf() = 0;
    virtual bool ConfExists(const QString& key) const = 0;
    // A debug option of "options.txt", read again at every call; "" when absent.
    virtual QString GetOptions(const QString& key) const = 0;

    virtual C_KVCoreOption* GetCoreOption() const = 0;
    virtual unsigned GetCPUUsage() const = 0;
    virtual unsigned GetCPUUpdateInterval() const = 0;
    virtual unsigned GetCPUTargetPercent() const = 0;
    virtual void SetCPUTargetPercent(unsigned percent) = 0;
    virtual I_KVInternetCheckConnexion* GetInternetCheckConnexion() const = 0;
    // "" before gate addresses were set.
    virtual QString GetUrl(e_KVGate gate) const = 0;
    virtual QString GetReleaseID() const = 0;
    // Keeps a copy; null changes nothing.
    virtual void SetServerUrls(const C_KVServerUrls* urls) = 0;
    virtual void SetReleaseID(const QString& releaseID) = 0;
    // Created on first use and kept until the process ends; null while no vault layer is installed.
    virtual I_KVMetaVaultInfo* GetMetaVaultInfo() = 0;

    // Takes the service's copy of the settings (CMD_TOOL_RET_GETCONF); always true.
    virtual bool ReceiveCommand(I_KVCommand* command) = 0;
};
