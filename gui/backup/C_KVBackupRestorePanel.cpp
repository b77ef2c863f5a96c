/*
 * Builds the restore tab and links its widgets to a restore run. Init creates the widgets, tiles
 * and log and connects the signals, and it has to run before the methods that use widgets without
 * checking them. A click on the main button reaches StartRun or StopRun according to the running
 * flag, which RestoreStarted sets and RestoreEnded clears. While a run lasts, calls to SetProgress
 * and the log methods feed the left-hand column and the log table, and UpdateCancelDlg refreshes
 * an open stop dialog. The log object also supplies the error and skip figures for the stop and
 * report dialogs.
 */
#include "gui/backup/C_KVBackupRestorePanel.h"

#include "behavior/C_KVBehaviorAccountInfo.h"
#include "behavior/C_KVBehaviorConf.h"
#include "behavior/C_KVBehaviorManager.h"
#include "behavior/C_KVBehaviorRestore.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVStringUtils.h"
#include "gui/backup/C_KVActivityLog.h"
#include "gui/backup/C_KVBackupCategoryConf.h"
#include "gui/backup/C_KVBackupEltPanel.h"
#include "gui/backup/C_KVBackupRestoreCancelDlg.h"
#include "gui/backup/C_KVBackupRestoreConf.h"
#include "gui/backup/C_KVBackupRestoreConfDlg.h"
#include "gui/backup/C_KVBackupRestoreFinishedDlg.h"
#include "gui/backup/C_KVBackupRestorePanelBehavior.h"
#include "gui/backup/C_KVBackupRestorePopup.h"
#include "gui/backup/C_KVBackupRestoreQuestions.h"
#include "gui/backup/KVBackupSkin.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/shell/C_KVActivityLabel.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/shell/C_KVBackupMainPanelBehavior.h"
#include "gui/shell/C_KVPauseButton.h"
#include "gui/shell/KVShellBox.h"
#include "gui/widgets/C_KVAnimatedLabel.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVLinkLabel.h"
#include "gui/widgets/C_KVMessageBox.h"
#include "gui/widgets/C_KVPanel.h"
#include "gui/widgets/C_KVProgressBar.h"

#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Longest destination text in the options line, counted in characters and including the three dots
// of a shortened path.
constexpr int kFolderShown = 50;

// Looks the behavior up again on each call instead of keeping a pointer. The result is null while
// there is no manager, so callers test it before use.
C_KVBehaviorRestore* RestoreBehavior()
{
    C_KVBehaviorManager* manager = GetKVBehaviorManager();
    return manager ? manager->GetBehaviorRestore() : nullptr;
}

// The pixmap is stretched to the given rectangle because of the scaled contents, so the image need
// not match the panel's size. The label belongs to its parent, which deletes it.
QLabel* ImageLabel(const char* id, QWidget* parent, const QRect& geometry)
{
    auto* label = new QLabel(parent);
    label->setScaledContents(true);
    label->setPixmap(kvbackup::Pixmap(QString::fromLatin1(id)));
    label->setGeometry(geometry);
    return label;
}

} // namespace

C_KVBackupRestorePanel::C_KVBackupRestorePanel()
{
    setObjectName(QStringLiteral("IDPANEL_RESTORE"));
}

// The popup is created without a parent argument, so the panel deletes it itself. If the box is
// already gone the QPointer yields null, and deleting null does nothing.
C_KVBackupRestorePanel::~C_KVBackupRestorePanel()
{
    delete m_popup.data();
}

// The cast gives null both when no behavior is set and when it is of another type, so each caller
// needs a null test or a fallback value.
C_KVBackupRestorePanelBehavior* C_KVBackupRestorePanel::Controller() const
{
    return dynamic_cast<C_KVBackupRestorePanelBehavior*>(m_behavior);
}

