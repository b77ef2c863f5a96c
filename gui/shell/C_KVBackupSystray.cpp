/*
 * Runs the tray icon: its context menu, its animation, its tooltip and its balloons. The
 * constructor builds the menu, connects the engine's behaviours by signal name, loads the
 * animations and only then shows the icon and starts the timer. Engine signals arrive in small
 * slots that choose an animation state, and SetConnected lays the no-connection state over them
 * while m_rememberedState holds the state to return to. Menu clicks go through
 * ContextActionClicked to the window or to the configuration behaviour.
 */
#include "gui/shell/C_KVBackupSystray.h"

#include "behavior/C_KVBehaviorConf.h"
#include "behavior/C_KVBehaviorGeneral.h"
#include "behavior/C_KVBehaviorManager.h"
#include "behavior/C_KVBehaviorRestore.h"
#include "behavior/C_KVBehaviorSave.h"
#include "foundation/KVStringUtils.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/C_KVBackupGUI.h"

#include <QIcon>
#include <QMenu>
#include <QMetaMethod>

namespace {

// These numbers are compared directly with e_KVGUINotify values in GUINotify, so they have to stay
// in step with that enum.
const int kNotifyNothingToUpload = 6;
const int kNotifyNotEnoughLocalSpace = 7;

// Connects the sender's first signal of that name (whatever its arguments) to the receiver's slot.
// The behaviours grow their signals over time: a signal they do not have yet is no fault.
void ConnectByName(QObject* sender, const char* signal, QObject* receiver, const char* slot)
{
    if (!sender)
        return;
    const QMetaObject* meta = sender->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() != QMetaMethod::Signal || method.name() != signal)
            continue;
        // The lookup needs the slot's exact normalized signature, such as
        // "ConfUpdate_Bandwith(int,int)" without blanks. Qt lets the slot take fewer arguments
        // than the signal.
        const int index = receiver->metaObject()->indexOfSlot(slot);
        QObject::connect(sender, method, receiver, receiver->metaObject()->method(index));
        return;
    }
}

// The number an entry stands for: its text up to the first blank ("unlimited" reads 0).
int EntryValue(const QAction* action)
{
    const QString text = action->text();
    const int blank = text.indexOf(' ');
    return int(KVStrToInt(blank < 0 ? text : text.left(blank)));
}

} // namespace

C_KVBackupSystray::C_KVBackupSystray()
{
    connect(this, &QSystemTrayIcon::activated, this, &C_KVBackupSystray::SystrayClicked);

    C_KVGUICenter* centre = GetGUICenter();
    m_checkIcon = new QIcon(centre ? centre->GetPixmapByID("IDRSC_WGT_ImageTree_Checked") : QPixmap());
    m_menu = new QMenu;
    if (centre && centre->IsOptionPresent(KVGUIOPTION_BANDWIDTH)) {
        m_bandwidth = m_menu->addMenu(tr("Bandwith limit (Upload)"));
        // The leading blank matters: EntryValue cuts the text there, so "45 KB/s" reads as 45.
        const QString suffix = " " + tr("KB/s");
        m_bandwidthActions << m_bandwidth->addAction(tr("unlimited"));
        // Keep these values ascending. ShowBandwidth takes the first entry above the limit as the
        // nearest one.
        for (const char* value :
            { "10", "20", "30", "40", "45", "50", "55", "60", "65", "70", "80", "90", "100", "110", "120" })
            m_bandwidthActions << m_bandwidth->addAction(QString::fromLatin1(value) + suffix);
        // The marks are worked out afresh each time the submenu opens, so a limit changed
        // elsewhere is picked up.
        connect(m_bandwidth, &QMenu::aboutToShow, this, &C_KVBackupSystray::ShowBandwidth);
    }

    // "1" means the window was hidden through the menu, and it decides the entry's first text. A
    // missing setting is written as "0".
    const QString hided = centre ? centre->GetConf("hided") : QString();
    if (hided.isEmpty() && centre)
        centre->SetConf("hided", "0");
    m_hideShow = m_menu->addAction(hided == "1" ? tr("Show") : tr("Hide"));
    m_hideShow->setVisible(false);
    m_quit = m_menu->addAction(tr("Quit"));
    // Qt also sends a submenu's triggered actions to the parent menu, so this one connection
    // covers the bandwidth entries too.
    connect(m_menu, &QMenu::triggered, this, &C_KVBackupSystray::ContextActionClicked);
    setContextMenu(m_menu);

    C_KVBackupGUI* gui = Application();
    SetConnected(
        gui && gui->GetBehaviorManager() ? gui->GetBehaviorManager()->GetConnexionStatus() : KVNETSTATUS_ONLINE);

    if (C_KVBehaviorManager* core = GetKVBehaviorManager())
        ConnectBehaviors(
            core->GetBehaviorGeneral(), core->GetBehaviorSave(), core->GetBehaviorRestore(), core->GetBehaviorConf());

    if (!Customize("SYSTRAY_IMAGES") || AnimationCount() <= 4) {
        const QPixmap idle = centre ? centre->GetPixmapByID("IDRSC_img_taskbar") : QPixmap();
        const QPixmap offline = centre ? centre->GetPixmapByID("IDRSC_img_taskbar_nonet") : QPixmap();
        for (const QPixmap& image : { idle, offline, idle, idle, idle, idle })
            AppendAnimations({ image });
    }
    SetAnimationState(STATE_IDLE);
    // Shown once it has an image: a tray icon without one shows nothing.
    setVisible(true);

    int period = 0;
    if (centre)
        centre->GetInt("SYSTRAY_ANIM_FRAME_RATE", period);
    // A frame interval below 1, including the initial 0 when there are no settings, becomes 100; a
    // value such as 40 is used as it is.
    SetTimeInterval(period < 1 ? 100 : period);
    StartAnimation();
}

