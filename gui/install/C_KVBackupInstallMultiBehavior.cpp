/*
 * Stores the choices made on the wizard form and turns a finished request into the next GUI state.
 * The panel calls SetOptions before it sends a create or take-over request and EndInstall after
 * that request succeeds, so EndInstall can rely on the two stored flags. The other account and
 * login methods forward to the core and do nothing when there is no core.
 */
#include "gui/install/C_KVBackupInstallMultiBehavior.h"

#include "behavior/C_KVBehaviorAccountInfo.h"
#include "behavior/C_KVBehaviorLogin.h"
#include "behavior/C_KVBehaviorManager.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/install/C_KVBackupInstallMultiPanel.h"
#include "gui/install/KVInstallAutomaticMode.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"

#include <QCoreApplication>

C_KVBackupInstallMultiBehavior::C_KVBackupInstallMultiBehavior() = default;

C_KVBackupInstallMultiPanel* C_KVBackupInstallMultiBehavior::Panel() const
{
    return static_cast<C_KVBackupInstallMultiPanel*>(m_panel);
}

void C_KVBackupInstallMultiBehavior::SetState(E_KVBackupGUIState state)
{
    if (m_panel)
        m_panel->setVisible(state == KVGUISTATE_INSTALL);
}

void C_KVBackupInstallMultiBehavior::SetOptions(bool automatic, bool newOrEmpty)
{
    m_automatic = automatic;
    m_newOrEmpty = newOrEmpty;
}

void C_KVBackupInstallMultiBehavior::EndInstall(const s_KVBackupInfo& set)
{
    if (Panel())
        Panel()->End();
    kvinstall::SetGlobalAutomaticMode(m_manager, m_automatic);
    // Either test is enough to go to the backup state: the flag comes from the form, nbFiles from
    // the set passed in. A set with 0 files has nothing to restore, even when the flag is false.
    if (m_newOrEmpty || set.nbFiles == 0) {
        if (m_manager)
            m_manager->SetState(KVGUISTATE_BACKUP);
    } else {
        if (m_manager)
            m_manager->SetState(KVGUISTATE_RESTORE);
        // Lets pending events run so that the switch to the restore state can be drawn before the
        // popup opens.
        QCoreApplication::processEvents();
        const QString days = GetGUICenter() ? GetGUICenter()->GetConf("PurgeNbdays") : QString();
        if (Panel())
            Panel()->Popup(tr("Install_Restore_Else_Delete").replace("%1", days), KVMSGBOX_INFORMATION);
    }
    // Done on both paths, after any popup. The core's reply comes back to the panel's own
    // EndInstall slot, which has nothing left to do.
    if (C_KVBehaviorManager* core = GetKVBehaviorManager())
        core->GetBehaviorAccountInfo()->SetCurrentAccount(set, false);
}

void C_KVBackupInstallMultiBehavior::AddUser(const s_KVLoginInfo& login)
{
    if (C_KVBehaviorManager* core = GetKVBehaviorManager())
        core->GetBehaviorLogin()->AddUser(login);
}

void C_KVBackupInstallMultiBehavior::CheckLogin(const s_KVLoginInfo& login)
{
    if (C_KVBehaviorManager* core = GetKVBehaviorManager())
        core->GetBehaviorLogin()->SetCurrentUser(login);
}

void C_KVBackupInstallMultiBehavior::AskBackupList()
{
    if (C_KVBehaviorManager* core = GetKVBehaviorManager())
        core->GetBehaviorLogin()->AskAccountList();
}

void C_KVBackupInstallMultiBehavior::AddBackup(const s_KVBackupInfo& set)
{
    if (C_KVBehaviorManager* core = GetKVBehaviorManager())
        core->GetBehaviorAccountInfo()->AddAccount(set);
}

void C_KVBackupInstallMultiBehavior::RemoveBackup(const s_KVBackupInfo& set)
{
    if (C_KVBehaviorManager* core = GetKVBehaviorManager())
        core->GetBehaviorAccountInfo()->RemoveAccount(set);
}

void C_KVBackupInstallMultiBehavior::UpdateBackup(const s_KVBackupInfo& old, const s_KVBackupInfo& changed)
{
    m_updated = changed;
    if (C_KVBehaviorManager* core = GetKVBehaviorManager())
        core->GetBehaviorAccountInfo()->UpdateAccount(old, changed);
}

void C_KVBackupInstallMultiBehavior::AskPassword(const QString&, const QString& email)
{
    if (C_KVBehaviorManager* core = GetKVBehaviorManager())
        core->GetBehaviorLogin()->AskPassword(email);
}
