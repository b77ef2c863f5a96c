/*
 * Draws one category's tile and lets the user change what that category selects. Init builds the
 * widgets, InitConf attaches the configuration and adapts the tile to the backup or restore side,
 * and UpdateGUI redraws the mode from that configuration, also whenever it emits ConfUpdate. A
 * click or double click goes through ModifyButtonClicked, which either flips a switch tile in
 * place or runs the options dialog. The parent panel, when it is a tile host, is then told to
 * start its backup timer or to refresh its restore side. The tile owns its configuration and
 * dialog and deletes both.
 */
#include "gui/backup/C_KVBackupEltPanel.h"

#include "foundation/KVStringUtils.h"
#include "gui/backup/C_KVBackupCategoryConf.h"
#include "gui/backup/C_KVBackupOptDlg.h"
#include "gui/backup/C_KVBackupSaveRestoPanel.h"
#include "gui/backup/C_KVBackupSaveRestoPanelBehavior.h"
#include "gui/backup/I_KVBackupTileHost.h"
#include "gui/backup/KVBackupSkin.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVCheckBox.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVMessageBox.h"

#include <QPointer>

namespace {

// Names the value 0, so that the switched-off state can be compared and assigned like the other
// modes.
constexpr e_KVBackupAutoManualMode kNothing = e_KVBackupAutoManualMode(0);

// Gives null for a category outside 0 to 4; Init then leaves the title in the label's own font.
const char* CaptionFont(int category)
{
    switch (category) {
    case 0:
        return "IDFONT_KVFONT_MYDOCCAPTION";
    case 1:
        return "IDFONT_KVFONT_VIDEOCAPTION";
    case 2:
        return "IDFONT_KVFONT_MUSICCAPTION";
    case 3:
        return "IDFONT_KVFONT_MAILERCAPTION";
    case 4:
        return "IDFONT_KVFONT_FILESCAPTION";
    default:
        return nullptr;
    }
}

// Serves the log line only. The range test guards the array: 2 gives \"musics\", while 5 or -1
// gives \"unknown\".
QString CategoryWord(int category)
{
    static const char* const words[] = { "docs", "pictures", "musics", "mailer", "others files" };
    return category >= 0 && category < 5 ? QLatin1String(words[category]) : QStringLiteral("unknown");
}

} // namespace

C_KVBackupEltPanel::C_KVBackupEltPanel() = default;

C_KVBackupEltPanel::C_KVBackupEltPanel(e_KVBackupCategory category, C_KVBackupGUI* gui,
    C_KVBackupSaveRestoPanel* parentPanel, C_KVBackupCategoryConf* conf)
{
    if (parentPanel)
        setParent(parentPanel);
    // The order matters: InitConf resizes, hides and fills widgets that Init creates, and its
    // restore settings must replace those Init has applied.
    Init(category, gui);
    SetParentPanel(parentPanel);
    InitConf(conf);
}

C_KVBackupEltPanel::~C_KVBackupEltPanel()
{
    // Shut leaves the options dialog alone, so it is deleted separately.
    Shut();
    delete m_dialog;
}

QString C_KVBackupEltPanel::CategoryTitle(int category)
{
    switch (category) {
    case 0:
        return tr("Office files");
    case 1:
        return tr("Pictures and videos");
    case 2:
        return tr("Musics");
    case 3:
        return tr("Mailer");
    case 4:
        return tr("Other files");
    default:
        return QString();
    }
}

QString C_KVBackupEltPanel::CategoryDescription(int category)
{
    switch (category) {
    case 0:
        return tr("Microsoft Office and OpenOffice files.");
    case 1:
        return tr("Folder My Videos, my pictures and APN files.");
    case 2:
        return tr("Folder My Musics, wma and mp3 files.");
    case 3:
        return tr("All mailers Outlook Express, Thunderbird and Windows Mail.");
    case 4:
        return tr("Folder My Documents, my desktop, favorites and others files");
    default:
        return QString();
    }
}