C_KVBackupSystray::~C_KVBackupSystray()
{
    // QSystemTrayIcon does not take ownership of its context menu, so it is deleted here, and the
    // submenu and actions created through it go with it.
    delete m_menu;
    delete m_checkIcon;
}

// Subscribes the icon to the engine's behaviours; a null behaviour is skipped. Calling it twice
// with the same objects would connect everything twice and run each slot twice per signal.
void C_KVBackupSystray::ConnectBehaviors(QObject* general, QObject* save, QObject* restore, QObject* conf)
{
    // Kept, without ownership, for ContextActionClicked to send the chosen limit to. While it is
    // null a click on a bandwidth entry does nothing.
    m_conf = conf;
    ConnectByName(conf, "ConfUpdate_Bandwith", this, "ConfUpdate_Bandwith(int,int)");
    ConnectByName(general, "GUINotify", this, "GUINotify(e_KVGUINotify)");
    ConnectByName(save, "BackupStarted", this, "BackupStarted()");
    ConnectByName(save, "StartUpload", this, "BackupStarted()");
    ConnectByName(save, "BackupEnded", this, "BackupEnded()");
    ConnectByName(save, "BackupPaused", this, "BackupPaused()");
    ConnectByName(save, "BackupResumed", this, "BackupResumed()");
    ConnectByName(restore, "RestorationStarted", this, "RestorationStarted()");
    ConnectByName(restore, "RestorationEnded", this, "RestorationEnded(bool)");
    ConnectByName(restore, "RestorationPaused", this, "RestorationPaused()");
    ConnectByName(restore, "RestorationResumed", this, "RestorationResumed()");
}

// Shows the connection in the tooltip and the animation. If a backup is being shown when the
// network goes, STATE_BACKUP is remembered and the no-connection state takes its place; on
// KVNETSTATUS_ONLINE the remembered state is set again.
void C_KVBackupSystray::SetConnected(e_KVNetworkStatus status)
{
    // The application's name goes in first, so an earlier problem text disappears on reconnection;
    // a problem status replaces it at the end.
    setToolTip(GetGUICenter() ? GetGUICenter()->GetApplicationName() : QString());
    QString problem;
    switch (status) {
    case KVNETSTATUS_ONLINE:
        SetAnimationState(m_rememberedState);
        return;
    case KVNETSTATUS_NO_ANSWER:
    case KVNETSTATUS_OFFLINE:
        problem = tr("Network error");
        break;
    case KVNETSTATUS_UNUSABLE:
        problem = tr("Server under maintenance");
        break;
    case KVNETSTATUS_VERSION_REFUSED:
        problem = tr("Unsupported version");
        break;
    default:
        return;
    }
    // A second problem in a row keeps the state from before the first.
    if (State() != STATE_NO_CONNECTION)
        m_rememberedState = State();
    SetAnimationState(STATE_NO_CONNECTION);
    setToolTip(problem);
}

void C_KVBackupSystray::SetHideShowActionText(const QString& text)
{
    if (m_activated)
        m_hideShow->setText(text);
}

// BalloonShown follows each request to the desktop; it does not prove that the desktop displayed
// the message.
void C_KVBackupSystray::ShowBalloon(
    const QString& title, const QString& text, QSystemTrayIcon::MessageIcon icon, int ms)
{
    showMessage(title, text, icon, ms);
    emit BalloonShown(title, text);
}

void C_KVBackupSystray::SystrayClicked(QSystemTrayIcon::ActivationReason reason)
{
    // A right click opens the context menu by itself; it does not bring the window up.
    if (reason == QSystemTrayIcon::Context)
        return;
    if (m_gui)
        m_gui->ShowGUI();
}

