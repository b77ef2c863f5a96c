// The one factory through which the engine makes its actions, its backup selection and its settings
// migrator, so that a customised build can replace any of them; reached through GetKVBackupFactory().
#pragma once

class C_KVBackupSelection;
class I_KVAction;
class I_KVMigrateConf;
class QObject;

class I_KVBackupClientFactory
{
public:
    virtual ~I_KVBackupClientFactory() = default;

    // Each returns a new object owned by the caller; null for an action this build does not have.
    virtual I_KVAction* CreateActionCompareParallel() = 0;
    virtual I_KVAction* CreateActionBackupInit() = 0;
    virtual I_KVAction* CreateActionUpdate() = 0;
    virtual I_KVAction* CreateActionPurge() = 0;
    virtual I_KVAction* CreateActionPurgeCleanUp() = 0;
    virtual I_KVAction* CreateActionBackupParallel() = 0;
    virtual I_KVAction* CreateActionScanToPriority() = 0;
    virtual I_KVAction* CreateActionSmartScan() = 0;
    virtual I_KVAction* CreateActionMultiBackupParallel() = 0;
    virtual I_KVAction* CreateActionWaitForBackup() = 0;
    virtual I_KVAction* CreateActionRestore() = 0;
    virtual I_KVAction* CreateActionCalculate() = 0;
    virtual I_KVAction* CreateActionSelectionCalculate() = 0;
    virtual I_KVMigrateConf* CreateConfMigrator() = 0;
    virtual C_KVBackupSelection* CreateSelection() = 0;
    // Always null: the system has no data-model object.
    virtual QObject* CreateDataModel() = 0;

    // The hook of a customised build; null here, so the core makes a C_KVBackupClientFactory.
    static I_KVBackupClientFactory* CreateFactory();
};

// Null before the core exists and after it is gone.
I_KVBackupClientFactory* GetKVBackupFactory();