void C_KVBackupEltPanel::Init(e_KVBackupCategory category, C_KVBackupGUI* gui)
{
    m_category = category;
    m_gui = gui;
    // The tile takes what the window leaves after the panel's position, its margin and both side
    // margins: with 900, 300, 20 and 10 that is 900 - 300 - 20 - 2 * 10 = 560. Without a main
    // window the width keeps the value it had.
    if (gui)
        m_width = gui->APP_WIDTH - gui->KVBACKUP_CENTRAL_RIGHT_PANEL_POS_X - gui->KVBACKUP_CENTRAL_RIGHT_PANEL_MARGIN
            - 2 * gui->KVBACKUP_RIGHT_LEFT_MARGIN;
    resize(m_width, m_height);

    // Created first because Qt stacks later siblings above earlier ones: the background stays
    // behind the texts and the button.
    m_background = new C_KVLabel(this);
    m_background->setScaledContents(true);
    m_background->setGeometry(0, 0, m_width, m_height);
    ShowBackground(false);
    m_check = new C_KVCheckBox(this);
    m_check->setGeometry(11, 8, 20, 20);
    m_check->hide();
    const char* captionFont = CaptionFont(category);
    m_title = new C_KVLabel(CategoryTitle(category), this);
    if (captionFont)
        m_title->setFont(kvbackup::Font(QLatin1String(captionFont)));
    m_title->setGeometry(31, 5, 200, 30);
    m_modeIcon = new C_KVLabel(this);
    m_modeIcon->setScaledContents(true);
    m_modeIcon->setGeometry(10, 10, 15, 15);
    SetModeIcon(QStringLiteral("IDRSC_img_CategorySelAuto"));
    m_modeLine = new C_KVLabel(tr("Intelligent selection"), kvbackup::Font(QStringLiteral("IDFONT_KVFONT_BOLD")), this);
    m_modeLine->setGeometry(31, 30, 420, 20);
    m_description
        = new C_KVLabel(CategoryDescription(category), kvbackup::Font(QStringLiteral("IDFONT_KVFONT_INFO")), this);
    m_description->setGeometry(31, 50, 420, 20);
    // Empty until the tile has its figures: "Saved" before anything is counted would say too much.
    m_status = new C_KVLabel(QString(), kvbackup::Font(QStringLiteral("IDFONT_KVFONT_NORMAL")), this);
    m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_status->setGeometry(300, 10, 160, 20);
    m_countAndSize = new C_KVLabel(QString(), kvbackup::Font(QStringLiteral("IDFONT_KVFONT_ELT_INFO_BOLD")), this);
    m_countAndSize->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_countAndSize->setGeometry(300, 30, 160, 20);
    m_warning = new C_KVLabel(this);
    m_warning->setScaledContents(true);
    m_warning->setPixmap(kvbackup::Pixmap(QStringLiteral("IDRSC_GUI_SaveEltDisabledWarning")));
    m_warning->setGeometry(10, 30, 15, 15);
    m_warning->hide();
    m_button = new C_KVButton(tr("Configure"), this);
    m_button->setGeometry(230, 8, 90, 20);
    connect(m_button, &QPushButton::clicked, this, &C_KVBackupEltPanel::ModifyButtonClicked);
}

void C_KVBackupEltPanel::InitConf(C_KVBackupCategoryConf* conf)
{
    // From here on the configuration belongs to the tile, and Shut deletes it: the caller must not
    // delete it as well. A null one leaves the tile as Init built it.
    m_conf = conf;
    if (!m_conf)
        return;
    // Loading is by request and answer, so this connection is what brings late values onto the
    // tile.
    connect(m_conf, &C_KVBackupCategoryConf::ConfUpdate, this, &C_KVBackupEltPanel::UpdateGUI);
    if (m_conf->GetSaveRestoMode() == KVSELECTMODE_RESTORE) {
        if (m_status)
            m_status->hide();
        if (m_countAndSize)
            m_countAndSize->hide();
        // The image names change before ShowBackground is called below, since it loads the picture
        // from them.
        m_normalImage = QStringLiteral("IDRSC_GUI_RestoreElt");
        m_highlightImage = QStringLiteral("IDRSC_GUI_RestoreEltSelected");
        // A restore tile has no status or figures to show and is lower. No layout manages the
        // background, so it has to be resized by hand together with the tile.
        m_height = 50;
        resize(m_width, m_height);
        if (m_background)
            m_background->setGeometry(0, 0, m_width, m_height);
        ShowBackground(false);
    }
    UpdateGUI();
}

void C_KVBackupEltPanel::SetNumberAndSize(unsigned long count, unsigned long long size)
{
    // Stored before the label is tested, so the figures are kept even when there is no widget to
    // show them.
    m_count = count;
    m_size = size;
    if (!m_countAndSize)
        return;
    m_countAndSize->setText(tr("%n files", nullptr, int(count)) + ", " + SizeToString(size, KVSIZE_DIGIT_3));
    m_status->setText(count == 0 ? tr("Saved") : tr("Already Saved"));
}

void C_KVBackupEltPanel::SetGUIEnabled(bool enabled, bool /*warning*/)
{
    // Only stored here and applied by UpdateGUI. Without a configuration that method returns
    // early, and the state waits for a later redraw.
    m_enabled = enabled;
    m_warningShown = false;
    UpdateGUI();
}

void C_KVBackupEltPanel::SetEltCheckBox(bool checked)
{
    if (m_check)
        m_check->setChecked(checked);
}

void C_KVBackupEltPanel::SaveConf()
{
    if (m_conf)
        m_conf->Save();
}