// Quit and the show/hide entry are recognised by pointer, and whatever remains is treated as a
// bandwidth entry. A new menu entry needs its own test before that point, or its text would be
// sent as a limit.
void C_KVBackupSystray::ContextActionClicked(QAction* action)
{
    if (!action)
        return;
    if (action == m_quit) {
        QuitAction();
        return;
    }
    if (action == m_hideShow) {
        HideAction();
        return;
    }
    if (!m_bandwidth || !m_conf)
        return;
    // The call goes by name because m_conf is held as a plain QObject. "60 KB/s" sends 60 and
    // "unlimited" sends 0. The stored limit is not touched here; ConfUpdate_Bandwith sets it when
    // the configuration reports a change.
    QMetaObject::invokeMethod(m_conf, "SetConf_Bandwith", Q_ARG(int, EntryValue(action)), Q_ARG(int, 0));
}

// Clears each entry's mark and sets the one that fits the current limit. A limit of 45 marks "45
// KB/s"; 42 matches none, so 45 is marked as the first above it and 50 is passed over because
// marked is already true. A limit of 0 marks "unlimited", and 200 marks nothing.
void C_KVBackupSystray::ShowBandwidth()
{
    bool marked = false;
    for (int i = 0; i < m_bandwidthActions.size(); ++i) {
        QAction* entry = m_bandwidthActions[i];
        entry->setIcon(QIcon());
        entry->setCheckable(true);
        entry->setChecked(false);
        const int value = EntryValue(entry);
        // The entry equal to the limit is marked, or else the first one above it.
        if (value == m_uploadLimit || (!marked && i > 0 && value > m_uploadLimit)) {
            entry->setIcon(*m_checkIcon);
            entry->setChecked(true);
            marked = true;
        }
    }
}

// Only the upload limit is kept; the second value is ignored.
void C_KVBackupSystray::ConfUpdate_Bandwith(int upload, int)
{
    m_uploadLimit = upload;
}

void C_KVBackupSystray::GUINotify(e_KVGUINotify value)
{
    if (value == kNotifyNotEnoughLocalSpace) {
        C_KVGUICenter* centre = GetGUICenter();
        // The warning stays up for 10000 milliseconds, ten seconds, where the desktop honours the
        // time.
        ShowBalloon(centre ? centre->GetString("IDTS_NotEnoughLocalSpace") : QString(),
            centre ? centre->GetString("IDTS_NotEnoughLocalSpaceDescription") : QString(), QSystemTrayIcon::Warning,
            10000);
    } else if (value == kNotifyNothingToUpload) {
        Move(STATE_IDLE, STATE_BACKUP);
    }
}

// Changes the animation without hiding a lost connection. While the no-connection state shows,
// whileOffline is only remembered and SetConnected applies it later: a restore that starts offline
// appears as STATE_RESTORE once the status is online.
void C_KVBackupSystray::Move(int state, int whileOffline)
{
    if (State() == STATE_NO_CONNECTION)
        m_rememberedState = whileOffline;
    else
        SetAnimationState(state);
}

void C_KVBackupSystray::BackupStarted()
{
    SetAnimationState(STATE_BACKUP);
}

void C_KVBackupSystray::BackupResumed()
{
    SetAnimationState(STATE_BACKUP);
}

void C_KVBackupSystray::BackupEnded()
{
    Move(STATE_IDLE, STATE_BACKUP);
}

void C_KVBackupSystray::BackupPaused()
{
    Move(STATE_BACKUP_PAUSED, STATE_BACKUP_PAUSED);
}

void C_KVBackupSystray::RestorationStarted()
{
    Move(STATE_RESTORE, STATE_RESTORE);
}

void C_KVBackupSystray::RestorationResumed()
{
    Move(STATE_RESTORE, STATE_RESTORE);
}

void C_KVBackupSystray::RestorationPaused()
{
    Move(STATE_RESTORE_PAUSED, STATE_RESTORE_PAUSED);
}

void C_KVBackupSystray::RestorationEnded(bool)
{
    Move(STATE_IDLE, STATE_IDLE);
}

// Guards the menu's window actions: they wait until the icon is activated and has a window, and
// they are refused while the window is in modal mode.
bool C_KVBackupSystray::Usable() const
{
    return m_activated && m_gui && !m_gui->GetGUIModalMode();
}

// Toggles the window by its actual visibility, not by the saved setting. The entry's text and
// "hided" change with it, so the constructor can start with the matching text next time.
void C_KVBackupSystray::HideAction()
{
    if (!Usable())
        return;
    if (m_gui->isVisible()) {
        m_gui->hide();
        m_hideShow->setText(tr("Show"));
        if (GetGUICenter())
            GetGUICenter()->SetConf("hided", "1");
    } else {
        // showNormal also brings back a window that was minimised or maximised to its normal size.
        m_gui->showNormal();
        m_hideShow->setText(tr("Hide"));
        if (GetGUICenter())
            GetGUICenter()->SetConf("hided", "0");
    }
}

// The window's own Quit asks "Are you sure ..." and exits unless the answer is No.
void C_KVBackupSystray::QuitAction()
{
    if (Usable())
        m_gui->Quit();
}
