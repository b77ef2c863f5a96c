// The one application centre of the process, reached through GetAppCenter(): built from the core
// options, it fixes the identity and every working folder and owns, for the life of the process, the
// command switch, the cancel manager, the user's settings, the report manager and its log files, the
// gate addresses, the client factory and the connectivity checker.
#pragma once

#include "core/C_KVLocalConfig.h"
#include "core/I_KVAppCenter.h"
#include "foundation/I_KVCentreAccess.h"
#include "foundation/I_KVCentreFolders.h"
#include "foundation/I_KVCommandReceive.h"
#include "foundation/KVReport.h"

#include <QMutex>
#include <QReadWriteLock>
#include <QString>

#include <atomic>
#include <memory>

class C_KVCPUUsage;
class C_KVReportFile;
class C_KVReportManager;
class ValueList;

// Bits of the flags given to Init.
enum e_KVAppCenterFlag : unsigned long {
    KVCENTER_REPORT = 0x2,
    KVCENTER_SWITCH = 0x4,
    KVCENTER_CPU_REGULATION = 0x10,
};

class C_KVAppCenter : public I_KVAppCenter, public I_KVCommandReceive, public I_KVCentreAccess, public I_KVCentreFolders
{
public:
    // Sets every field to its empty value; the application folder becomes the executable's folder.
    C_KVAppCenter();
    // Saves the settings (without contacting the service), logs the last line, stops the switch and
    // closes the logs.
    ~C_KVAppCenter() override;
    C_KVAppCenter(const C_KVAppCenter&) = delete;
    C_KVAppCenter& operator=(const C_KVAppCenter&) = delete;

    bool Init(unsigned long flags, unsigned char app, C_KVCoreOption* options) override;
    bool Init(unsigned long flags, unsigned char app, const QString& appName, const QString& client,
        const QString& exeName, const QString& version, const C_KVServerUrls* urls, const QString& releaseID,
        const QString& internalName, e_KVinstallType installType, const QString& clsid, const QString& userPath,
        const QString& appPath) override;
    void InitService(
        const QString& exeCoreName, const QString& serviceName, const QString& serviceDescription) override;

    void SetAppPath(const QString& path) override;
    // Also sets the log, cache, recovery and temporary folders and creates the working folders.
    void SetUserPath(const QString& path) override;
    // A folder inside the applications folder is not used: the user data folder's own takes its place.
    // Empties the backup staging folder and the plain files of the download staging folder.
    void SetTmpPath(const QString& path) override;
    void SetCachePath(const QString& path) override;
    void SetBackupPath(const QString& path);
    void SetDownloadPath(const QString& path);
    void SetLogPath(const QString& path);

    QString GetAppPath() const override;
    QString GetUserPath() const override;
    QString GetTmpPath() const override;
    QString GetLogPath() const override;
    QString GetDownloadPath() const override;
    QString GetBackupPath() const override;
    QString GetInstallerPath() const override;
    QString GetDataPath() const override;
    QString GetCachePath() const override;
    QString GetRecoveryPath() const override;

    QString GetAppName() const override;
    QString GetClient() const override;
    QString GetExeCoreName() const override;
    QString GetExeGuiName() const override;
    QString GetServiceDescription() const override;
    QString GetServiceName() const override;
    QString GetVersion() const override;
    QString GetVersionInfo() const override;
    QString GetInternalName() const override;

    long GetIDDravonix() const override;
    e_KVinstallType GetInstallType() const override { return m_installType; }
    bool IsFirstLaunch() const override { return m_firstLaunch.load(); }
    bool CanUpdate() const override { return m_canUpdate.load(); }
    bool ListInRAM() const override { return m_listInRAM.load(); }
    void SetListInRAM() override { m_listInRAM.store(true); }
    bool ListSubVault() const override { return m_listSubVault.load(); }
    void EnableListSubVault(bool enable) override { m_listSubVault.store(enable); }
    bool CanContinue(const QString& url) override;

    I_KVCommandSwitch* GetCmdSwitch() const override;
    I_KVCancelManager* GetCanceler() const override;
    I_KVMailAgentConnector* GetMailAgentConnector() const override { return nullptr; }
    I_KVReportManager* GetReportManager() const override;
    I_KVClientFactory* GetClientFactory() const override { return m_factory.get(); }

    void SetConf(const QString& key, const QString& value, e_KVConfType kind) override;
    QString GetConf(const QString& key) const override;
    QHash<QString, QString> GetConfByType(e_KVConfType kind) const override;
    bool SaveConf(bool force) override;
    bool LoadConf(bool loadOnly) override;
    bool MigrateConf() override;
    bool ConfExists(const QString& key) const override;
    QString GetOptions(const QString& key) const override;
    // The kind of a setting; KVCONF_KEEP when it does not exist.
    e_KVConfType GetConfType(const QString& key) const;
    // The destructor leaves the settings file alone: for a start refused because another instance
    // runs on the same data, whose store was never loaded.
    void DiscardConfOnClose() { m_saveOnClose.store(false); }
    // Guards a setting against the values of the settings file and of the service's copy.
    void SetConfReplaceGuard(const QString& key, KVConfReplaceGuard guard) { m_conf.SetReplaceGuard(key, guard); }

