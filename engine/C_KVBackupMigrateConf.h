// The migration of the settings after an update: folds an older client's login into the login record,
// strips the machine prefix from the stored backup-set name and deletes the old version's run state.
// Each caller tests HasToMigrate() before its step; MigrateEnd() marks the migration done.
#pragma once

#include "engine/I_KVMigrateConf.h"

#include <QString>

class C_KVBackupMigrateConf : public I_KVMigrateConf
{
public:
    // True while "alreadyMigrate" is not set and "updated_version" is not the running version.
    static bool HasToMigrate();
    // Sets "alreadyMigrate" and saves the settings.
    static void MigrateEnd();
    // Keeps only the user's part of a backup-set name of the form machine, separator, name.
    static void MigrateDataLoginInfo();

    // Builds "LoginInfo" from the older "login" and "password" when there is none, then strips the name.
    void MigrateConfAfterLoadingLocal() override;
    // Deletes the recovery folder and "control/", and tells the interrupted-upload record that the
    // selection may have changed.
    void MigrateConfBeforeLoadingRemote() override;
    void MigrateConfAfterLoadingRemote() override;

    // What an older machine identifier was joined to the backup-set name with.
    static QString NameSeparator();
};
