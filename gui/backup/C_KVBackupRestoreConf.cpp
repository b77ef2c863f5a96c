/*
 * Carries the restore destination and the overwrite rule between the interface and the behaviour's
 * configuration. Load only asks for the values: they are stored when the ConfUpdate_Restore slot
 * runs, which then emits ConfUpdate so that listeners read the new state. Save sends the fields as
 * they stand, and both return false when there is no configuration to talk to.
 */
#include "gui/backup/C_KVBackupRestoreConf.h"

#include "behavior/C_KVBehaviorConf.h"
#include "behavior/C_KVBehaviorManager.h"
#include "core/C_KVCoreOption.h"
#include "gui/custo/C_KVGUICenter.h"

namespace {

C_KVBehaviorConf* Conf()
{
    C_KVBehaviorManager* manager = GetKVBehaviorManager();
    return manager ? manager->GetBehaviorConf() : nullptr;
}

bool MailToOriginDisabled()
{
    C_KVGUICenter* centre = GetGUICenter();
    C_KVCoreOption* options = centre ? centre->GetCoreOption() : nullptr;
    return options && options->GetBool(QStringLiteral("DISABLE_MAIL_TO_ORIGIN"));
}

} // namespace

C_KVBackupRestoreConf::C_KVBackupRestoreConf()
{
    if (C_KVBehaviorConf* conf = Conf())
        connect(conf, &C_KVBehaviorConf::ConfUpdate_Restore, this, &C_KVBackupRestoreConf::ConfUpdate_Restore);
}

bool C_KVBackupRestoreConf::Load()
{
    C_KVBehaviorConf* conf = Conf();
    if (!conf)
        return false;
    conf->AskConf();
    return true;
}

bool C_KVBackupRestoreConf::Save()
{
    C_KVBehaviorConf* conf = Conf();
    if (!conf)
        return false;
    // GetRestoreToPath gives an empty path while the state is the original places, so a folder
    // still held in m_path is not sent then.
    conf->SetConf_Restore(m_state == KVRESTORECONF_ORIGIN, GetRestoreToPath(), m_localFiles, !MailToOriginDisabled());
    return true;
}

void C_KVBackupRestoreConf::ConfUpdate_Restore(
    bool toOrigin, const QString& path, e_KVRestoreOverwriteType mode, bool mailToOrigin)
{
    Q_UNUSED(mailToOrigin);
    m_path = path;
    m_localFiles = mode;
    m_state = toOrigin ? KVRESTORECONF_ORIGIN : KVRESTORECONF_FOLDER;
    emit ConfUpdate();
}
