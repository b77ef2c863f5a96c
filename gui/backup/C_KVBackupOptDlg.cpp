/*
 * Builds and runs the options dialog of one category. The constructor reads the tab's mode and the
 * category from the settings mirror, builds the widgets once and fills them through UpdateGUI,
 * which runs again on each ConfUpdate of the mirror. The two kinds of edit travel differently: a
 * radio click goes through Choose and changes the mirror at once, while the ticks in the tree stay
 * in the tree until OK copies them over and saves. Cancel therefore reloads the mirror when
 * m_changed is set, and the same flag makes OK store.
 */
#include "gui/backup/C_KVBackupOptDlg.h"

#include "foundation/KVStringUtils.h"
#include "gui/backup/C_KVBackupCategoryConf.h"
#include "gui/backup/C_KVBackupRestoreConf.h"
#include "gui/backup/C_KVBackupRestorePanelBehavior.h"
#include "gui/backup/C_KVBackupSaveRestoPanelBehavior.h"
#include "gui/backup/KVBackupSkin.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/widgets/C_KVBackupTree.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVCheckBox.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVLink.h"
#include "gui/widgets/C_KVMessageBox.h"
#include "gui/widgets/C_KVPopupResizer.h"
#include "gui/widgets/C_KVRadioButton.h"

namespace {

// Mode 0, neither automatic nor manual: nothing is backed up or restored. The radio handler,
// UpdateGUI and the empty selection check in OK share this value.
constexpr e_KVBackupAutoManualMode kNothing = e_KVBackupAutoManualMode(0);

// For category 4 the text is empty when the automatic option is hidden, because Build keeps this
// label visible on the restore side even if the radio button is not.
QString AutomaticText(int category, bool automaticHidden)
{
    switch (category) {
    case 0:
        return C_KVBackupOptDlg::tr("Microsoft Office and OpenOffice files.");
    case 1:
        return C_KVBackupOptDlg::tr("My Pictures, My Videos and digital camera images and movies");
    case 2:
        return C_KVBackupOptDlg::tr("Folder My Musics, wma and mp3 files.");
    case 3:
        return C_KVBackupOptDlg::tr("My Emails and Contacts");
    case 4:
        return automaticHidden ? QString() : C_KVBackupOptDlg::tr("My Other Files");
    default:
        return QStringLiteral("No Title");
    }
}

// Uses the same category numbers as AutomaticText and Title; a category added to one needs a case
// in all three, or it shows the untranslated "No Title".
QString CustomText(int category, bool restore)
{
    switch (category) {
    case 0:
        return restore
            ? C_KVBackupOptDlg::tr("Restore All Microsoft Office and OpenOffice files from these selected folders.")
            : C_KVBackupOptDlg::tr("Backup All Microsoft Office and OpenOffice files from these selected folders.");
    case 1:
        return restore
            ? C_KVBackupOptDlg::tr("Restore All Pictures, Videos and digital camera images and movies from these "
                                   "selected folders.")
            : C_KVBackupOptDlg::tr("Backup All Pictures, Videos and digital camera images and movies from these "
                                   "selected folders.");
    case 2:
        return restore ? C_KVBackupOptDlg::tr("Restore All Musics, wma and mp3 files from these selected folders.")
                       : C_KVBackupOptDlg::tr("Backup All Musics, wma and mp3 files from these selected folders.");
    case 3:
        return restore ? C_KVBackupOptDlg::tr("Restore All Emails and Contacts from these selected folders.")
                       : C_KVBackupOptDlg::tr("Backup All Emails and Contacts from these selected folders.");
    case 4:
        return restore ? C_KVBackupOptDlg::tr("Restore Other Files from these selected folders.")
                       : C_KVBackupOptDlg::tr("Backup Other Files from these selected folders.");
    default:
        return QStringLiteral("No Title");
    }
}

} // namespace

