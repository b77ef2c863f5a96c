/*
 * Joins the engine's signals and the other controllers' requests to the main panel. The
 * constructor subscribes to pauses, resumes and account figures; Init loads the figures saved by
 * an earlier session, SetAccountInfo replaces and saves them, and CheckAvailableSpace judges them
 * together with the save controller's pending uploads. The panel and the manager are plain
 * pointers that are tested before use, so a request that comes before they are set is dropped. The
 * cached figures, by contrast, are kept up to date even without a panel.
 */
#include "gui/shell/C_KVBackupMainPanelBehavior.h"

#include "behavior/C_KVBehaviorAccountInfo.h"
#include "behavior/C_KVBehaviorManager.h"
#include "behavior/C_KVBehaviorRestore.h"
#include "behavior/C_KVBehaviorSave.h"
#include "foundation/KVStringUtils.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/shell/C_KVBackupMainPanel.h"
#include "gui/shell/I_KVBackupPendingQueue.h"
#include "gui/shell/I_KVBackupTab.h"
#include "gui/shell/I_KVBackupTabBehavior.h"
#include "gui/shell/I_KVConfigPanelBehavior.h"

#include <limits>

C_KVBackupMainPanelBehavior::C_KVBackupMainPanelBehavior()
    : C_KVBackupPanelBehavior(KVGUITYPE_MAIN)
{
    // Without an engine nothing is connected here or later in this class, so the figures then come
    // only from Init and from direct calls.
    C_KVBehaviorManager* core = GetKVBehaviorManager();
    if (!core)
        return;
    // The engine's pauses of a backup and of a restore both show as the one pause display.
    if (C_KVBehaviorSave* save = core->GetBehaviorSave()) {
        connect(save, &C_KVBehaviorSave::BackupPaused, this, &C_KVBackupMainPanelBehavior::BackupPaused);
        connect(save, &C_KVBehaviorSave::BackupResumed, this, &C_KVBackupMainPanelBehavior::BackupResumed);
    }
    if (C_KVBehaviorRestore* restore = core->GetBehaviorRestore()) {
        connect(restore, &C_KVBehaviorRestore::RestorationPaused, this, &C_KVBackupMainPanelBehavior::BackupPaused);
        connect(restore, &C_KVBehaviorRestore::RestorationResumed, this, &C_KVBackupMainPanelBehavior::BackupResumed);
    }
    // The cache follows the engine's figures of the current backup set.
    connect(core->GetBehaviorAccountInfo(), &C_KVBehaviorAccountInfo::Update_BackupInfo, this,
        &C_KVBackupMainPanelBehavior::SetAccountInfo);
}

// Restores the cached figures from the GUI settings. It returns true even when there is no
// settings object, in which case the defaults stand and the figures count as unknown.
bool C_KVBackupMainPanelBehavior::Init()
{
    C_KVGUICenter* centre = GetGUICenter();
    if (!centre)
        return true;
    const QString quota = centre->GetConf("m_AccountInfo");
    // The saved quota text alone decides whether figures are known. When it is empty m_quota keeps
    // its default of 1 and CheckAvailableSpace stays quiet until SetAccountInfo runs.
    if (!quota.isEmpty()) {
        m_quota = quint64(KVStrToInt(quota));
        m_figuresKnown = true;
    }
    m_used = quint64(KVStrToInt(centre->GetConf("m_accountUsed")));
    m_free = quint64(KVStrToInt(centre->GetConf("m_accountFree")));
    m_unlimited = KVStrToInt(centre->GetConf("m_unlimited")) != 0;
    return true;
}

// Sets up the buttons for the ordinary states first and then overrides them for the installation
// wizard. Each state therefore starts from the same full set, and leaving the wizard brings back
// what it had hidden.
void C_KVBackupMainPanelBehavior::SetState(E_KVBackupGUIState state)
{
    if (!m_panel)
        return;
    // Help > Quit is in the header, or in the desktop's global menu bar, in every state; the image is
    // for the wizard.
    m_panel->SetQuitButtonHidden(true);
    m_panel->SetTabSaveButtonHidden(false);
    m_panel->SetTabRestoreButtonHidden(false);
    m_panel->SetTabConfigButtonHidden(false);
    m_panel->SetTabInstallButtonHidden(true);
    m_panel->SetPauseButtonHidden(false);
    m_panel->SetFooterInfosHidden(false);
    m_panel->ActivateTab(state);
    if (state != KVGUISTATE_INSTALL)
        return;
    // The wizard hides the three tabs, the pause button and the footer texts. Its own tab was also
    // hidden above and is not shown again here.
    m_panel->SetTabSaveButtonHidden(true);
    m_panel->SetTabRestoreButtonHidden(true);
    m_panel->SetTabConfigButtonHidden(true);
    m_panel->SetPauseButtonHidden(true);
    m_panel->SetFooterInfosHidden(true);
    if (GetGUICenter() && GetGUICenter()->GetBool("QUIT_BUTTON_IN_GUI"))
        m_panel->SetQuitButtonHidden(false);
}

