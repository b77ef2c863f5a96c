/*
 * Creates the controllers of the main window, wizard and tabs, and turns engine events into
 * interface states. Connect ties the signals of the engine's general behaviour to the slots here;
 * Start maps a start result to the wizard, the login dialog or the backup view, and SetState
 * passes each change to every controller in m_behaviors. Controllers are found by type in that
 * list, so the panels have to be created before events can reach them. The list may hold null
 * entries, which each walk over it skips.
 */
#include "gui/shell/C_KVBackupBehaviorManager.h"

#include "behavior/C_KVBehaviorGeneral.h"
#include "behavior/C_KVBehaviorLogin.h"
#include "behavior/C_KVBehaviorManager.h"
#include "foundation/I_KVCentreAccess.h"
#include "foundation/KVStringUtils.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/shell/C_KVBackupMainPanel.h"
#include "gui/shell/C_KVBackupMainPanelBehavior.h"
#include "gui/shell/I_KVBackupTab.h"
#include "gui/shell/I_KVBackupTabBehavior.h"
#include "gui/shell/I_KVInstallController.h"
#include "gui/shell/KVShellBox.h"
#include "gui/shell/KVShellPanels.h"

namespace {

constexpr int kShareItemsShown = 25;

QString CoreText(const QString& key)
{
    I_KVCentreAccess* access = GetCentreAccess();
    return access ? access->GetCoreOptionText(key) : QString();
}

// Only "1" and lower-case "true" count as on; a missing option or centre reads as off.
bool CoreBool(const QString& key)
{
    const QString text = CoreText(key);
    return text == QLatin1String("1") || text == QLatin1String("true");
}

QString AppName()
{
    return GetGUICenter() ? GetGUICenter()->GetApplicationName() : QString();
}

// The controller gets its panel and the manager; every controller kind has both members.
template <typename Controller, typename Panel>
void Link(Controller* behavior, Panel* panel, C_KVBackupBehaviorManager* manager)
{
    // Typed per controller class, so m_panel keeps the concrete panel type and needs no cast when
    // used.
    behavior->m_panel = panel;
    behavior->m_manager = manager;
}

} // namespace

C_KVBackupBehaviorManager::C_KVBackupBehaviorManager() = default;

int C_KVBackupBehaviorManager::InstallMode()
{
    const QString text = CoreText("INSTALL_MODE");
    // An unset option, or no centre to ask, means mode 2.
    return text.isEmpty() ? 2 : int(KVStrToInt(text));
}

void C_KVBackupBehaviorManager::CreatePanelAndBehavior(
    E_KVBackupGUIType type, C_KVPanel** panel, C_KVBackupPanelBehavior** behavior)
{
    // A refused call leaves both outputs untouched and adds nothing to the list.
    if (!panel || !behavior || int(type) < 0 || int(type) > 4)
        return;
    C_KVPanel* madePanel = nullptr;
    C_KVBackupPanelBehavior* made = nullptr;
    // A tab or wizard registered from above the shell takes the place of the shell's own.
    if (type != KVGUITYPE_MAIN) {
        // The main panel never gets this far, so a registered maker cannot replace it.
        if (const KVShellPanelMaker maker = kvshell::PanelMaker(type)) {
            const s_KVShellPanelPair pair = maker(this);
            *panel = pair.panel;
            *behavior = pair.behavior;
            // Stored as the maker returned it, even if null.
            m_behaviors << pair.behavior;
            return;
        }
    }
    switch (type) {
    case KVGUITYPE_MAIN: {
        auto* controller = new C_KVBackupMainPanelBehavior;
        auto* main = new C_KVBackupMainPanel;
        // Panel and controller point at each other, and both links are set before either is handed
        // out.
        main->m_behavior = controller;
        Link(controller, main, this);
        made = controller;
        madePanel = main;
        break;
    }
    case KVGUITYPE_INSTALL:
        // The wizards are built above the shell and registered there: without one, no install pair.
        if (GetGUICenter())
            GetGUICenter()->ReportErr(
                "C_KVBackupBehaviorManager::CreatePanelAndBehavior() > no wizard for install mode "
                + QString::number(InstallMode()));
        // Unlike the tab case below, this leaves the caller's two pointers as they were.
        m_behaviors << nullptr;
        return;
    case KVGUITYPE_CONFIG:
    case KVGUITYPE_RESTORE:
    case KVGUITYPE_SAVE:
        // The tabs live above the shell: without their maker there is no tab of this kind.
        if (GetGUICenter())
            GetGUICenter()->ReportErr(
                "C_KVBackupBehaviorManager::CreatePanelAndBehavior() > no panel registered for type "
                + QString::number(int(type)));
        // Goes on to the common end, which sets both outputs to null and adds a null entry.
        break;
    }
    *panel = madePanel;
    *behavior = made;
    m_behaviors << made;
}

