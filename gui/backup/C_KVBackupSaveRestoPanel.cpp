/*
 * Builds and updates a panel's cleanup and pause buttons, activity icon and text, login label and,
 * through a separate call, its connection state line. The setters skip a widget that has not been
 * built. The activity text decides whether the pause button is enabled, and the icon's last
 * connected state is remembered so that it can come back. The cleanup dialog is guarded by a
 * static pointer, so one at a time is open for all panels, and the restore buttons are disabled
 * while it runs.
 */
#include "gui/backup/C_KVBackupSaveRestoPanel.h"

#include "gui/backup/C_KVBackupCleanupDlg.h"
#include "gui/backup/C_KVBackupRestorePanel.h"
#include "gui/backup/C_KVBackupSaveRestoPanelBehavior.h"
#include "gui/backup/KVBackupSkin.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/shell/C_KVActivityLabel.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/C_KVBackupMainPanelBehavior.h"
#include "gui/shell/C_KVPauseButton.h"
#include "gui/widgets/C_KVAnimatedLabel.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"

namespace {

constexpr int kOnlineFrameWidth = 16;
constexpr int kActivityFrameWidth = 16;
constexpr int kActivityStates = 4;
// The activity state that stands for no connection; it is never the one to come back to.
constexpr int kActivityOffline = 1;

// Finds the controller of a given type through the manager of the one passed in. Null without a
// manager, or when the behaviour found is of another class.
C_KVBackupSaveRestoPanelBehavior* Controller(C_KVBackupSaveRestoPanelBehavior* behavior, E_KVBackupGUIType type)
{
    if (!behavior || !behavior->m_manager)
        return nullptr;
    return dynamic_cast<C_KVBackupSaveRestoPanelBehavior*>(behavior->m_manager->GetBehaviorByType(type));
}

} // namespace

// Shared by all panels of this class. A QPointer turns null by itself when the dialog is
// destroyed, so nothing has to reset it.
QPointer<C_KVBackupCleanupDlg> C_KVBackupSaveRestoPanel::s_cleanup;

C_KVBackupSaveRestoPanel::C_KVBackupSaveRestoPanel() = default;

C_KVBackupSaveRestoPanel::~C_KVBackupSaveRestoPanel() = default;

bool C_KVBackupSaveRestoPanel::Init()
{
    m_tileOrder = { KVCATEGORY_FILES, KVCATEGORY_DOCUMENTS, KVCATEGORY_PICTURES, KVCATEGORY_MUSIC, KVCATEGORY_MAIL };

    m_cleanupButton = new C_KVButton(tr("Cleanup"), this);
    m_cleanupButton->setGeometry(10, 85, 110, 20);
    // Stays hidden until GreyCleanUp decides from the switch whether to show it.
    m_cleanupButton->hide();

    m_pause = new C_KVPauseButton(this);
    m_pause->setObjectName(QStringLiteral("IDBTN_PAUSE_CENTRAL"));
    m_pause->Init();

    m_activityIcon = new C_KVAnimatedLabel(this);
    m_activityIcon->setObjectName(QStringLiteral("IDLBL_ANIMATION_CENTRAL"));
    m_activityIcon->loadBitmap(kvbackup::Pixmap(QStringLiteral("IDRSC_anim_footer")), kActivityFrameWidth);
    // Four frames per state, one group after the other: state 2 plays frames 8 to 11, and the four
    // states take frames 0 to 15 of the strip.
    for (int state = 0; state < kActivityStates; ++state)
        m_activityIcon->defineState(state, state * 4, state * 4 + 3, 0.2f);
    m_activityIcon->setState(0);

    m_activity = new C_KVActivityLabel(this);
    m_activity->setObjectName(QStringLiteral("IDLBL_ACTIVITY_CENTRAL"));
    m_activity->Init();

    m_login = new C_KVLabel(kvbackup::Font(QStringLiteral("IDFONT_KVFONT_BORDER_BOLD")), this);
    m_login->setObjectName(QStringLiteral("IDLBL_CENTRAL_LOGIN"));

    bool ok = true;
    C_KVGUICenter* centre = GetGUICenter();
    // The call stands before "&& ok" so that one failure does not keep the remaining widgets from
    // being customized. Without a GUI centre the result is false, yet the widgets exist.
    for (QWidget* widget : { static_cast<QWidget*>(m_pause), static_cast<QWidget*>(m_activityIcon),
             static_cast<QWidget*>(m_activity), static_cast<QWidget*>(m_login) })
        ok = (centre && centre->CustomizeObject(widget)) && ok;
    ok = bool(connect(m_cleanupButton, &C_KVButton::clicked, this, &C_KVBackupSaveRestoPanel::CleanupClicked)) && ok;
    return ok;
}