// Takes the engine's figures into the cache and writes them to the same four settings that Init
// reads, so key names must change in both places.
void C_KVBackupMainPanelBehavior::SetAccountInfo(const s_KVBackupInfo& info)
{
    m_used = info.used;
    m_quota = info.quota;
    m_free = info.free;
    // An account is unlimited when the engine says so or when its quota is the largest 64-bit
    // value: limited = true with a quota of 18446744073709551615 still gives m_unlimited = true.
    m_unlimited = !info.limited || m_quota == std::numeric_limits<quint64>::max();
    m_figuresKnown = true;
    if (C_KVGUICenter* centre = GetGUICenter()) {
        centre->SetConf("m_AccountInfo", IntToStr(m_quota));
        centre->SetConf("m_accountUsed", IntToStr(m_used));
        centre->SetConf("m_accountFree", IntToStr(m_free));
        centre->SetConf("m_unlimited", m_unlimited ? "1" : "0");
    }
}

// Changes only the limit and leaves the cached quota, used and free sizes as they are. It does not
// mark the figures as known, so a license answer alone does not start the space warnings.
void C_KVBackupMainPanelBehavior::SetLicenseUnlimited(bool unlimited)
{
    m_unlimited = unlimited;
    if (GetGUICenter())
        GetGUICenter()->SetConf("m_unlimited", unlimited ? "1" : "0");
    if (!m_panel)
        return;
    // The panel redraws from a whole record, so one is built from the cache with the new limit in
    // it.
    s_KVBackupInfo info;
    info.limited = !unlimited;
    info.quota = m_quota;
    info.free = m_free;
    info.used = m_used;
    m_panel->UpdateStatus(info);
}

// Collects the pending uploads, lets the panel compare them with the cached figures and passes the
// result to the configuration tab's status box. Without a panel, a configuration controller or
// known figures it returns early and leaves that box as it was.
void C_KVBackupMainPanelBehavior::CheckAvailableSpace()
{
    quint64 pending = 0;
    int count = 0;
    if (m_manager) {
        // The cast yields null when the save controller does not offer the queue interface; the
        // size and the count then both stay 0.
        if (auto* save = dynamic_cast<I_KVBackupPendingQueue*>(m_manager->GetBehaviorByType(KVGUITYPE_SAVE)))
            pending = save->QueueGetPendingSize(count);
    }
    auto* config
        = m_manager ? dynamic_cast<I_KVConfigPanelBehavior*>(m_manager->GetBehaviorByType(KVGUITYPE_CONFIG)) : nullptr;
    if (!m_panel || !config)
        return;
    // A new installation holds only the defaults (nothing free): no warning before the real figures.
    if (!m_figuresKnown)
        return;
    // For an unlimited account the && stops before the panel is asked, and the box receives false.
    const bool warn = !m_unlimited && m_panel->CheckStatusInsufficientSpace(m_quota, m_used, m_free, pending, count);
    config->WarningPanelConfigStatusBox(warn);
}

void C_KVBackupMainPanelBehavior::LaunchCleanup()
{
    auto* save
        = m_manager ? dynamic_cast<I_KVBackupTabBehavior*>(m_manager->GetBehaviorByType(KVGUITYPE_SAVE)) : nullptr;
    I_KVBackupTab* tab = save ? save->GetTab() : nullptr;
    // An open dialog is not opened again from inside its own event loop.
    if (tab && !tab->CleanupOpen())
        tab->CleanupClicked();
}

void C_KVBackupMainPanelBehavior::SetAppliState(E_KVBackupGUIState state)
{
    if (m_manager)
        m_manager->SetState(state);
}

void C_KVBackupMainPanelBehavior::SetGUIModalMode(bool on)
{
    if (m_panel)
        m_panel->SetGUIModalMode(on);
}

void C_KVBackupMainPanelBehavior::MinimizeGUI()
{
    if (m_manager && m_manager->GetMainWindow())
        m_manager->GetMainWindow()->HideGUI(false);
}

void C_KVBackupMainPanelBehavior::SetFooterLabelText(const QString& text)
{
    if (m_panel)
        m_panel->SetFooterLabelText(text);
}

void C_KVBackupMainPanelBehavior::SetFooterSpeedLabelText(const QString& text)
{
    if (m_panel)
        m_panel->SetFooterSpeedLabelText(text);
}

void C_KVBackupMainPanelBehavior::SetAnimState(int state)
{
    if (m_panel)
        m_panel->SetAnimState(state);
}

void C_KVBackupMainPanelBehavior::SetHeaderLoginText(const QString& login, const QString& backupName)
{
    if (m_panel)
        m_panel->SetHeaderLoginText(login, backupName);
}

void C_KVBackupMainPanelBehavior::MainPanelClose()
{
    if (!m_manager || !m_manager->GetMainWindow())
        return;
    m_manager->GetMainWindow()->Shut();
    m_manager->GetMainWindow()->Exit();
}

// Serves both backup and restore pauses. State 1 is not kept by the panel as a state to return to,
// which is why BackupResumed can go back to the activity shown before.
void C_KVBackupMainPanelBehavior::BackupPaused()
{
    if (GetGUICenter())
        GetGUICenter()->ReportLog("- Pause -");
    if (m_panel) {
        m_panel->SetGUItoPause(true);
        m_panel->SetAnimState(1);
    }
    // The flag on the window is set even when there is no panel, and BackupResumed clears it the
    // same way.
    if (m_manager && m_manager->GetMainWindow())
        m_manager->GetMainWindow()->m_backupPaused = true;
}

void C_KVBackupMainPanelBehavior::BackupResumed()
{
    if (GetGUICenter())
        GetGUICenter()->ReportLog("- Resume -");
    if (m_panel) {
        m_panel->SetGUItoPause(false);
        m_panel->SetPrevState();
        m_panel->SetPrevText();
    }
    if (m_manager && m_manager->GetMainWindow())
        m_manager->GetMainWindow()->m_backupPaused = false;
}