// Building goes on after a failed step; the failure only shows in the result. The order of
// creation matters: widgets made later lie above their earlier siblings, and HidePanelLog relies
// on the log panel being made after the other widgets it touches.
bool C_KVBackupRestorePanel::Init(C_KVBackupGUI* gui)
{
    bool ok = C_KVBackupSaveRestoPanel::Init();
    SetGUI(gui);
    kvbackup::Log(QStringLiteral(" C_KVBackupRestorePanel::Init() > init ..."));
    // Without a GUI object, fixed numbers take the place of its layout constants: the right-hand
    // area then starts at 255,5 and measures 480 by 464.
    const int x0 = gui ? gui->KVBACKUP_CENTRAL_RIGHT_PANEL_POS_X : 255;
    const int y0 = gui ? gui->KVBACKUP_CENTRAL_RIGHT_PANEL_MARGIN : 5;
    const int w = gui ? gui->APP_WIDTH - x0 - y0 - 2 * gui->KVBACKUP_RIGHT_LEFT_MARGIN : 480;
    // The header takes the top 80 pixels, the tiles the next 250 and the footer the rest, so a
    // height of 464 leaves 464 - 330 = 134 for the footer.
    const int h = gui ? gui->APP_HEIGHT - 2 * gui->KVBACKUP_HEADER_MARGIN - 2 * gui->KVBACKUP_FOOTER_MARGIN
            - gui->KVBACKUP_HEADER_HEIGHT - gui->KVBACKUP_TABBAR_HEIGHT - gui->KVBACKUP_FOOTER_HEIGHT
                      : 464;

    // Header, with the log link and the switch between tiles and log.
    m_RestoreEltHeaderLabel = ImageLabel("IDRSC_GUI_RestoreHeader", this, QRect(x0, y0, w, 80));
    m_RestoreEltHeaderLabel->setFixedSize(w, 80);
    m_title = kvrestore::MakeLabel(
        tr("Restore from backup"), "IDFONT_KVFONT_RESTORETYPEFONT", m_RestoreEltHeaderLabel, 10, 10, w - 20, 20);
    m_subtitle
        = kvrestore::MakeLabel(QString(), "IDFONT_KVFONT_CONFTITLE", m_RestoreEltHeaderLabel, 10, 30, w - 10, 50);
    m_subtitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_subtitle->setWordWrap(true);
    m_logLink = kvrestore::MakeLink(tr("View logs"), m_RestoreEltHeaderLabel);
    m_logLink->setGeometry(w - 110, 55, 100, 20);
    m_logLink->setAlignment(Qt::AlignCenter);
    m_logLink->hide();
    m_viewSwitch = new C_KVButton(tr("Show log"), m_RestoreEltHeaderLabel);
    m_viewSwitch->setGeometry(w - 150, 10, 140, 20);
    m_RestoreEltBgPanelLabel = ImageLabel("IDRSC_GUI_RestoreAllBg", this, QRect(x0, y0 + 80, w, h - 80));

    // The tiles' panel, one tile per category in the base's order.
    m_RestoreEltPanel = new C_KVPanel(this);
    m_RestoreEltPanel->setGeometry(x0, y0 + 80, w, 250);
    m_VerticalLayout = new QVBoxLayout(m_RestoreEltPanel);
    m_VerticalLayout->setContentsMargins(0, 0, 0, 0);
    m_VerticalLayout->setSpacing(0);
    for (const e_KVBackupCategory category : TileOrder()) {
        // The tile has no parent at first; adding it to the layout makes it a child of the tiles'
        // panel. The list holds the same pointer, and Shut deletes the tile through that list.
        auto* tile = new C_KVBackupEltPanel;
        tile->Init(category, gui);
        m_tiles.append(tile);
        m_VerticalLayout->addWidget(tile);
        tile->SetParentPanel(this);
    }
    // Stays hidden while the rest is built; HidePanelLog further down shows the tiles and the
    // footer together.
    m_RestoreEltPanel->hide();

    // Footer: the options line and the restore button.
    m_RestoreEltFooterPanel = new C_KVPanel(this);
    m_RestoreEltFooterPanel->setGeometry(x0, y0 + 330, w, h - 330);
    m_RestoreEltFooterPanel->SetSkin(
        kvbackup::Pixmap(QStringLiteral("IDRSC_GUI_RestoreEltFooter")), C_KVPanelBorder(2, 2, 2, 2));
    m_RestoreEltFooterPanel->hide();
    m_footerTop = ImageLabel("IDRSC_GUI_RestoreEltFooterUp", m_RestoreEltFooterPanel, QRect(0, 0, w, 90));
    m_ConfigureButton = new C_KVButton(tr("Options"), m_footerTop);
    m_ConfigureButton->setGeometry(10, 13, 100, 20);
    kvrestore::MakeLabel(tr("Restore Path"), "IDFONT_KVFONT_BOLD", m_footerTop, 130, 5, 300, 20);
    m_destinationValue = kvrestore::MakeLabel(QString(), "IDFONT_KVFONT_NORMAL", m_footerTop, 130, 25, 400, 20);
    kvrestore::MakeLabel(tr("Overwrite type"), "IDFONT_KVFONT_BOLD", m_footerTop, 130, 45, 300, 20);
    m_ruleValue = kvrestore::MakeLabel(QString(), "IDFONT_KVFONT_NORMAL", m_footerTop, 130, 65, 400, 20);
    // One button serves both to start and to cancel; RestoreStarted and RestoreEnded swap its
    // text.
    m_restoreButton = new C_KVButton(m_RestoreEltFooterPanel);
    m_restoreButton->setObjectName(QStringLiteral("IDBTN_RESTORE"));
    m_restoreButton->setText(tr("START RESTORATION"));
    m_restoreButton->setGeometry(128, 100, 225, 30);
    if (GetGUICenter())
        GetGUICenter()->CustomizeObject(m_restoreButton);

    // The log panel with the table of recently restored items.
    m_logPanel = new C_KVPanel(this);
    // The log lies over the tiles and the options line but leaves the restore button free. With h
    // = 464 it is 346 high and ends at y0 + 426, while the button starts at y0 + 330 + 100 = y0 +
    // 430. A change to one of these numbers must keep that gap, or the run could not be cancelled
    // from the log view.
    m_logPanel->setGeometry(x0, y0 + 80, w, h - 118);
    auto* logLayout = new QVBoxLayout(m_logPanel);
    logLayout->setContentsMargins(0, 0, 0, 0);
    m_log = new C_KVBackupRestoreLog(m_logPanel);
    logLayout->addWidget(m_log->Table());
    m_logPanel->hide();

    // Left-hand column.
    BuildStateWidgets(
        QRect(5, 8, x0 - 10, 30), QRect(24, 5, x0 - 10, 30), QStringLiteral("IDFONT_KVFONT_SECURIZEDELTFONT"));
    kvrestore::MakeLabel(QStringLiteral(" ") + tr("Your Backup"), "IDFONT_KVFONT_TABBUTTONOFF", this, 5, 40, 200, 20);
    m_RestoreNbEltsLabel = kvrestore::MakeLabel(QString(), "IDFONT_KVFONT_SAVEINFO_ELT", this, 10, 50, 150, 30);
    m_RestoreNbEltsLabel->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    m_RestoreSizeEltsLabel
        = kvrestore::MakeLabel(QString(), "IDFONT_KVFONT_SAVEINFO_SIZE", this, x0 - 160, 52, 150, 30);
    m_RestoreSizeEltsLabel->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    m_progressTitle = kvrestore::MakeLabel(QString(), "IDFONT_KVFONT_NORMAL_COLORED", this, 10, 161, 240, 20);
    m_restoredCaption = kvrestore::MakeLabel(tr("Restored:"), "IDFONT_KVFONT_NORMAL", this, 10, 178, 90, 20);
    m_restoredValue = kvrestore::MakeLabel(QString(), "IDFONT_KVFONT_BOLD_RESTOREPROGRESS", this, 100, 178, 240, 20);
    m_progressBar = new QProgressBar(this);
    m_progressBar->setGeometry(10, 200, 240, 20);
    m_progressBar->setTextVisible(false);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_remainingCaption = kvrestore::MakeLabel(tr("Remaining:"), "IDFONT_KVFONT_NORMAL", this, 10, 222, 90, 20);
    m_remainingValue = kvrestore::MakeLabel(QString(), "IDFONT_KVFONT_BOLD_RESTOREPROGRESS", this, 100, 222, 240, 20);
    // These stay hidden until SetEnabledProgress turns them on. The progress title is not in the
    // list because its text is still empty.
    for (QWidget* widget : { static_cast<QWidget*>(m_restoredCaption), static_cast<QWidget*>(m_restoredValue),
             static_cast<QWidget*>(m_progressBar), static_cast<QWidget*>(m_remainingCaption),
             static_cast<QWidget*>(m_remainingValue) })
        widget->hide();
    m_savedFilesButton = new C_KVButton(tr("Show saved files"), this);
    m_savedFilesButton->setGeometry(130, 85, 120, 20);

    // The account's space, shown only where the customisation asks for it.
    m_spaceBar = new C_KVProgressBar(this, 1);
    m_spaceBar->setGeometry(17, 314, 190, 13);
    m_spaceBar->SetBackground(kvbackup::Pixmap(QStringLiteral("IDRSC_progress_bar_limited_empty")), 0, 0);
    m_spaceBar->SetPixmap(0, kvbackup::Pixmap(QStringLiteral("IDRSC_progress_bar_limited_full")));
    m_spaceBar->SetMaximum(100);
    m_spaceCaption = new C_KVLabel(tr("Size: "), kvbackup::Font(QStringLiteral("KVFONT_TOTAL_SPACE_IN_LIMITED")), this);
    m_spaceCaption->setGeometry(17, 336, m_spaceCaption->getTextWidth(), 15);
    m_spaceValue = new C_KVLabel(this);
    // The value starts 8 pixels after the measured caption, so a longer translation pushes it
    // right instead of running into it. A caption 40 pixels wide puts the value at 17 + 40 + 8 =
    // 65.
    m_spaceValue->setGeometry(17 + m_spaceCaption->width() + 8, 336, 100, 15);
    m_freeCaption = new C_KVLabel(tr("Available") + QStringLiteral(" : "),
        kvbackup::Font(QStringLiteral("KVFONT_AVAILABLE_SPACE_IN_LIMITED")), this);
    m_freeCaption->setGeometry(17, 355, m_freeCaption->getTextWidth(), 15);
    m_freeValue = new C_KVLabel(this);
    m_freeValue->setGeometry(17 + m_freeCaption->width() + 8, 355, 100, 15);
    m_moreButton = new C_KVButton(tr("Get more!"), this);
    m_moreButton->setGeometry(17, 375, m_moreButton->getTextWidth() + 15, 20);
    // The space group appears only through ShowStatusWithMaskedCategories or
    // UpdateStatusWithMaskedCategories.
    SetStatusGroupVisible(false);

    // The tiles and the footer show; the base's activity widgets only while a run shows its progress.
    HidePanelLog();
    if (PauseButton())
        PauseButton()->hide();
    if (ActivityIcon())
        ActivityIcon()->hide();
    if (ActivityLabel())
        ActivityLabel()->hide();

    // A missing manager or behavior just leaves its signals unconnected and does not make Init
    // fail.
    if (C_KVBehaviorManager* manager = GetKVBehaviorManager()) {
        if (C_KVBehaviorAccountInfo* info = manager->GetBehaviorAccountInfo()) {
            // The connect call stands before "&& ok" on purpose of evaluation order: the other way
            // round, an earlier failure would short-circuit and skip the connection.
            ok = bool(connect(info, &C_KVBehaviorAccountInfo::Update_BackupInfo, this,
                     &C_KVBackupRestorePanel::Update_BackupInfo))
                && ok;
            ok = bool(connect(info, &C_KVBehaviorAccountInfo::Update_CategoryInfo, this,
                     &C_KVBackupRestorePanel::SetNumberAndSize))
                && ok;
        }
        if (C_KVBehaviorConf* conf = manager->GetBehaviorConf())
            ok = bool(connect(conf, &C_KVBehaviorConf::ConfUpdate_SSO, this, &C_KVBackupRestorePanel::ConfUpdate_SSO))
                && ok;
    }
    ok = bool(connect(m_savedFilesButton, &C_KVButton::clicked, this, &C_KVBackupRestorePanel::ShowSavedFilesClicked))
        && ok;
    ok = bool(connect(m_restoreButton, &C_KVButton::clicked, this, &C_KVBackupRestorePanel::RestoreStartClicked)) && ok;
    ok = bool(connect(m_ConfigureButton, &C_KVButton::clicked, this, &C_KVBackupRestorePanel::ConfigureButtonClicked))
        && ok;
    ok = bool(connect(m_logLink, &C_KVLabel::clicked, this, &C_KVBackupRestorePanel::HeaderButtonShowLogClicked)) && ok;
    ok = bool(connect(m_viewSwitch, &C_KVButton::clicked, this, &C_KVBackupRestorePanel::ShowLogClicked)) && ok;
    ok = bool(connect(m_moreButton, &C_KVButton::clicked, this, &C_KVBackupRestorePanel::BuyMoreClicked)) && ok;
    return ok;
}