void C_KVBackupSaveRestoPanel::BuildStateWidgets(const QRect& animation, const QRect& label, const QString& fontId)
{
    m_stateAnimation = new C_KVAnimatedLabel(this);
    // One frame wide, so that it does not lie under the state's text beside it.
    m_stateAnimation->setGeometry(animation.x(), animation.y(), kOnlineFrameWidth, animation.height());
    m_stateAnimation->loadBitmap(kvbackup::Pixmap(QStringLiteral("IDRSC_anim_online")), kOnlineFrameWidth);
    m_stateAnimation->defineState(0, 0, 3, 0.2f);
    m_stateAnimation->defineState(1, 4, 7, 0.2f);
    m_stateAnimation->setState(0);
    m_stateLabel = new C_KVLabel(kvbackup::Font(fontId), this);
    m_stateLabel->setGeometry(label);
    m_stateLabel->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    // Comes last because it sets both the label and the animation built above.
    SetStateLabel(KVNETSTATUS_ONLINE);
}

void C_KVBackupSaveRestoPanel::SetStateLabel(e_KVNetworkStatus status)
{
    if (!m_stateLabel)
        return;
    // Offline is the default for a status not named below. Maintenance changes the words and the
    // colour but keeps the offline animation.
    QString text = tr("Offline");
    QString colour = QStringLiteral("KVCOLOR_OFFLINE");
    int animation = 1;
    if (status == KVNETSTATUS_ONLINE) {
        text = tr("Online");
        colour = QStringLiteral("KVCOLOR_ONLINE");
        animation = 0;
    } else if (status == KVNETSTATUS_UNUSABLE) {
        text = tr("Maintenance");
        colour = QStringLiteral("KVCOLOR_MAINTENANCE");
    }
    m_stateLabel->setText(text);
    const QColor skin = GetGUICenter() ? GetGUICenter()->GetColor(colour) : QColor();
    // Without a valid colour from the skin, the label keeps the one it has.
    if (skin.isValid())
        m_stateLabel->setTextColor(skin);
    if (m_stateAnimation)
        m_stateAnimation->setState(animation);
}

// Shortens each line separately to the label's width and puts the full text in the tooltip if a
// line was cut. Widths are measured by setting the line on the label itself, so the joined text
// has to be set again at the end.
void C_KVBackupSaveRestoPanel::SetLoginText(const QString& text)
{
    if (!m_login)
        return;
    m_login->setText(text);
    // Clears the tooltip left by an earlier text that had to be cut.
    m_login->setToolTip(QString());
    QStringList lines = text.split(QLatin1Char('\n'));
    bool cut = false;
    const QString dots = QStringLiteral("...");
    for (QString& line : lines) {
        m_login->setText(line);
        if (m_login->getTextWidth() <= m_login->width())
            continue;
        // Takes off one character at a time: "abcdef" is tried as "abcde...", then "abcd...",
        // until it fits. The dots are added for each measurement and are not part of shorter.
        QString shorter = line;
        // Stops at "..." alone when not even that fits.
        do {
            shorter.chop(1);
            m_login->setText(shorter + dots);
        } while (!shorter.isEmpty() && m_login->getTextWidth() > m_login->width());
        // The loop variable is a reference, so this changes the list that is joined below.
        line = shorter + dots;
        cut = true;
    }
    m_login->setText(lines.join(QLatin1Char('\n')));
    if (cut)
        m_login->setToolTip(text);
}

void C_KVBackupSaveRestoPanel::SetActivityLabelText(const QString& text)
{
    if (!m_activity)
        return;
    m_activity->SetCurText(text);
    ApplyPauseRule();
}

void C_KVBackupSaveRestoPanel::SetActivityPrevText()
{
    if (!m_activity)
        return;
    m_activity->SetPrevText();
    ApplyPauseRule();
}

// Enables the button unless the text shown is the offline or maintenance word. The comparison is
// with translated text, so whoever sets those words has to use the same translation for the rule
// to work.
void C_KVBackupSaveRestoPanel::ApplyPauseRule()
{
    if (!m_pause || !m_activity)
        return;
    const QString shown = m_activity->text();
    m_pause->setEnabled(shown != tr("Offline") && shown != tr("Maintenance"));
}