QString C_KVBackupOptDlg::Title(int category)
{
    switch (category) {
    case 0:
        return tr("Office Documents");
    case 1:
        return tr("Pictures and Videos");
    case 2:
        return tr("Music");
    case 3:
        return tr("Email and Contacts");
    case 4:
        return tr("Other files");
    default:
        return QStringLiteral("No Title");
    }
}

C_KVBackupOptDlg::C_KVBackupOptDlg(
    QWidget* parent, C_KVBackupGUI* gui, C_KVBackupSaveRestoPanelBehavior* tabBehavior, C_KVBackupCategoryConf* conf)
    : QDialog(parent)
    , m_gui(gui)
    , m_tabBehavior(tabBehavior)
    , m_conf(conf)
{
    kvbackup::SkinPopup(*this, kWidth, kHeight);
    m_changed = false;
    // Without a mirror the constructor stops here, so the widget pointers stay null and no button
    // is connected; UpdateGUI, OK and Cancel each test for the null mirror.
    if (!m_conf)
        return;
    // Build lays the dialog out from these two values, so they must be set before it runs.
    m_selectMode = m_conf->GetSaveRestoMode();
    m_category = m_conf->GetCategory();
    // Must come before the connects, which need the buttons it creates, and before UpdateGUI,
    // which returns at once without a tree.
    Build();
    m_useLastSelection = kvbackup::Switch(QStringLiteral("USE_LAST_SELECTION"));
    connect(m_ok, &QPushButton::clicked, this, &C_KVBackupOptDlg::OkButtonClicked);
    connect(m_cancel, &QPushButton::clicked, this, &C_KVBackupOptDlg::CancelButtonClicked);
    connect(m_default, &QPushButton::clicked, this, &C_KVBackupOptDlg::DefaultButtonClicked);
    connect(m_conf, &C_KVBackupCategoryConf::ConfUpdate, this, &C_KVBackupOptDlg::UpdateGUI);
    UpdateGUI();
    // A frameless window of its own above the given parent. Not a splash screen: showing one runs the
    // pending events before the modal loop exists, and a close among them would leave exec() waiting.
    setParent(parent, Qt::Dialog | Qt::FramelessWindowHint);
}