void C_KVBackupEltPanel::ReloadConf()
{
    if (!m_conf)
        return;
    // Load only sends the requests. The redraw below shows the values held at that moment, and
    // ConfUpdate redraws the tile again when answers arrive.
    m_conf->Load();
    UpdateGUI();
}

// Tells the tiles that flip on and off in place from those that open the options dialog. Only
// documents, pictures and music on the backup side are switches, the same categories for which the
// configuration's Save writes no custom selection. E-mail, other files and all restore tiles use
// the dialog, as does a tile without a configuration.
bool C_KVBackupEltPanel::IsSwitchTile() const
{
    return m_conf && m_conf->GetSaveRestoMode() == KVSELECTMODE_BACKUP
        && (m_category == KVCATEGORY_DOCUMENTS || m_category == KVCATEGORY_PICTURES || m_category == KVCATEGORY_MUSIC);
}

void C_KVBackupEltPanel::SetModeIcon(const QString& id)
{
    m_modeIconId = id;
    if (m_modeIcon)
        m_modeIcon->setPixmap(kvbackup::Pixmap(id));
}

void C_KVBackupEltPanel::ShowBackground(bool highlighted)
{
    if (m_background)
        m_background->setPixmap(kvbackup::Pixmap(highlighted ? m_highlightImage : m_normalImage));
}

void C_KVBackupEltPanel::UpdateGUI()
{
    // The mode line stands for the whole set of widgets: Init creates them together and Shut
    // clears them together, so the others used below exist when it does.
    if (!m_conf || !m_modeLine)
        return;
    const e_KVBackupAutoManualMode mode = m_conf->GetAutoManualMode();
    if (IsSwitchTile()) {
        if (mode == KVSELECT_AUTOMATIC || mode == KVSELECT_MANUAL) {
            m_button->setText(tr("Disable"));
            m_modeLine->setText(tr("Intelligent selection"));
            SetModeIcon(mode == KVSELECT_AUTOMATIC ? QStringLiteral("IDRSC_img_CategorySelAuto")
                                                   : QStringLiteral("IDRSC_img_CategorySelManual"));
        } else if (mode == kNothing) {
            m_button->setText(tr("Enable"));
            m_modeLine->setText(tr("No Selection"));
            SetModeIcon(QStringLiteral("IDRSC_img_CategorySelNone"));
        }
    } else if (mode == KVSELECT_AUTOMATIC) {
        m_modeLine->setText(tr("Intelligent selection"));
        SetModeIcon(QStringLiteral("IDRSC_img_CategorySelAuto"));
    } else if (mode == KVSELECT_MANUAL) {
        // Only included items make a selection; excluded ones alone select nothing.
        const bool none = m_conf->GetSelection().included.isEmpty();
        m_modeLine->setText(none ? tr("No Item selected") : tr("Items selected"));
        SetModeIcon(none ? QStringLiteral("IDRSC_img_CategorySelNone") : QStringLiteral("IDRSC_img_CategorySelManual"));
    } else if (mode == kNothing) {
        m_modeLine->setText(tr("No Selection"));
        SetModeIcon(QStringLiteral("IDRSC_img_CategorySelNone"));
    }
    m_title->setText(CategoryTitle(m_category));
    m_description->setText(CategoryDescription(m_category));
    // Comes after the mode branches because it replaces the line they have just written.
    if (m_category == KVCATEGORY_MAIL && !m_enabled)
        m_modeLine->setText(tr("Can only be restored in original location"));
    // Qt disables a widget's children with it, so this also blocks the button.
    setEnabled(m_enabled);
    m_warning->setVisible(m_warningShown);
}

void C_KVBackupEltPanel::SetParentModal(bool on)
{
    if (m_parentPanel)
        m_parentPanel->SetGUIModalMode(on);
}

void C_KVBackupEltPanel::ModifyButtonClicked()
{
    const bool save = m_conf && m_conf->GetSaveRestoMode() == KVSELECTMODE_BACKUP;
    kvbackup::Log(QStringLiteral(" C_KVBackupEltPanel::ModifyButtonClicked() > user click on configure button in ")
        + CategoryWord(m_category) + " category panel in " + (save ? "save" : "restore") + " panel");
    // A dialog's event loop can deliver another click while the first is still being handled.
    // Without this test the second run would reuse the open dialog and then delete it under the
    // first.
    if (m_busy)
        return;
    m_busy = true;
    // The tile may go while a dialog runs its own event loop.
    QPointer<C_KVBackupEltPanel> self(this);
    // Null when there is no parent panel or when it is not a tile host, hence the test before each
    // use.
    auto* host = dynamic_cast<I_KVBackupTileHost*>(m_parentPanel);
    if (IsSwitchTile()) {
        m_conf->SetAutoManualMode(m_conf->GetAutoManualMode() == KVSELECT_AUTOMATIC ? kNothing : KVSELECT_AUTOMATIC);
        m_conf->Save();
        if (host)
            host->ActivateBackupTimer();
    } else {
        RunOptionsDialog();
        // The tile was deleted while the dialog ran: touching any member now, even m_busy, would
        // use freed memory.
        if (!self)
            return;
    }
    UpdateGUI();
    if (!save && host)
        host->InitRestoConfig();
    // The dialog lives for one click only, so the next one builds it again from the configuration
    // as it then stands.
    delete m_dialog;
    m_dialog = nullptr;
    m_busy = false;
}