// Fails before connecting anything while the engine's behaviour layer is missing, so it can be
// tried again later. After a success it must not be called again: the connections are not unique,
// and each signal would then arrive twice.
bool C_KVBackupBehaviorManager::Connect()
{
    C_KVBehaviorManager* core = GetKVBehaviorManager();
    if (!core || !core->GetBehaviorGeneral())
        return false;
    C_KVBehaviorGeneral* general = core->GetBehaviorGeneral();
    connect(general, &C_KVBehaviorGeneral::GUINotify, this, &C_KVBackupBehaviorManager::GUINotify);
    connect(general, &C_KVBehaviorGeneral::Start, this, &C_KVBackupBehaviorManager::Start);
    connect(general, &C_KVBehaviorGeneral::UpdateStart, this, &C_KVBackupBehaviorManager::UpdateStart);
    connect(general, &C_KVBehaviorGeneral::UpdateEnd, this, &C_KVBackupBehaviorManager::UpdateEnd);
    connect(
        general, &C_KVBehaviorGeneral::NetworkStatusChanged, this, &C_KVBackupBehaviorManager::NetworkStatusChanged);
    connect(general, &C_KVBehaviorGeneral::ShareCreated, this, &C_KVBackupBehaviorManager::ShareCreated);
    return true;
}

// The first entry of the type wins, so a second controller of the same type would not be found.
C_KVBackupPanelBehavior* C_KVBackupBehaviorManager::GetBehaviorByType(E_KVBackupGUIType type) const
{
    for (C_KVBackupPanelBehavior* behavior : m_behaviors)
        if (behavior && behavior->GetType() == type)
            return behavior;
    return nullptr;
}

void C_KVBackupBehaviorManager::SetState(E_KVBackupGUIState state)
{
    // Setting the current state again does not notify the controllers.
    if (state == m_state)
        return;
    // Stored before the loop, so a controller that asks the manager during its own SetState sees
    // the new state.
    m_state = state;
    // Leaving the wizard forgets the result that opened it, so the same failure later counts as a
    // new start.
    if (state != KVGUISTATE_INSTALL)
        m_wizardStart = -1;
    for (C_KVBackupPanelBehavior* behavior : m_behaviors)
        if (behavior)
            behavior->SetState(state);
}

I_KVInstallController* C_KVBackupBehaviorManager::Install() const
{
    // Null when there is no install controller or it lacks this interface; callers check for both
    // at once.
    return dynamic_cast<I_KVInstallController*>(GetBehaviorByType(KVGUITYPE_INSTALL));
}

C_KVBackupMainPanel* C_KVBackupBehaviorManager::MainPanel() const
{
    // The unchecked cast holds because the main controller is made only by CreatePanelAndBehavior,
    // as exactly this class.
    auto* main = static_cast<C_KVBackupMainPanelBehavior*>(GetBehaviorByType(KVGUITYPE_MAIN));
    return main ? main->m_panel : nullptr;
}

// Blocks until the box is closed and returns its result. The 60 counts only when countdown is
// true.
int C_KVBackupBehaviorManager::Notice(const QString& text, int icon, bool countdown, QWidget* parent)
{
    C_KVMessageBox box(200, 20);
    if (parent)
        box.setParent(parent);
    KVSkinShellBox(box);
    box.SetText(text, e_KVMessageBoxIcon(icon));
    box.EnableTimer(countdown, QString(), 60);
    box.AddButton(tr("OK"), 30);
    return box.ShowPopup();
}

