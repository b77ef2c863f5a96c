/*
 * Carries settings and login data of an earlier version over to the current one. HasToMigrate
 * decides whether there is work; the local step runs after the saved settings are loaded, the
 * remote step once the service's settings arrive, and MigrateEnd records the end so that neither
 * runs again. The login record is read from one setting as text, changed as an object and written
 * back as text.
 */
#include "engine/C_KVBackupMigrateConf.h"

#include "core/C_KVAppCenter.h"
#include "core/KVSecretMask.h"
#include "data/C_KVDataLoginInfo.h"
#include "engine/C_KVBackupCore.h"
#include "engine/C_KVCurrentUploadManager.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"

#include <QStringList>

namespace {

const QString kLoginInfo = QStringLiteral("LoginInfo");

void Log(const QString& text)
{
    KVReport(QStringLiteral("C_KVBackupMigrateConf::") + text, KVREPORT_PRIMARY, 1);
}

// The record's text as it may be logged: its password and auto-login ticket masked.
QString LoggableLogin(const C_KVDataLoginInfo& login)
{
    // Works on a copy, so the masks never reach the record that gets saved. Empty fields stay
    // empty, which lets the log show that there was nothing to mask.
    C_KVDataLoginInfo copy(login);
    if (!copy.GetPass().isEmpty())
        copy.SetPass(QString::fromLatin1(KVSECRET_MASK));
    if (!copy.GetAutoTicket().isEmpty())
        copy.SetAutoTicket(QString::fromLatin1(KVSECRET_MASK));
    return copy.Serialize();
}

} // namespace

QString C_KVBackupMigrateConf::NameSeparator()
{
    return QStringLiteral("z3y1x4w5v7");
}

bool C_KVBackupMigrateConf::HasToMigrate()
{
    C_KVAppCenter* centre = GetAppCenter();
    if (!centre)
        return false;
    // Both conditions are needed. On a first run SetDefaultConfig has just set updated_version to
    // the present version, so the two are equal and nothing is migrated.
    return !StrToBool(centre->GetConf(QStringLiteral("alreadyMigrate")))
        && centre->GetConf(QStringLiteral("updated_version")) != centre->GetVersion();
}

void C_KVBackupMigrateConf::MigrateEnd()
{
    C_KVAppCenter* centre = GetAppCenter();
    if (!centre)
        return;
    centre->SetConf(QStringLiteral("alreadyMigrate"), QStringLiteral("1"), KVCONF_KEEP);
    centre->SaveConf(false);
}

void C_KVBackupMigrateConf::MigrateDataLoginInfo()
{
    C_KVAppCenter* centre = GetAppCenter();
    if (!centre)
        return;
    QString text = centre->GetConf(kLoginInfo);
    C_KVDataLoginInfo login;
    // Only a record that reads is logged: a text that does not cannot be masked with certainty.
    if (text.isEmpty() || !login.DeSerialize(text)) {
        Log(QStringLiteral("MigrateDataLoginInfo() > no readable login record: left unchanged"));
        return;
    }
    Log(QStringLiteral("MigrateDataLoginInfo() > ") + LoggableLogin(login));
    C_KVDataBackupInfo* backup = login.GetBackupInfo();
    if (!backup) {
        Log(QStringLiteral("MigrateDataLoginInfo() > backupInfo is NULL"));
        return;
    }
    Log(QStringLiteral("MigrateDataLoginInfo() current Name > ") + backup->m_name);
    // With S as the separator, "aSb" gives the parts "a" and "b", and "b" becomes the name. A name
    // without S gives one part and is left alone, so a second pass changes nothing.
    const QStringList parts = backup->m_name.split(NameSeparator(), Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.size() < 2) {
        Log(QStringLiteral("MigrateDataLoginInfo() > Already splitted"));
        return;
    }
    // Changes the backup info held by login, which is why the Serialize call below writes the new
    // name.
    backup->m_name = parts.at(1);
    Log(QStringLiteral("MigrateDataLoginInfo() current Name > ") + backup->m_name);
    Log(QStringLiteral("MigrateDataLoginInfo() Serialize Name > ") + LoggableLogin(login));
    centre->SetConf(kLoginInfo, login.Serialize(), KVCONF_KEEP);
    centre->SaveConf(false);
}

void C_KVBackupMigrateConf::MigrateConfAfterLoadingLocal()
{
    C_KVAppCenter* centre = GetAppCenter();
    if (!centre)
        return;
    const QString oldLogin = centre->GetConf(QStringLiteral("login"));
    // Builds a record from the old login and password only when none exists, so a newer record is
    // never overwritten.
    if (!oldLogin.isEmpty() && centre->GetConf(kLoginInfo).isEmpty()) {
        const C_KVDataLoginInfo login(oldLogin, centre->GetConf(QStringLiteral("password")));
        centre->SetConf(kLoginInfo, login.Serialize(), KVCONF_LOCAL);
    }
    MigrateDataLoginInfo();
}

void C_KVBackupMigrateConf::MigrateConfBeforeLoadingRemote()
{
    C_KVAppCenter* centre = GetAppCenter();
    if (!centre)
        return;
    // The old version's run state: its queues and resume files describe a selection this version
    // rebuilds, and its control folder is no longer used.
    DelDirectory(centre->GetRecoveryPath());
    // Neither the core nor its upload manager is certain to exist, so both are checked first.
    if (C_KVBackupCore* core = GetBackupCore(); core && core->GetCurrentUploadManager())
        core->GetCurrentUploadManager()->NotifyFileSelectionChange();
    DelDirectory(userpath() + QStringLiteral("control/"));
}

void C_KVBackupMigrateConf::MigrateConfAfterLoadingRemote() { }