void C_KVBackupEltPanel::RunOptionsDialog()
{
    const bool save = m_conf && m_conf->GetSaveRestoMode() == KVSELECTMODE_BACKUP;
    auto* host = dynamic_cast<I_KVBackupTileHost*>(m_parentPanel);
    if (!m_dialog) {
        if (m_gui)
            m_gui->SetGUIModalMode(true);
        // Lives on the stack, so the box goes away when this block ends, before the options dialog
        // is run.
        C_KVMessageBox wait(200, 20);
        wait.setParent(m_gui);
        wait.SetSkin(kvbackup::Pixmap(QStringLiteral("IDRSC_GUI_MessageBox")), C_KVPanelBorder(5, 5, 5, 5));
        wait.EnableTimer(false, QString(), 0);
        wait.SetText(tr("Analysis...\n\nPlease wait..."), KVMSGBOX_INFORMATION);
        // Shown only after setParent, because Qt hides a widget when its parent changes.
        wait.setVisible(true);
        C_KVBackupSaveRestoPanelBehavior* tab = nullptr;
        // The dialog is given the Backup tab's controller even for a restore tile, so it is looked
        // up by type through the manager. If a link of the chain is missing, the dialog gets null.
        if (m_parentPanel && m_parentPanel->m_behavior && m_parentPanel->m_behavior->m_manager)
            tab = dynamic_cast<C_KVBackupSaveRestoPanelBehavior*>(
                m_parentPanel->m_behavior->m_manager->GetBehaviorByType(KVGUITYPE_SAVE));
        m_dialog = new C_KVBackupOptDlg(nullptr, m_gui, tab, m_conf);
        if (m_gui)
            m_gui->SetGUIModalMode(false);
    }
    QPointer<C_KVBackupEltPanel> self(this);
    // Cleared before the run, so that the test after it sees only changes made this time.
    m_dialog->m_changed = false;
    m_dialog->UpdateGUI();
    SetParentModal(true);
    const int result = m_dialog->exec();
    // Tested before m_dialog is read again: the tile's destructor deletes the dialog too, so both
    // would be gone.
    if (!self)
        return;
    // Accepting the dialog without a change leaves the check box and the backup timer alone.
    if (result == 1 && m_dialog->m_changed) {
        SetEltCheckBox(true);
        if (save && host)
            host->ActivateBackupTimer();
    }
    // Done whatever the result, so a cancelled dialog also has the host look at its restore button
    // again.
    if (!save && host)
        host->EnableRestoreButton();
    SetParentModal(false);
}

void C_KVBackupEltPanel::mouseDoubleClickEvent(QMouseEvent* /*event*/)
{
    // Takes the same path as the button, so m_busy holds back a double click during a running
    // dialog too.
    ModifyButtonClicked();
}

void C_KVBackupEltPanel::enterEvent(QEvent* event)
{
    ShowBackground(true);
    if (m_button)
        m_button->setEnabled(true);
    C_KVPanel::enterEvent(event);
}

void C_KVBackupEltPanel::leaveEvent(QEvent* event)
{
    ShowBackground(false);
    C_KVPanel::leaveEvent(event);
}

// Each pointer is cleared after its delete, so a second call, such as the destructor's after an
// explicit Shut, finds nothing left to delete, and the null tests in the other methods hold.
// Deleting the children early agrees with Qt's ownership, since a child leaves its parent's list
// when it is destroyed. The parent panel is only forgotten, as the tile does not own it.
bool C_KVBackupEltPanel::Shut()
{
    m_parentPanel = nullptr;
    delete m_background;
    m_background = nullptr;
    delete m_button;
    m_button = nullptr;
    delete m_title;
    m_title = nullptr;
    delete m_modeLine;
    m_modeLine = nullptr;
    delete m_description;
    m_description = nullptr;
    delete m_check;
    m_check = nullptr;
    delete m_status;
    m_status = nullptr;
    delete m_countAndSize;
    m_countAndSize = nullptr;
    delete m_modeIcon;
    m_modeIcon = nullptr;
    delete m_warning;
    m_warning = nullptr;
    delete m_conf;
    m_conf = nullptr;
    return true;
}