// Can be called twice: the second time there is no popup and the tile list is empty.
bool C_KVBackupRestorePanel::Shut()
{
    PopupKill();
    for (C_KVBackupEltPanel* tile : qAsConst(m_tiles)) {
        tile->Shut();
        // The layout lets go of the tile before the tile is deleted.
        if (m_VerticalLayout)
            m_VerticalLayout->removeWidget(tile);
        delete tile;
    }
    // Emptying the list keeps GetRestoreEltPanel and the loops over the tiles from reaching
    // deleted objects.
    m_tiles.clear();
    return true;
}

C_KVBackupEltPanel* C_KVBackupRestorePanel::GetRestoreEltPanel(e_KVBackupCategory category) const
{
    for (C_KVBackupEltPanel* tile : m_tiles)
        if (tile->Category() == category)
            return tile;
    return nullptr;
}

void C_KVBackupRestorePanel::UpdateGUIEltPanel()
{
    for (C_KVBackupEltPanel* tile : qAsConst(m_tiles))
        tile->ReloadConf();
}

void C_KVBackupRestorePanel::EnableRestoreButton()
{
    if (!m_restoreButton)
        return;
    // Something to restore: a category in automatic mode, or a custom one that includes an item.
    bool any = false;
    // Walks the category values from documents to files and stops at the first that qualifies. A
    // category without a tile or a configuration counts as nothing to restore, so with no tiles at
    // all the button goes grey.
    for (int category = KVCATEGORY_DOCUMENTS; category <= KVCATEGORY_FILES && !any; ++category) {
        const C_KVBackupEltPanel* tile = GetRestoreEltPanel(e_KVBackupCategory(category));
        const C_KVBackupCategoryConf* conf = tile ? tile->Conf() : nullptr;
        if (!conf)
            continue;
        // In manual mode only the included list counts: a category with exclusions but no
        // inclusion does not enable the button.
        any = conf->GetAutoManualMode() == KVSELECT_AUTOMATIC
            || (conf->GetAutoManualMode() == KVSELECT_MANUAL && !conf->GetSelection().included.isEmpty());
    }
    m_restoreButton->setEnabled(any);
}