void C_KVBackupOptDlg::Build()
{
    const bool restore = m_selectMode == KVSELECTMODE_RESTORE;
    // The restore rows start 20 lower to clear the help link, which belongs to that side only and
    // spans y 37 to 57: the first option sits at 65 instead of 45.
    const int off = restore ? 20 : 0;
    const QString title = Title(m_category);
    setWindowTitle(title);
    m_title = new C_KVLabel(title, kvbackup::Font(QStringLiteral("IDFONT_KVFONT_DIALOGTITLE_FONT")), this);
    m_title->setGeometry(10, 10, 300, 20);

    m_tree = new C_KVBackupTree(this, m_selectMode, m_category, m_conf->GetSelection(), true,
        kvbackup::Switch(QStringLiteral("TREE_FORCE_CHECK_FILTERED_FILE")));
    if (restore)
        m_tree->SetGeometry(20, 175, 360, 315, false);
    else
        m_tree->SetGeometry(20, 115, 360, 330, false);

    // Mail and the whole backup side get no versions box; m_versions then stays null, which Choose
    // checks for.
    if (restore && m_category != KVCATEGORY_MAIL) {
        m_versions = new C_KVCheckBox(tr("Show all older versions"), this);
        m_versions->setGeometry(20, 160, 300, 15);
        connect(m_versions, &QCheckBox::clicked, this, &C_KVBackupOptDlg::ShowVersionsClicked);
        // Without a GUI centre, versions count as switched off.
        const bool versions
            = GetGUICenter() && StrToBool(GetGUICenter()->GetConf(QStringLiteral("activate_versionning")));
        m_versions->setVisible(versions);
        // Hiding the box is not enough: the tree has to be told as well, since the user can no
        // longer do it with a click.
        if (!versions)
            m_tree->SetShowVersions(false);
        // setChecked does not emit clicked, so ShowVersionsClicked does not run here and a tree
        // just told to hide versions is not switched back.
        m_versions->setChecked(true);
    }

    const C_KVFont bold = kvbackup::Font(QStringLiteral("IDFONT_KVFONT_BOLD"));
    const C_KVFont info = kvbackup::Font(QStringLiteral("IDFONT_KVFONT_INFO"));
    m_none = new C_KVRadioButton(restore ? tr("Don't restore anything") : tr("Don't backup automatically"), this);
    m_none->setFont(bold);
    m_none->setGeometry(15, off + 45, 300, 15);
    m_automatic
        = new C_KVRadioButton(restore ? tr("Restore Automatic selection") : tr("Backup Automatic selection"), this);
    m_automatic->setFont(bold);
    m_automatic->setGeometry(15, off + 65, 300, 15);
    // Hidden on the whole backup side; on the restore side only for the files category, and only
    // with the switch on. The button is created all the same, because UpdateGUI checks it when the
    // mode is automatic.
    const bool automaticHidden = !restore
        || (m_category == KVCATEGORY_FILES
            && kvbackup::Switch(QStringLiteral("HIDE_AUTOMATIC_RESTORE_IN_MANUAL_RESTORE")));
    m_automatic->setVisible(!automaticHidden);
    m_automaticText = new C_KVLabel(AutomaticText(m_category, automaticHidden), info, this);
    m_automaticText->setGeometry(33, off + 80, 360, 15);
    m_automaticText->setVisible(restore);

    // The restore side needs 25 more for the automatic option and its text. Restore: c = 20 + 25 =
    // 45, so the custom option is at 115 and its text runs from 130 to 160, where the versions box
    // begins. Backup: c = 0, so the option is at 70 and its text ends at 115, where the tree
    // begins.
    const int c = restore ? off + 25 : off;
    m_custom = new C_KVRadioButton(restore ? tr("Restore Custom selection") : tr("Backup Custom selection"), this);
    m_custom->setFont(bold);
    m_custom->setGeometry(15, c + 70, 300, 15);
    m_customText = new C_KVLabel(CustomText(m_category, restore), info, this);
    m_customText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_customText->setWordWrap(true);
    m_customText->setGeometry(33, c + 85, 360, 30);
    // The signal is clicked and not toggled: it fires for the user's clicks but not for
    // setChecked, so UpdateGUI can set the buttons without writing to the mirror or setting
    // m_changed.
    connect(m_none, &QRadioButton::clicked, this, &C_KVBackupOptDlg::NoSelectionRadioClicked);
    connect(m_automatic, &QRadioButton::clicked, this, &C_KVBackupOptDlg::AutomaticSelectionRadioClicked);
    connect(m_custom, &QRadioButton::clicked, this, &C_KVBackupOptDlg::CustomSelectionClicked);

    m_default = new C_KVButton(tr("Reset default"), this);
    m_default->setGeometry(100, 460, 200, 20);
    m_default->setVisible(!restore);
    m_ok = new C_KVButton(tr("Ok"), this);
    m_ok->setGeometry(80, 505, 80, 20);
    m_ok->setDefault(true);
    m_cancel = new C_KVButton(tr("Cancel"), this);
    m_cancel->setGeometry(240, 505, 80, 20);

    const QString link = kvbackup::Text(
        restore ? QStringLiteral("HELP_RESTORE_CONFIGURE_LINK") : QStringLiteral("HELP_BACKUP_CONFIGURE_LINK"));
    m_link = new C_KVLink(tr(" What is included in the automatic selection ?"), link,
        kvbackup::Font(QStringLiteral("IDFONT_KVFONT_LINK")), this);
    m_link->setGeometry(15, 37, 300, 20);
    m_link->setVisible(restore && !kvbackup::Switch(QStringLiteral("HIDE_LINKS")));

    // Set up last because it is handed the widgets made above. The title, the radio buttons, the
    // versions box and the link are not registered with it.
    C_KVPopupResizer* resizer = kvbackup::ResizablePopup(*this);
    resizer->Follow(m_tree, C_KVPopupResizer::KVANCHOR_GROW);
    for (QWidget* text : { m_automaticText, m_customText })
        resizer->Follow(text, C_KVPopupResizer::KVANCHOR_WIDEN);
    for (QWidget* button : { m_default, m_ok, m_cancel })
        resizer->Follow(button, C_KVPopupResizer::KVANCHOR_BOTTOM_CENTRE);
}

