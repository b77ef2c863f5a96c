/*
 * Makes the engine's objects for the core that asks: action prototypes, the settings migrator and
 * the backup selection. The core's constructor calls CreateFactory first and falls back to this
 * class when it gets null; the core's action table then calls the action methods once each. Apart
 * from CreateFactory and CreateDataModel, each method returns a new object and keeps no pointer to
 * it, so the caller takes it over.
 */
#include "engine/C_KVBackupClientFactory.h"

#include "engine/C_KVBackupMigrateConf.h"
#include "engine/actions/C_KVActionBackupInit.h"
#include "engine/actions/C_KVActionBackupParallel.h"
#include "engine/actions/C_KVActionCalculate.h"
#include "engine/actions/C_KVActionCompareParallel.h"
#include "engine/actions/C_KVActionMultiBackupParallel.h"
#include "engine/actions/C_KVActionPurge.h"
#include "engine/actions/C_KVActionRestore.h"
#include "engine/actions/C_KVActionSelectionCalculate.h"
#include "engine/actions/C_KVActionSmartScan.h"
#include "engine/actions/C_KVActionUpdate.h"
#include "engine/actions/C_KVActionWaitForBackup.h"
#include "engine/actions/C_KVScanToPriority.h"
#include "selection/C_KVBackupSelection.h"

// Null means no customised factory: the core then makes a C_KVBackupClientFactory. An object
// returned here would replace that default and be owned by the core that asked for it.
I_KVBackupClientFactory* I_KVBackupClientFactory::CreateFactory()
{
    return nullptr;
}

I_KVAction* C_KVBackupClientFactory::CreateActionCompareParallel()
{
    return new C_KVActionCompareParallel;
}

I_KVAction* C_KVBackupClientFactory::CreateActionBackupInit()
{
    return new C_KVActionBackupInit;
}

I_KVAction* C_KVBackupClientFactory::CreateActionUpdate()
{
    return new C_KVActionUpdate;
}

I_KVAction* C_KVBackupClientFactory::CreateActionPurge()
{
    return new C_KVActionPurge;
}

// The same class: the clean-up is told apart by the values of its command.
I_KVAction* C_KVBackupClientFactory::CreateActionPurgeCleanUp()
{
    // A separate object from the one CreateActionPurge returns, so the two commands do not share a
    // prototype.
    return new C_KVActionPurge;
}

I_KVAction* C_KVBackupClientFactory::CreateActionBackupParallel()
{
    return new C_KVActionBackupParallel;
}

I_KVAction* C_KVBackupClientFactory::CreateActionScanToPriority()
{
    return new C_KVScanToPriority;
}

I_KVAction* C_KVBackupClientFactory::CreateActionSmartScan()
{
    return new C_KVActionSmartScan;
}

I_KVAction* C_KVBackupClientFactory::CreateActionMultiBackupParallel()
{
    return new C_KVActionMultiBackupParallel;
}

I_KVAction* C_KVBackupClientFactory::CreateActionWaitForBackup()
{
    return new C_KVActionWaitForBackup;
}

I_KVAction* C_KVBackupClientFactory::CreateActionRestore()
{
    return new C_KVActionRestore;
}

I_KVAction* C_KVBackupClientFactory::CreateActionCalculate()
{
    return new C_KVActionCalculate;
}

I_KVAction* C_KVBackupClientFactory::CreateActionSelectionCalculate()
{
    return new C_KVActionSelectionCalculate;
}

I_KVMigrateConf* C_KVBackupClientFactory::CreateConfMigrator()
{
    return new C_KVBackupMigrateConf;
}

C_KVBackupSelection* C_KVBackupClientFactory::CreateSelection()
{
    return new C_KVBackupSelection;
}

QObject* C_KVBackupClientFactory::CreateDataModel()
{
    // There is no data model here, so a caller has to test for null.
    return nullptr;
}