void C_KVBackupRestorePanel::InitRestoConfig()
{
    C_KVBackupRestorePanelBehavior* controller = Controller();
    C_KVBackupRestoreConf* conf = controller ? controller->GetRestoreConf() : nullptr;
    if (!conf)
        return;
    // E-mail and contacts go back only into their own programs, never into a folder.
    C_KVBackupEltPanel* mail = GetRestoreEltPanel(KVCATEGORY_MAIL);
    if (!mail)
        return;
    // The folder choice counts only together with a path. With the folder state set but the path
    // still empty, the mail tile stays enabled, as for a restore to the original places.
    if (conf->GetRestoreState() == KVRESTORECONF_FOLDER && !conf->GetRestoreToPath().isEmpty())
        mail->SetGUIEnabled(false, true);
    else
        mail->SetGUIEnabled(true, false);
}

// Does nothing without a controller or its configuration, so the line then keeps its former texts.
void C_KVBackupRestorePanel::UpdateGUIConfigureValue()
{
    C_KVBackupRestorePanelBehavior* controller = Controller();
    C_KVBackupRestoreConf* conf = controller ? controller->GetRestoreConf() : nullptr;
    if (!conf)
        return;
    QString folder = conf->GetRestoreToPath();
    // An empty path is shown as the original path whatever the state says, in line with the test
    // in InitRestoConfig.
    if (conf->GetRestoreState() != KVRESTORECONF_ORIGIN && !folder.isEmpty()) {
        // A path of exactly 50 characters is shown whole. One of 60 keeps its first 47, and the
        // three dots bring it back to 50. Only the shown copy is cut, not the stored path.
        if (folder.size() > kFolderShown)
            folder = folder.left(kFolderShown - 3) + QStringLiteral("...");
        m_destinationValue->setText(folder);
    } else {
        m_destinationValue->setText(tr("Original Path"));
    }
    switch (int(conf->GetLocalFilesState())) {
    case 0:
        m_ruleValue->setText(tr("KeepLatest"));
        break;
    case 1:
        m_ruleValue->setText(tr("Overwrite"));
        break;
    case 2:
        m_ruleValue->setText(tr("KeepExisting"));
        break;
    // A value outside 0 to 2 blanks the text, so that the rule shown before does not stay on
    // screen.
    default:
        m_ruleValue->setText(QString());
        break;
    }
}