    C_KVCoreOption* GetCoreOption() const override { return m_coreOptions.get(); }
    unsigned GetCPUUsage() const override;
    unsigned GetCPUUpdateInterval() const override;
    unsigned GetCPUTargetPercent() const override;
    void SetCPUTargetPercent(unsigned percent) override;
    I_KVInternetCheckConnexion* GetInternetCheckConnexion() const override;
    QString GetUrl(e_KVGate gate) const override;
    QString GetReleaseID() const override;
    void SetServerUrls(const C_KVServerUrls* urls) override;
    void SetReleaseID(const QString& releaseID) override;
    I_KVMetaVaultInfo* GetMetaVaultInfo() override;

    bool ReceiveCommand(I_KVCommand* command) override;

    // The lower layers' view of the settings and core options.
    QString GetConfValue(const QString& key) const override { return GetConf(key); }
    bool SetConfValue(const QString& key, const QString& value, int kind) override;
    QString GetCoreOptionText(const QString& name) const override;
    QString GetDebugOption(const QString& name) const override { return GetOptions(name); }

    // Builds the report manager and the log files of that internal name.
    void CreateReport(const QString& name);
    // A value of the platform settings that the installer program keeps for this client; "" when absent.
    QString ReadInRegister(const QString& name) const;

    // The user data folder of a client and application name in the user's data folder, with "/".
    static QString DefaultUserPath(const QString& client, const QString& appName);
    // The folder the centre takes: the older layout's while its move is not done, else the default.
    static QString UserPathFor(const QString& client, const QString& appName);
    // The folder whose "CoreConf.ini" CreateAppCenter reads for the folder it is given.
    static QString CoreOptionsFolder(const QString& folder);

    // The internal name and installation kind of an application code.
    static QString InternalNameOf(unsigned char app);
    static e_KVinstallType InstallTypeOf(unsigned char app);
    // The organisation under which the platform settings are kept.
    static QString RegisterOrganisation() { return QStringLiteral("DRAVONIX"); }

private:
    struct s_Folders {
        QString app;
        QString user;
        QString tmp;
        QString log;
        QString backup;
        QString recovery;
        QString installer;
        QString download;
        QString data;
        QString cache;
    };

    QString Folder(QString s_Folders::*folder) const;
    bool CreateWorkingFolders();
    void TightenOwnFolders();
    void ComputeUpdatePermission();
    void DeleteReport();
    void Log(const QString& text, e_KVReportType level, unsigned long tag, unsigned long flag) const;

    I_KVCancelManager* m_canceler = nullptr;
    C_KVReportManager* m_report = nullptr;
    // Main, short, interface, network, install, upgrade, system, HTTP records.
    C_KVReportFile* m_reportFiles[8] = {};
    std::unique_ptr<ValueList> m_debugOptions;
    QString m_releaseID;
    std::unique_ptr<C_KVServerUrls> m_urls;
    mutable QString m_registerReleaseID;
    std::atomic<bool> m_canUpdate { true };
    std::atomic<bool> m_listInRAM { false };
    std::atomic<bool> m_firstLaunch { false };
    std::atomic<bool> m_listSubVault { false };
    std::atomic<bool> m_serverSettingsSeen { false };
    s_Folders m_folders;
    QString m_appName;
    QString m_exeCoreName;
    QString m_exeGuiName;
    QString m_serviceDescription;
    QString m_serviceName;
    QString m_version;
    QString m_client;
    QString m_internalName;
    QString m_clsid;
    e_KVinstallType m_installType = KVINSTALL_SINGLE_PROGRAM;
    I_KVMetaVaultInfo* m_metaVaultInfo = nullptr;
    std::unique_ptr<I_KVClientFactory> m_factory;
    I_KVInternetCheckConnexion* m_internetCheck = nullptr;
    C_KVCPUUsage* m_cpuUsage = nullptr;
    std::unique_ptr<C_KVCoreOption> m_coreOptions;
    I_KVCommandSwitch* m_switch = nullptr;

    C_KVLocalConfig m_conf;
    std::atomic<bool> m_waitServiceCopy { true };
    std::atomic<bool> m_closing { false };
    std::atomic<bool> m_saveOnClose { true };

    // Guards the folders, the names and the gate addresses, which setters may change while others read.
    mutable QReadWriteLock m_lock;
    mutable QMutex m_registerLock;
    QMutex m_metaVaultLock;
};

// Creates and initialises the centre once: application code, flags, folder of "CoreConf.ini" (empty:
// the executable's folder). Without readable core options it shows "Invalid Core configuration." and
// creates nothing.
void CreateAppCenter(unsigned char app, unsigned long flags, const QString& folder);
// The centre; null before it is created and from the start of its destruction.
C_KVAppCenter* GetAppCenter();
// Moves the user data of older layouts into the current folders.
void MigrateConfFolder(C_KVCoreOption* options);
// Replaces the bundle's icon by the one shipped beside the application when they differ.
void MigrateMacIcon();