void C_KVBackupSaveRestoPanel::SetActivityAnimState(int state)
{
    // Remembers the state being left unless it is offline. Going from 3 to 1 and then to 1 again
    // keeps 3, since the second call leaves state 1; SetActivityPrevState then brings back 3.
    if (m_activityState != kActivityOffline)
        m_activityPrevState = m_activityState;
    m_activityState = state;
    if (m_activityIcon)
        m_activityIcon->setState(state);
}

void C_KVBackupSaveRestoPanel::SetActivityPrevState()
{
    // The remembered state is not changed, so a second call gives the same result.
    m_activityState = m_activityPrevState;
    if (m_activityIcon)
        m_activityIcon->setState(m_activityState);
}

void C_KVBackupSaveRestoPanel::SetGUItoPause(bool paused)
{
    if (m_pause)
        m_pause->SetToPause(paused);
    if (!m_activity)
        return;
    if (!paused) {
        // The pause button keeps whether it is enabled.
        m_activity->SetPrevText();
        return;
    }
    const QString shown = m_activity->text();
    // Offline and maintenance texts stay in place. Otherwise the new text passes through the pause
    // rule, which leaves the button enabled to resume with.
    if (shown != tr("Offline") && shown != tr("Maintenance"))
        SetActivityLabelText(tr("Paused"));
}

void C_KVBackupSaveRestoPanel::GreyCleanUp(bool grey)
{
    if (!m_cleanupButton)
        return;
    // Visibility depends on the switch alone; grey decides just whether the button can be clicked.
    m_cleanupButton->setVisible(!kvbackup::Switch(QStringLiteral("HIDE_REMOVE_BUTTON")));
    m_cleanupButton->setEnabled(!grey);
}

void C_KVBackupSaveRestoPanel::SetGUIModalMode(bool on)
{
    if (!m_behavior || !m_behavior->m_manager)
        return;
    auto* main = static_cast<C_KVBackupMainPanelBehavior*>(m_behavior->m_manager->GetBehaviorByType(KVGUITYPE_MAIN));
    if (main)
        main->SetGUIModalMode(on);
}

bool C_KVBackupSaveRestoPanel::IsCleaningUp()
{
    return !s_cleanup.isNull();
}

void C_KVBackupSaveRestoPanel::CleanupClicked()
{
    // Entered again from the open dialog's event loop (the insufficient-space dialog's cleanup): the
    // dialog is already there.
    if (IsCleaningUp()) {
        kvbackup::Log(" C_KVBackupSaveRestoPanel::CleanupClicked() > cleanup dialog already open");
        return;
    }
    kvbackup::Log(" C_KVBackupSaveRestoPanel::CleanupClicked() > user clic cleanup");
    auto* dialog = new C_KVBackupCleanupDlg(this, m_gui, Controller(m_behavior, KVGUITYPE_SAVE));
    // Set before exec, whose nested event loop can bring a second call here. IsCleaningUp then
    // answers true until the dialog is destroyed.
    s_cleanup = dialog;
    if (m_cleanupButton)
        m_cleanupButton->setEnabled(false);
    C_KVBackupSaveRestoPanelBehavior* restoreController = Controller(m_behavior, KVGUITYPE_RESTORE);
    // A guarded pointer, because the restore panel could be destroyed while exec runs the event
    // loop; it is then null afterwards.
    QPointer<C_KVBackupRestorePanel> restore
        = restoreController ? dynamic_cast<C_KVBackupRestorePanel*>(restoreController->m_panel) : nullptr;
    // Read before the buttons are disabled, so that restore buttons that were already off are not
    // switched on after the dialog. The restore button's state stands for both.
    const bool restoreEnabled = restore && restore->IsRestoreButtonEnabled();
    if (restore) {
        restore->SetRestoreAllButtonEnabled(false);
        restore->SetRestoreButtonEnabled(false);
    }
    QPointer<C_KVBackupCleanupDlg> running = dialog;
    dialog->setModal(true);
    dialog->exec();
    if (m_cleanupButton)
        m_cleanupButton->setEnabled(true);
    if (restore && restoreEnabled) {
        restore->SetRestoreAllButtonEnabled(true);
        restore->SetRestoreButtonEnabled(true);
    }
    // If the dialog was destroyed in the meantime, running is null and the delete does nothing.
    delete running.data();
}