void C_KVBackupOptDlg::UpdateGUI()
{
    if (!m_conf || !m_tree)
        return;
    const e_KVBackupAutoManualMode mode = m_conf->GetAutoManualMode();
    // Checking the hidden automatic option of the backup side leaves the visible two unchecked.
    if (mode == KVSELECT_AUTOMATIC)
        m_automatic->setChecked(true);
    else if (mode == KVSELECT_MANUAL)
        m_custom->setChecked(true);
    else if (mode == kNothing)
        m_none->setChecked(true);
    m_tree->SetEnabled(mode == KVSELECT_MANUAL);
    // Kept for DefaultButtonClicked, which goes back to this mode when USE_LAST_SELECTION is on.
    m_lastMode = mode;
    m_tree->SetSelection(m_conf->GetSelection());
    m_tree->RefreshTree();
}

// Common end of the three radio handlers. The mode goes to the mirror right away, without a Save;
// m_changed makes OK save it and Cancel reload the mirror. The tree and the versions box can be
// used only with a custom selection.
void C_KVBackupOptDlg::Choose(e_KVBackupAutoManualMode mode)
{
    const bool custom = mode == KVSELECT_MANUAL;
    m_tree->SetEnabled(custom);
    if (m_versions)
        m_versions->setEnabled(custom);
    m_changed = true;
    m_conf->SetAutoManualMode(mode);
}

void C_KVBackupOptDlg::NoSelectionRadioClicked(bool)
{
    kvbackup::Log(QStringLiteral(" C_KVBackupOptDlg::NoSelectionRadioClicked"));
    Choose(kNothing);
}

void C_KVBackupOptDlg::AutomaticSelectionRadioClicked(bool)
{
    kvbackup::Log(QStringLiteral(" C_KVBackupOptDlg::AutomaticSelectionRadioClicked"));
    Choose(KVSELECT_AUTOMATIC);
}

void C_KVBackupOptDlg::CustomSelectionClicked(bool)
{
    kvbackup::Log(QStringLiteral(" C_KVBackupOptDlg::CustomSelectionClicked"));
    Choose(KVSELECT_MANUAL);
}

void C_KVBackupOptDlg::ShowVersionsClicked(bool checked)
{
    m_tree->SetShowVersions(checked);
    m_tree->RefreshTree();
}

// USE_LAST_SELECTION picks the kind of reset: either the mirror's selection goes back into the
// tree together with the last mode UpdateGUI saw, or the mirror is told to reset itself. Save is
// not called here; m_changed leaves that to OK and makes Cancel reload.
void C_KVBackupOptDlg::DefaultButtonClicked()
{
    if (m_useLastSelection) {
        m_tree->SetSelection(m_conf->GetSelection());
        if (m_lastMode == KVSELECT_AUTOMATIC) {
            // setChecked alone would not reach the handler, so it is called by hand to write the
            // mode to the mirror.
            m_automatic->setChecked(true);
            AutomaticSelectionRadioClicked(true);
        } else if (m_lastMode == KVSELECT_MANUAL) {
            m_custom->setChecked(true);
            CustomSelectionClicked(true);
        } else {
            m_none->setChecked(true);
            NoSelectionRadioClicked(true);
        }
    } else {
        m_conf->SetToDefault();
    }
    m_changed = true;
}