// Changes the shown text only. The configuration keeps its path, and the next
// UpdateGUIConfigureValue shows that again.
void C_KVBackupRestorePanel::ClearGUICustomPath()
{
    m_destinationValue->setText(tr("Original Path"));
}

void C_KVBackupRestorePanel::SetRestoreButtonEnabled(bool enabled)
{
    m_restoreButton->setEnabled(enabled);
}

// Answers false before Init has created the button.
bool C_KVBackupRestorePanel::IsRestoreButtonEnabled() const
{
    return m_restoreButton && m_restoreButton->isEnabled();
}

void C_KVBackupRestorePanel::SetForceRestore(bool force)
{
    // Only the button's place and width change. Normally it is centred: a footer 480 wide gives x
    // = (480 - 220) / 2 = 130. When forced, it sits at a fixed 35 and ends at 225, whatever the
    // footer's width.
    const int w = m_RestoreEltFooterPanel->width();
    if (force)
        m_restoreButton->setGeometry(35, 100, 190, 30);
    else
        m_restoreButton->setGeometry((w - 220) / 2, 100, 215, 30);
}

// From here on a click on the button means stop. The button is enabled explicitly, because the
// cancel action must be reachable whatever the selection. Cleanup, the saved files dialog and the
// tiles are locked for the length of the run. The progress widgets are not switched on here; that
// takes a separate SetEnabledProgress call.
void C_KVBackupRestorePanel::RestoreStarted()
{
    m_running = true;
    m_restoreButton->setEnabled(true);
    m_restoreButton->setText(tr("CANCEL RESTORATION"));
    CleanupButton()->setEnabled(false);
    m_savedFilesButton->setEnabled(false);
    for (C_KVBackupEltPanel* tile : qAsConst(m_tiles))
        tile->SetGUIEnabled(false, false);
}

// Undoes RestoreStarted and also hides the progress widgets. It is also what enables the button
// again after a confirmed stop, since StopRun leaves it disabled in that case.
void C_KVBackupRestorePanel::RestoreEnded()
{
    m_running = false;
    CleanupButton()->setEnabled(true);
    m_restoreButton->setEnabled(true);
    m_savedFilesButton->setEnabled(true);
    m_restoreButton->setText(tr("START RESTORATION"));
    SetEnabledProgress(false);
    for (C_KVBackupEltPanel* tile : qAsConst(m_tiles))
        tile->SetGUIEnabled(true, false);
}

void C_KVBackupRestorePanel::SetEnabledProgress(bool on)
{
    // The bar goes back to zero on both switches, so a new run does not open with the last run's
    // value.
    m_progressBar->setValue(0);
    m_progressBar->setVisible(on);
    m_restoredCaption->setVisible(on);
    m_remainingCaption->setVisible(on);
    m_progressTitle->setText(on ? tr("Currently restoring") : QString());
    m_progressTitle->setVisible(on);
    // The old figures are dropped on switching off; otherwise they would reappear at the next
    // start until the first SetProgress.
    if (!on) {
        m_restoredValue->clear();
        m_remainingValue->clear();
    }
    m_restoredValue->setVisible(on);
    m_remainingValue->setVisible(on);
    for (QWidget* widget : { static_cast<QWidget*>(PauseButton()), static_cast<QWidget*>(ActivityIcon()),
             static_cast<QWidget*>(ActivityLabel()) }) {
        // The base's widgets may be null, hence the test here, which the panel's own widgets above
        // do not need once Init has run.
        if (widget)
            widget->setVisible(on);
    }
}

void C_KVBackupRestorePanel::SetProgress(quint64 totalSize, int totalNb, quint64 doneSize, int doneNb)
{
    // A zero total would divide by zero, and a done size above the total would make the unsigned
    // subtraction below wrap to a huge number. Such a report is ignored and the last figures stay.
    if (totalSize == 0 || doneSize > totalSize)
        return;
    // Multiplying first keeps the fraction that an integer division would lose; the result is
    // rounded down. With 999 of 1000 bytes done the bar shows 99, and it reaches 100 only when
    // both sizes are equal. The product fits in 64 bits up to about 1.8e17 bytes.
    m_progressBar->setValue(int(doneSize * 100 / totalSize));
    m_restoredValue->setText(kvrestore::FigureLine(doneNb, doneSize));
    // The item count is clamped, as it is not covered by the size test above. With 5 items and 200
    // bytes in total, of which 2 items and 50 bytes are done, this shows 3 items and 150 bytes.
    m_remainingValue->setText(kvrestore::FigureLine(qMax(totalNb - doneNb, 0), totalSize - doneSize));
}

