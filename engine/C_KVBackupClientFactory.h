// The engine's own factory: every action class of this build, the settings migrator and the backup
// selection. Actions this build does not have yet come back null, so their commands start nothing.
#pragma once

#include "engine/I_KVBackupClientFactory.h"

class C_KVBackupClientFactory : public I_KVBackupClientFactory
{
public:
    I_KVAction* CreateActionCompareParallel() override;
    I_KVAction* CreateActionBackupInit() override;
    I_KVAction* CreateActionUpdate() override;
    I_KVAction* CreateActionPurge() override;
    I_KVAction* CreateActionPurgeCleanUp() override;
    I_KVAction* CreateActionBackupParallel() override;
    I_KVAction* CreateActionScanToPriority() override;
    I_KVAction* CreateActionSmartScan() override;
    I_KVAction* CreateActionMultiBackupParallel() override;
    I_KVAction* CreateActionWaitForBackup() override;
    I_KVAction* CreateActionRestore() override;
    I_KVAction* CreateActionCalculate() override;
    I_KVAction* CreateActionSelectionCalculate() override;
    I_KVMigrateConf* CreateConfMigrator() override;
    C_KVBackupSelection* CreateSelection() override;
    QObject* CreateDataModel() override;
};