bool C_KVBackupOptDlg::Ask(const QString& text)
{
    C_KVMessageBox box(200, 20);
    box.setParent(this);
    box.SetSkin(kvbackup::Pixmap(QStringLiteral("IDRSC_GUI_MessageBox")), C_KVPanelBorder(5, 5, 5, 5));
    box.EnableTimer(false, QString(), 0);
    box.SetText(text, KVMSGBOX_WARNING);
    box.AddButton(tr("Yes"), 40);
    box.AddButton(tr("No"), 40);
    // Yes is added first and the answer 0 is read as Yes, so the two AddButton calls must keep
    // their order.
    return box.ShowPopup() == 0;
}

// Goes from the tab's behavior to its manager, then to the restore tab's behavior and its
// settings. If a step is null, or the behavior has another type and dynamic_cast gives null, the
// result is false and OK does not ask about older versions.
bool C_KVBackupOptDlg::KeepsMostRecentVersion() const
{
    C_KVBackupBehaviorManager* manager = m_tabBehavior ? m_tabBehavior->m_manager : nullptr;
    auto* restore = manager
        ? dynamic_cast<C_KVBackupRestorePanelBehavior*>(manager->GetBehaviorByType(KVGUITYPE_RESTORE))
        : nullptr;
    C_KVBackupRestoreConf* destination = restore ? restore->GetRestoreConf() : nullptr;
    return destination && destination->GetRestoreState() == KVRESTORECONF_ORIGIN
        && destination->GetLocalFilesState() == KVRESTORE_KEEP_RECENT;
}

void C_KVBackupOptDlg::OkButtonClicked()
{
    kvbackup::Log(QStringLiteral(" C_KVBackupOptDlg::OkButtonClicked()"));
    if (!m_conf) {
        done(1);
        return;
    }
    // The tests run from left to right with Ask last, so the question appears only when the others
    // hold. No goes back to the open dialog before anything is stored.
    if (m_selectMode == KVSELECTMODE_RESTORE && KeepsMostRecentVersion() && m_tree->IsVersionSelected()
        && !Ask(tr("You have selected \" Keep the most recent version \" in the restoration options.\nThe older "
                   "versions you have selected will not overwrite the local files.\n\nDo you want to continue ?")))
        return;
    // A custom backup with no included item needs a Yes, and No leaves the dialog open. After Yes
    // the mode goes from manual to 0 and is saved, and m_changed then leads into the block below,
    // which stores the tree's selection too.
    if (m_selectMode == KVSELECTMODE_BACKUP && m_conf->GetAutoManualMode() == KVSELECT_MANUAL
        && m_tree->GetSelection().included.isEmpty()) {
        if (!Ask(tr("You have choosen to make a manual selection but no item have been selected.\n\nDo you want to "
                    "continue ?")))
            return;
        m_conf->SetAutoManualMode(kNothing);
        m_none->setChecked(true);
        m_conf->Save();
        m_changed = true;
    }
    // Ticks in the tree do not set m_changed, so the tree is asked separately; the flag is then
    // set for them as well.
    if (m_changed || m_tree->IsSelectionChanged()) {
        kvbackup::Log(QStringLiteral("User has changed his selection ") + QString::number(m_category));
        m_changed = true;
        m_conf->SetSelection(m_tree->GetSelection());
        m_conf->Save();
    }
    // OK gives 1 even when nothing was changed; m_changed carries that difference.
    done(1);
}

void C_KVBackupOptDlg::CancelButtonClicked()
{
    kvbackup::Log(QStringLiteral(" C_KVBackupOptDlg::CancelButtonClicked()"));
    // The radio buttons have already altered the mirror, so it has to be loaded again. Ticks made
    // only in the tree have not been copied to it and need no undoing.
    if (m_changed && m_conf)
        m_conf->Load();
    done(0);
}

// QDialog calls this for Escape and when the window is closed. The base version would close the
// dialog without reloading the mirror, so both ways out go through Cancel.
void C_KVBackupOptDlg::reject()
{
    CancelButtonClicked();
}