// Shared by the switch button and StartRun. It leaves the header texts alone, so a caller that
// wants other ones sets them itself. The footer is not hidden, because its button is needed to
// cancel.
void C_KVBackupRestorePanel::ShowLogView()
{
    m_logHidden = false;
    m_viewSwitch->setText(tr("Show panel"));
    m_logPanel->show();
    m_logLink->show();
    m_RestoreEltPanel->hide();
}

void C_KVBackupRestorePanel::ShowLogClicked()
{
    kvbackup::Log(QStringLiteral(" C_KVBackupRestorePanel::ShowLogClicked() > user click on show log"));
    // The flag, not the visibility of the widgets, decides the direction. HidePanelLog puts the
    // selection texts back on the way out.
    if (m_logHidden) {
        m_title->setText(tr("Recently restored items"));
        m_subtitle->setText(tr("The list below allows you to see the last downloaded items\nClick on the \"Show "
                               "panel\" button to switch back to item selection"));
        ShowLogView();
    } else {
        m_logLink->hide();
        HidePanelLog();
    }
}

void C_KVBackupRestorePanel::HidePanelLog()
{
    // This one test covers the other widgets used below too, since Init creates them all before
    // the log panel.
    if (!m_logPanel)
        return;
    m_title->setText(tr("Restore from backup"));
    m_subtitle->setText(tr("All your important data is automatically selected for recovery\nYou can edit your "
                           "selection or directly hit the \"Restore now\" button"));
    m_logHidden = true;
    m_viewSwitch->setText(tr("Show log"));
    m_logPanel->hide();
    m_logLink->hide();
    m_RestoreEltPanel->show();
    m_RestoreEltFooterPanel->show();
}

void C_KVBackupRestorePanel::RestoreStartClicked()
{
    // The running flag, not the button's text, says whether a run is under way: a customisation may
    // give both states the same text.
    if (m_running)
        StopRun();
    else
        StartRun();
}

void C_KVBackupRestorePanel::StopRun()
{
    kvbackup::Log(QStringLiteral(" C_KVBackupRestorePanel::CancelRestorationButtonTriggered()"));
    // Disabled before the dialog opens, so that the same button cannot ask for a second one.
    m_restoreButton->setEnabled(false);
    C_KVBehaviorRestore* restore = RestoreBehavior();
    // The run is held while the user decides; both answers below resume it.
    if (restore)
        restore->Pause();
    C_KVBackupRestorePanelBehavior* controller = Controller();
    // Without a controller the figures are all zero and the dialog still opens.
    const quint64 total = controller ? controller->GetRestoreTotalSize() : 0;
    const quint64 done = controller ? controller->GetRestoreCurrentSize() : 0;
    const int totalNb = controller ? int(controller->GetRestoreTotalNb()) : 0;
    const int doneNb = controller ? int(controller->GetRestoreCurrentNb()) : 0;
    // The remaining size is computed only when the total is larger, as unsigned values would wrap:
    // 100 in total with 120 done gives 0, not a huge number. The counts are signed and are clamped
    // by qMax.
    C_KVBackupRestoreCancelDlg dialog(nullptr, GUI(), done, doneNb, total > done ? total - done : 0,
        qMax(totalNb - doneNb, 0), m_log->GetFilesInErrorLog(), m_log->GetFileSizeInErrorLog(),
        m_log->GetFilesSkippedInLog(), m_log->GetFileSizeSkippedInLog(), m_log->LogFilePath());
    // The dialog lives on this method's stack while exec runs its own event loop. The pointer lets
    // UpdateCancelDlg reach it during that time and must be cleared as soon as exec returns.
    m_cancelDlg = &dialog;
    const int answer = dialog.exec();
    m_cancelDlg = nullptr;
    if (answer == C_KVBackupRestoreCancelDlg::kStop) {
        // Marked before the cancel call, so that the end of the run already finds the flag when
        // EndRestoreDlg reads it.
        m_log->SetUserStopped(true);
        if (restore) {
            // The pause is lifted first, so that Cancel does not act on a paused run. The button
            // stays disabled here until RestoreEnded.
            restore->Resume();
            restore->Cancel();
        }
    } else {
        if (restore)
            restore->Resume();
        m_restoreButton->setEnabled(true);
    }
}

void C_KVBackupRestorePanel::StartRun()
{
    C_KVBackupGUI* gui = GUI();
    // With backups paused the user has to agree first; a refusal leaves the pause and the tab as
    // they were.
    if (gui && gui->m_backupPaused) {
        if (!C_KVBackupRestoreQuestions::AskStartWhilePaused(gui))
            return;
        if (C_KVBehaviorRestore* restore = RestoreBehavior())
            restore->Resume();
        // Where the pause is remembered in the settings, the stored mark is cleared as well, so
        // that it agrees with the resumed state.
        if (kvbackup::Switch(QStringLiteral("ENABLE_REMEMBER_UNLIMITED_PAUSE")) && GetGUICenter())
            GetGUICenter()->SetConf(QStringLiteral("unlimited_pause_active"), QStringLiteral("0"));
    }
    C_KVBackupRestorePanelBehavior* controller = Controller();
    // If the launch is refused, the view and the button's text stay unchanged and the next click
    // tries again.
    if (!controller || !controller->LaunchRestoreCommand())
        return;
    ShowLogView();
    // Only the text changes here; the running flag is left to RestoreStarted.
    m_restoreButton->setText(tr("CANCEL RESTORATION"));
    kvbackup::Log(QStringLiteral(" C_KVBackupRestorePanel::RestoreStartClicked() > user click on start restoration"));
}