// Every result marks the window as started, but only OK and offline mark it ready. The other
// results lead to the wizard or, for a refused login without the service centre, to the login
// dialog over the current view.
void C_KVBackupBehaviorManager::Start(e_KVStart value)
{
    if (m_gui) {
        m_gui->m_started = true;
        m_gui->m_ready = false;
    }
    I_KVInstallController* install = Install();
    switch (value) {
    case KVSTART_LOGIN_REFUSED: {
        if (CoreBool("WORKS_WITH_SERVICE_CENTER")) {
            // The wizard gets its message and initial state before SetState brings it up, so it is
            // prepared when it appears.
            if (install) {
                install->SetInstallMessageError(value);
                install->SetInitState(value);
            }
            SetState(KVGUISTATE_INSTALL);
            return;
        }
        // The wizard already asks for the login, so no dialog opens on top of it.
        if (m_state == KVGUISTATE_INSTALL)
            return;
        if (MainPanel())
            MainPanel()->HidePie();
        s_KVLoginInfo info;
        // Set before the dialog opens, because ShowLoginDlg returns only with the user's answer.
        if (install)
            install->SetReloginPending(true);
        if (!GetBehaviorByType(KVGUITYPE_MAIN) || !MainPanel())
            return;
        const int answer = MainPanel()->ShowLoginDlg(&info);
        // 1 hands the entered login to the engine and leaves the state alone; 0 opens the wizard
        // instead. Other answers change nothing. The state is read again for 0, since it may have
        // changed while the dialog was open.
        if (answer == 1) {
            if (C_KVBehaviorManager* core = GetKVBehaviorManager())
                core->GetBehaviorLogin()->SetCurrentUser(info);
        } else if (answer == 0 && m_state != KVGUISTATE_INSTALL) {
            SetState(KVGUISTATE_INSTALL);
            if (install) {
                install->SetInitState(value);
                install->SetReloginPending(false);
            }
        }
        return;
    }
    case KVSTART_BAD_ACCOUNT_TYPE:
        // The wizard is started with the "no backup" result instead of the one received, and the
        // account list is requested before the notice, which would otherwise hold the request back
        // until the user closes it.
        if (install)
            install->SetInitState(KVSTART_INSTALL_NO_BACKUP);
        SetState(KVGUISTATE_INSTALL);
        if (C_KVBehaviorManager* core = GetKVBehaviorManager())
            core->GetBehaviorLogin()->AskAccountList();
        Notice(tr("Invalid account type"), 2, false);
        return;
    case KVSTART_OK:
    case KVSTART_OFFLINE: {
        if (m_gui)
            m_gui->m_ready = true;
        // A pending reinstallation keeps its wizard, and a restore view already open is not
        // replaced by the backup view.
        if (!m_reinstallPending && m_state != KVGUISTATE_BACKUP && m_state != KVGUISTATE_RESTORE)
            SetState(KVGUISTATE_BACKUP);
        // Comes after the state change, so the tabs and footer show offline in the view the user
        // ends up in.
        if (value == KVSTART_OFFLINE)
            NetworkStatusChanged(KVNETSTATUS_OFFLINE);
        if (!m_gui)
            return;
        const QString hided = GetGUICenter() ? GetGUICenter()->GetConf("hided") : QString();
        // Without a stored value the window is shown. With a true one it is only minimised, and a
        // window that is already visible is left as it is.
        if (hided.isEmpty() || !StrToBool(hided))
            m_gui->ShowGUI();
        else if (!m_gui->isVisible())
            m_gui->showMinimized();
        return;
    }
    default:
        // The engine's start result comes once as it is known and once more when the interface
        // attaches: the same result again is no new start, and must not wipe what the user typed
        // into the wizard or drop its pending sign-in.
        if (m_state == KVGUISTATE_INSTALL && m_wizardStart == int(value))
            return;
        // Called directly because SetState does nothing when the wizard is already up: a different
        // result still reaches it this way.
        if (install) {
            install->SetInstallMessageError(value);
            install->SetInitState(value);
        }
        SetState(KVGUISTATE_INSTALL);
        // Recorded for the repeat check above; SetState keeps it when the new state is the wizard.
        m_wizardStart = int(value);
        return;
    }
}