void C_KVBackupRestorePanel::ConfigureButtonClicked()
{
    kvbackup::Log(
        QStringLiteral(" C_KVBackupRestorePanel::ConfigureButtonClicked() > user click on option in restore panel"));
    C_KVBackupRestorePanelBehavior* controller = Controller();
    SetGUIModalMode(true);
    C_KVBackupRestoreConfDlg dialog(nullptr, GUI(), controller ? controller->GetRestoreConf() : nullptr);
    // The result of exec is not looked at: the options line, the button and the mail tile are
    // refreshed however the dialog was closed.
    dialog.exec();
    UpdateGUIConfigureValue();
    EnableRestoreButton();
    SetGUIModalMode(false);
    InitRestoConfig();
}

void C_KVBackupRestorePanel::UpdateCancelDlg(quint64 doneSize, int doneNb, quint64 remainingSize, int remainingNb)
{
    // Does nothing while no stop dialog is open, so progress can be passed on at any time.
    if (!m_cancelDlg)
        return;
    m_cancelDlg->UpdateData(doneSize, doneNb, remainingSize, remainingNb, m_log->GetFilesInErrorLog(),
        m_log->GetFileSizeInErrorLog(), m_log->GetFilesSkippedInLog(), m_log->GetFileSizeSkippedInLog());
}

void C_KVBackupRestorePanel::EndRestoreDlg(quint64 doneSize, int doneNb, const QString& folder)
{
    s_KVRestoreFailedItem interrupted;
    // After a stop by the user, the last failed item is taken to be the transfer that was cut off,
    // and it is removed from the done figures. With 5 items and 500 bytes done and an interrupted
    // item of 80 bytes, the report shows 4 items and 420 bytes. Both figures stop at zero.
    if (m_log->IsUserStopped() && m_log->TakeLastFailed(interrupted)) {
        doneSize = doneSize > interrupted.size ? doneSize - interrupted.size : 0;
        doneNb = qMax(doneNb - 1, 0);
    }
    C_KVBackupRestoreFinishedDlg dialog(nullptr, GUI(), doneSize, doneNb, m_log->GetFilesInErrorLog(),
        m_log->GetFileSizeInErrorLog(), m_log->GetFilesSkippedInLog(), m_log->GetFileSizeSkippedInLog(), folder,
        m_log->LogFilePath(), m_log->IsUserStopped());
    SetGUIModalMode(true);
    dialog.exec();
    SetGUIModalMode(false);
}

void C_KVBackupRestorePanel::PopupNonBlocking(const QString& text)
{
    // At most one box exists: the former one goes before the next is made.
    delete m_popup.data();
    m_popup = new C_KVMessageBox(200, 20);
    KVSkinShellBox(*m_popup);
    m_popup->SetText(text, KVMSGBOX_NOICON);
    // Shown without exec, so the call returns at once and the caller carries on behind the box.
    m_popup->setVisible(true);
}

bool C_KVBackupRestorePanel::PopupKill()
{
    if (!m_popup)
        return false;
    // The QPointer turns null by itself when the box is deleted, so a second call returns false.
    delete m_popup.data();
    return true;
}

void C_KVBackupRestorePanel::PopupShow()
{
    if (m_popup)
        m_popup->show();
}

void C_KVBackupRestorePanel::PopupHide()
{
    if (m_popup)
        m_popup->hide();
}

// Uses the six widgets without a null test, so it can run only after Init has made them.
void C_KVBackupRestorePanel::SetStatusGroupVisible(bool visible)
{
    for (QWidget* widget : { static_cast<QWidget*>(m_spaceBar), static_cast<QWidget*>(m_spaceCaption),
             static_cast<QWidget*>(m_spaceValue), static_cast<QWidget*>(m_freeCaption),
             static_cast<QWidget*>(m_freeValue), static_cast<QWidget*>(m_moreButton) })
        widget->setVisible(visible);
}

void C_KVBackupRestorePanel::ShowStatusWithMaskedCategories(bool show)
{
    // The switch blocks only showing. A request to hide always goes through.
    if (show && !kvbackup::Switch(QStringLiteral("SHOW_STATUS_ACCOUNT_IN_RESTORE")))
        return;
    SetStatusGroupVisible(show);
}