void C_KVBackupBehaviorManager::NetworkStatusChanged(e_KVNetworkStatus status)
{
    // Maintenance is left only for online.
    if (m_status != KVNETSTATUS_UNUSABLE || status == KVNETSTATUS_ONLINE)
        m_status = status;
    // From here on m_status counts, not the argument: offline reported during maintenance still
    // shows as maintenance.
    for (const E_KVBackupGUIType type : { KVGUITYPE_RESTORE, KVGUITYPE_SAVE }) {
        auto* tab = dynamic_cast<I_KVBackupTabBehavior*>(GetBehaviorByType(type));
        if (tab && tab->GetTab())
            tab->GetTab()->SetStateLabel(m_status);
    }
    if (!GetBehaviorByType(KVGUITYPE_MAIN))
        return;
    C_KVBackupMainPanel* panel = MainPanel();
    if (!panel)
        return;
    panel->SetConnected(m_status);
    if (m_status == KVNETSTATUS_ONLINE) {
        // Online has no text of its own: animation and text go back to what they were before the
        // interruption.
        panel->SetPrevState();
        panel->SetPrevText();
    } else {
        // 1 is the offline animation, the state C_KVActivityIcon does not remember as one to
        // return to.
        panel->SetAnimState(1);
        panel->SetFooterLabelText(m_status == KVNETSTATUS_UNUSABLE ? tr("Maintenance") : tr("Offline"));
    }
}

void C_KVBackupBehaviorManager::GUINotify(e_KVGUINotify value)
{
    // Values without a case are ignored.
    switch (int(value)) {
    case 3:
        if (m_gui)
            m_gui->ShowGUI();
        break;
    case 4:
        if (m_gui)
            m_gui->HideGUI(false);
        break;
    case 5:
        if (CoreBool("WORKS_WITH_SERVICE_CENTER")) {
            Notice(tr("Password_Changed"), 3, false);
            // Handled like a refused login once the notice is closed. With the service centre on,
            // that opens the wizard.
            Start(KVSTART_LOGIN_REFUSED);
        } else if (GetBehaviorByType(KVGUITYPE_MAIN) && MainPanel()) {
            // Without the service centre the user is only informed, and the session goes on.
            MainPanel()->showSystrayBalloon(AppName(), tr("Password_Changed"));
        }
        break;
    case 7:
        if (GetBehaviorByType(KVGUITYPE_MAIN) && MainPanel())
            MainPanel()->showSystrayBalloon(AppName(), tr("NotEnoughLocalSpace"));
        break;
    case 9:
        // Shown only when the customisation asks for it, with a countdown so that an unattended
        // box closes by itself.
        if (GetGUICenter() && GetGUICenter()->GetBool("ENABLE_GUINOTIFY_CUSTOM1"))
            Notice(tr("You're close to the daily Quota."), 3, true);
        break;
    default:
        break;
    }
}

void C_KVBackupBehaviorManager::UpdateStart()
{
    const QString text = tr("Mise a jour de") + " " + AppName();
    if (m_gui && !text.isEmpty())
        m_gui->raiseBox(text);
}

void C_KVBackupBehaviorManager::UpdateEnd(bool ok)
{
    const QString text = ok ? tr("Fin de la mise a jour de") + " " + AppName() : tr("Erreur durant la mise a jour");
    if (m_gui && !text.isEmpty())
        m_gui->raiseBox(text);
}

// Modal mode goes on before the box is built and off after it closes, whether or not the share was
// created. Names and link are used only on success.
void C_KVBackupBehaviorManager::ShareCreated(bool ok, const QString& link, const QStringList& items)
{
    if (m_gui)
        m_gui->SetGUIModalMode(true);
    C_KVMessageBox box(200, 20);
    if (m_gui)
        box.setParent(m_gui);
    KVSkinShellBox(box);
    if (ok) {
        box.AddText(tr("<b>Your share link is created:</b>"));
        box.AddText("\n");
        // The names and the link come from the service: shown as text, never as markup.
        for (int i = 0; i < items.size() && i < kShareItemsShown; ++i)
            KVAddPlainText(box, items[i]);
        // With 30 items, 25 names are followed by "..."; with exactly 25 there are no dots.
        if (items.size() > kShareItemsShown)
            box.AddText("...");
        KVAddPlainLink(box, link);
        box.AddText(tr("(Link is copied in clipboard)"));
    } else {
        box.SetText(tr("Cannot create your share link"), KVMSGBOX_WARNING);
    }
    // The countdown closes the box, so an unattended one does not keep the window in modal mode.
    box.EnableTimer(true, QString(), 60);
    box.AddButton(tr("OK"), 30);
    box.ShowPopup();
    if (m_gui)
        m_gui->SetGUIModalMode(false);
}