void C_KVBackupRestorePanel::UpdateStatusWithMaskedCategories(float usedPercent, quint64 quota, quint64 free)
{
    if (!kvbackup::Switch(QStringLiteral("SHOW_STATUS_ACCOUNT_IN_RESTORE")))
        return;
    // An update also brings the group back if it had been hidden before.
    SetStatusGroupVisible(true);
    m_moreButton->raise();
    // A negative share is raised to zero first, since converting a negative float to an unsigned
    // integer is undefined. The fraction is dropped: 42.7 fills the bar to 42 of the maximum of
    // 100 set in Init.
    m_spaceBar->SetValue(0, quint64(qMax(usedPercent, 0.0f)));
    m_spaceValue->setText(SizeToString(quota, KVSIZE_DIGIT_3));
    m_freeValue->setText(SizeToString(free, KVSIZE_DIGIT_3));
}

void C_KVBackupRestorePanel::Update_BackupInfo(const s_KVBackupInfo& info)
{
    // A negative count is treated as none. With -1 files the labels show zero files and size zero,
    // even if the record carries a used size, and GreyCleanUp receives true.
    const qint64 n = qMax<qint64>(info.nbFiles, 0);
    m_RestoreNbEltsLabel->setText(tr("%n files", nullptr, int(n)));
    m_RestoreSizeEltsLabel->setText(SizeToString(n == 0 ? 0 : info.used, KVSIZE_DIGIT_3));
    GreyCleanUp(n == 0);
}

void C_KVBackupRestorePanel::SetNumberAndSize(e_KVBackupCategory category, ulong64 size, ulong32 count)
{
    // The signal delivers size before count, while the tile takes count before size; keep the
    // swap. Figures for a category without a tile are dropped.
    if (C_KVBackupEltPanel* tile = GetRestoreEltPanel(category))
        tile->SetNumberAndSize(count, size);
}

void C_KVBackupRestorePanel::ShowSavedFilesClicked()
{
    kvbackup::Log(QStringLiteral(" C_KVBackupRestorePanel::ShowSavedFilesClicked() > user click on show saved files"));
    if (C_KVBackupRestorePanelBehavior* controller = Controller())
        controller->ShowSavedFilesDialog(GUI());
}

void C_KVBackupRestorePanel::HeaderButtonShowLogClicked()
{
    kvbackup::Log(QStringLiteral(" C_KVBackupRestorePanel::HeaderButtonShowLogClicked() > user click on view logs"));
    if (!GetGUICenter())
        return;
    const QString folder = C_KVActivityLog::Folder(GetGUICenter()->GetUserPath(), QDateTime::currentDateTime());
    // The folder depends on the current time and may not have been used yet, so it is prepared
    // before it is opened.
    ForcePrivateDirectory(folder);
    kvrestore::OpenPath(folder);
}

void C_KVBackupRestorePanel::BuyMoreClicked()
{
    kvbackup::Log(QStringLiteral(" C_KVBackupRestorePanel::BuyMoreClicked() > user click on get more"));
    // The target comes from the customisable texts, not from the code.
    kvrestore::OpenPath(kvbackup::Text(QStringLiteral("GETMORE_LINK")));
}

void C_KVBackupRestorePanel::ConfUpdate_SSO(s_KVSSO_Conf conf)
{
    // A centrally managed user who may not edit the settings restores only the other files.
    C_KVGUICenter* centre = GetGUICenter();
    // Acts only where the customisation restricts categories and does not switch the mask off; in
    // other setups the tiles are left as they are.
    if (!centre || !centre->GetBool(QStringLiteral("RESTORE_CATEGORY_ONLY_FOR_ADMIN"))
        || centre->GetBool(QStringLiteral("NO_CATEGORY_MASK")))
        return;
    // The files tile is never touched. With editable false the other tiles are disabled, and a
    // later update with editable true enables them again.
    for (C_KVBackupEltPanel* tile : qAsConst(m_tiles))
        if (tile->Category() != KVCATEGORY_FILES)
            tile->SetGUIEnabled(conf.editable, conf.editable);
}

// This method and those after it hand over to the log object, which exists only once Init has run.
void C_KVBackupRestorePanel::AddLogLine(const QString& name, quint64 size, e_KVBackupRestoreState state, long root)
{
    m_log->AddLogLine(name, size, state, root);
}

void C_KVBackupRestorePanel::AddLogLineInfo(const QString& text)
{
    m_log->AddLogLineInfo(text);
}

void C_KVBackupRestorePanel::SetCurrentProgressBar(quint64 downloaded)
{
    m_log->SetCurrentProgressBar(downloaded);
}

int C_KVBackupRestorePanel::GetFilesInErrorLog() const
{
    return m_log->GetFilesInErrorLog();
}

void C_KVBackupRestorePanel::InitRestoreLogFile()
{
    // Without a GUI centre the log object receives an empty path.
    m_log->InitRestoreLogFile(GetGUICenter() ? GetGUICenter()->GetUserPath() : QString());
}

void C_KVBackupRestorePanel::AddFirstLogLine()
{
    m_log->AddFirstLogLine();
}

void C_KVBackupRestorePanel::AddLastLogLine(bool cancelled)
{
    m_log->AddLastLogLine(cancelled);
}

void C_KVBackupRestorePanel::EndRestoreLogFile()
{
    m_log->EndRestoreLogFile();
}

void C_KVBackupRestorePanel::ChgLogLineState(
    const QString& name, e_KVBackupRestoreState state, bool updateRow, bool writeLine)
{
    m_log->ChgLogLineState(name, state, updateRow, writeLine);
}
