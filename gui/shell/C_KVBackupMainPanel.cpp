/*
 * Builds the main window's surface: header, tab bar, central area and footer, stacked by the
 * window's layout figures, plus the modal shade, the quota pie and the help window. Init() makes
 * these parts and Shut() takes them down; the tray icon comes separately through
 * ActivateSystray(). Engine figures arrive in UpdateStatus() and the space check, and are shown on
 * the panel's own widgets and, for part of them, on the save and restore tabs found through the
 * controller. Clicks go the other way, to the controller or the window. The setters test their
 * widgets for null, as some exist only under certain skin switches.
 */
#include "gui/shell/C_KVBackupMainPanel.h"

#include "behavior/C_KVBehaviorAccountInfo.h"
#include "behavior/C_KVBehaviorManager.h"
#include "foundation/KVStringUtils.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/shell/C_KVActivityIcon.h"
#include "gui/shell/C_KVActivityLabel.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/shell/C_KVBackupHelpPanel.h"
#include "gui/shell/C_KVBackupMainPanelBehavior.h"
#include "gui/shell/C_KVBackupSystray.h"
#include "gui/shell/C_KVBackupTabBarButton.h"
#include "gui/shell/C_KVPauseButton.h"
#include "gui/shell/I_KVBackupTab.h"
#include "gui/shell/I_KVBackupTabBehavior.h"
#include "gui/shell/I_KVBackupWarningDlg.h"
#include "gui/shell/KVShellBox.h"
#include "gui/shell/KVShellLinks.h"
#include "gui/shell/KVShellLogin.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVLink.h"
#include "gui/widgets/C_KVPie.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include <limits>
#include <memory>

namespace {

void Skin(QWidget* widget)
{
    if (GetGUICenter())
        GetGUICenter()->CustomizeObject(widget);
}

// Without a GUI centre these lookups fall back to neutral values: false here, an invalid colour
// and a null pixmap below. The panel can therefore be built without a skin.
bool Switch(const char* key)
{
    return GetGUICenter() && GetGUICenter()->GetBool(key);
}

QColor Colour(const char* key)
{
    return GetGUICenter() ? GetGUICenter()->GetColor(key) : QColor();
}

QPixmap Image(const char* key)
{
    return GetGUICenter() ? GetGUICenter()->GetPixmapByID(key) : QPixmap();
}

C_KVFont Font(C_KVBackupGUI* gui, e_KVFont role)
{
    return gui ? gui->GetFont(role) : C_KVFont();
}

// Font roles of the window.
const e_KVFont kFontNormal = 0;
const e_KVFont kFontBorderBold = 39;
const e_KVFont kFontLink = 40;

// A sub-panel of the main panel at a fixed height with its skin, no border.
C_KVPanel* MakeArea(QWidget* parent, const QRect& rect, const char* skin)
{
    auto* area = new C_KVPanel(parent);
    area->setGeometry(rect);
    area->setFixedHeight(rect.height());
    area->SetSkin(Image(skin), C_KVPanelBorder(0, 0, 0, 0));
    return area;
}

// A label's height for its text: at least the layout's, and never so low that a line's descenders are
// cut (a login with "g" or "y", the two lines of login and backup name).
int TextHeight(const QLabel* label, int layoutHeight)
{
    // Two lines at a line spacing of 14 need 2 * 14 + 2 = 30 pixels, which wins over a layout
    // height of 15. An empty text counts as one line.
    const int lines = qMax(1, label->text().count('\n') + 1);
    return qMax(layoutHeight, lines * label->fontMetrics().lineSpacing() + 2);
}

// The mouse hand over the window's image buttons.
C_KVLabel* MakeImageButton(QWidget* parent, const QPixmap& image, const QRect& rect)
{
    auto* button = new C_KVLabel(parent);
    button->setGeometry(rect);
    button->setPixmap(image);
    button->setScaledContents(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Takes the pointer by reference so that the member itself becomes null. Deleting a child widget
// also takes it off its parent's list, so the parent's own deletion later does not free it twice.
template <typename T> void Drop(T*& widget)
{
    delete widget;
    widget = nullptr;
}

// Used both to write and to read the stored warning date. A date saved in another format no longer
// parses, and Init() then falls back to the epoch.
const char* const kDateFormat = "yyyy-MM-dd hh:mm:ss";

} // namespace

// One lock for all instances of the panel. It is taken with tryLock(), so a balloon asked for
// while another is being put up is dropped, not queued.
QMutex C_KVBackupMainPanel::m_mutexSystray;

C_KVBackupMainPanel::C_KVBackupMainPanel()
    : m_clock([] { return QDateTime::currentDateTime(); })
{
    setObjectName("IDPANEL_MAINPANEL");
}

C_KVBackupMainPanel::~C_KVBackupMainPanel()
{
    Shut();
}

// Deletes children before the panels that own them: the other order would leave the child pointers
// dangling for the Drop() calls that follow. Pointers are set to null as it goes, so the
// destructor's call after an explicit Shut() finds nothing left to delete.
bool C_KVBackupMainPanel::Shut()
{
    if (GetGUICenter())
        GetGUICenter()->ReportLog(" C_KVBackupMainPanel::Shut() > closing ...");
    if (m_tray)
        m_tray->hide();
    delete m_pie;
    m_pie = nullptr;
    ShutTabBar();
    // The install button, the HELP link, the header labels, the activity icon and the pause button
    // go with their panels.
    Drop(m_shade);
    Drop(m_footer);
    Drop(m_speed);
    Drop(m_minimize);
    Drop(m_header);
    Drop(m_tabBar);
    Drop(m_central);
    Drop(m_footerPanel);
    m_login = nullptr;
    m_space = nullptr;
    m_quit = nullptr;
    m_icon = nullptr;
    m_pause = nullptr;
    m_helpLink = nullptr;
    // The install entry is still listed here although its button went with the tab bar. Clearing
    // the list keeps TabButton() from returning that dead pointer.
    m_tabs.clear();
    delete m_tray;
    m_tray = nullptr;
    if (m_help) {
        m_help->Shut();
        delete m_help;
        m_help = nullptr;
    }
    return true;
}

// Deletes the backup, restore and configuration buttons and takes their entries out of m_tabs, so
// a later TabButton() gives null for them. The inner loop stops right after removeAt(), because
// the removal shifts the indexes.
void C_KVBackupMainPanel::ShutTabBar()
{
    if (GetGUICenter())
        GetGUICenter()->ReportLog(" C_KVBackupMainPanel::ShutTabBar() > closing buttons and link");
    for (const int state : { KVGUISTATE_BACKUP, KVGUISTATE_RESTORE, KVGUISTATE_CONFIG }) {
        for (int i = 0; i < m_tabs.size(); ++i) {
            if (m_tabs[i].first == state) {
                delete m_tabs[i].second;
                m_tabs.removeAt(i);
                break;
            }
        }
    }
}

// A skin with a HELP_LINK address sends the user to that web page; without one the built-in help
// window opens.
void C_KVBackupMainPanel::OpenHelp()
{
    const QString link = GetGUICenter() ? GetGUICenter()->GetString("HELP_LINK") : QString();
    if (!link.isEmpty()) {
        KVOpenWebLink(link);
        return;
    }
    HelpClick(QString());
}

void C_KVBackupMainPanel::HelpClick(const QString&)
{
    // Tested before the main window is hidden: otherwise a missing help window would leave the
    // user with no window at all.
    if (!m_help)
        return;
    if (m_gui)
        m_gui->hide();
    m_help->show();
    m_help->raise();
}

// Makes one tab button and lists it in m_tabs under its state, where TabButton() and ActivateTab()
// look it up. The click handler captures the state by value and tells the controller first, then
// lights the tab and settles which buttons stay visible.
C_KVBackupTabBarButton* C_KVBackupMainPanel::MakeTab(
    C_KVPanel* bar, const QString& name, const QString& text, int state)
{
    auto* tab = new C_KVBackupTabBarButton(text, bar);
    tab->setObjectName(name);
    tab->setFocusPolicy(Qt::NoFocus);
    connect(tab, &QPushButton::clicked, this, [this, state] {
        if (GetGUICenter())
            GetGUICenter()->ReportLog(QString(" C_KVBackupMainPanel::Tab%1ButtonClicked() > user click on Tab %1")
                                          .arg(state == KVGUISTATE_BACKUP       ? "Save"
                                                  : state == KVGUISTATE_RESTORE ? "Restore"
                                                  : state == KVGUISTATE_CONFIG  ? "Config"
                                                                                : "Install"));
        if (m_behavior)
            m_behavior->SetAppliState(E_KVBackupGUIState(state));
        ActivateTab(state);
        // The install tab and the other three exclude each other. Choosing install hides the
        // three; choosing one of them hides install but does not bring the hidden ones back, which
        // is left to the SetTab...Hidden() calls.
        if (state == KVGUISTATE_INSTALL) {
            SetTabSaveButtonHidden(true);
            SetTabRestoreButtonHidden(true);
            SetTabConfigButtonHidden(true);
        } else {
            SetTabInstallButtonHidden(true);
        }
    });
    m_tabs << qMakePair(state, tab);
    return tab;
}

// Builds the parts from back to front and connects them last, since the connections need the
// minimise and pause buttons made by InitHeader() and InitFooter(). Gives false without a window,
// before anything is built, and also when a connection fails or there is no behaviour manager; in
// those later cases the panel is complete all the same.
bool C_KVBackupMainPanel::Init(C_KVBackupGUI* gui)
{
    if (GetGUICenter())
        GetGUICenter()->ReportLog(" C_KVBackupMainPanel::Init() > init ...");
    m_gui = gui;
    if (!gui)
        return false;
    const int w = gui->APP_WIDTH;
    const int h = gui->APP_HEIGHT;
    const int m = gui->KVBACKUP_RIGHT_LEFT_MARGIN;
    const int hm = gui->KVBACKUP_HEADER_MARGIN;
    const int hh = gui->KVBACKUP_HEADER_HEIGHT;
    const int th = gui->KVBACKUP_TABBAR_HEIGHT;
    const int fm = gui->KVBACKUP_FOOTER_MARGIN;
    const int fh = gui->KVBACKUP_FOOTER_HEIGHT;
    // Under the skin, and in its place when there is none.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(236, 240, 244));
    setPalette(colours);
    SetSkin(Image("IDRSC_GUI_bg"), C_KVPanelBorder(0, 0, 0, 0));

    // Over everything while the window is modal, at half opacity: the panels below take no clicks.
    m_shade = new C_KVLabel(this);
    m_shade->setObjectName("IDWGT_MODAL_SHADE");
    m_shade->setGeometry(0, 0, w, h);
    m_shade->setFixedSize(w, h);
    // ARGB32 makes each pixel of a scan line one QRgb with an alpha byte, which the cast below
    // relies on. Without a skin image the height is 0 and the loop does not run.
    QImage shade = Image("IDRSC_GUI_ModalBg").toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < shade.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(shade.scanLine(y));
        for (int x = 0; x < shade.width(); ++x)
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), 128);
    }
    m_shade->setPixmap(QPixmap::fromImage(shade));
    m_shade->setScaledContents(true);
    m_shade->lower();
    m_shade->hide();

    m_header = MakeArea(this, QRect(m, hm, w - 2 * m, hh), "IDRSC_GUI_header");
    InitHeader();

    m_tabBar = MakeArea(this, QRect(m, hm + hh, w - 2 * m, th), "IDRSC_GUI_TabBar");
    m_tabBar->show();
    InitTabBar(m_tabBar);

    // What the other strips leave over. The central area starts at hm + hh + th and so ends at h -
    // fm - fh, exactly where the footer begins; a change to one strip's height must enter this sum
    // too.
    const int centralHeight = h - hm - fm - hh - th - fh;
    m_central = MakeArea(this, QRect(m, hm + hh + th, w - 2 * m, centralHeight), "IDRSC_GUI_Central");
    m_central->setFixedWidth(w - 2 * m);

    m_footerPanel = MakeArea(this, QRect(m, h - fm - fh, w - 2 * m, fh), "IDRSC_GUI_Footer");
    InitFooter();

    m_help = new C_KVBackupHelpPanel(gui);
    m_help->setObjectName("HELP_WINDOWS");
    Skin(m_help);
    m_help->Init();
    m_help->Connect();
    m_help->Customize();
    m_help->hide();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Centres the help window on the primary screen: 1920 pixels of screen and an 800 wide
        // window give an offset of 560. The screen's own origin is added because it need not be 0.
        m_help->move(
            area.x() + (area.width() - m_help->width()) / 2, area.y() + (area.height() - m_help->height()) / 2);
    }

    // The quota pie from the controller's figures, hidden until the first account figures arrive.
    int used = 0;
    int others = 0;
    // A quota of 0 or of the largest quint64 counts as no limit, as in UpdateStatus(). The test
    // also keeps the divisions below from dividing by zero.
    if (m_behavior && !m_behavior->Unlimited() && m_behavior->Quota() != 0
        && m_behavior->Quota() != std::numeric_limits<quint64>::max() && !Switch("MASK_CATEGORIES_IN_LIMITED")) {
        used = int(m_behavior->Used() * 100 / m_behavior->Quota());
        others = int((m_behavior->Quota() - m_behavior->Used() - m_behavior->Free()) * 100 / m_behavior->Quota());
    } else if (m_space) {
        m_space->hide();
    }
    if (m_space && m_behavior) {
        m_space->setText(FreeSpaceText(m_behavior->Free(), m_behavior->Quota()));
        PlaceSpaceLabel();
    }
    m_pie = new C_KVPie(this, used, others);
    m_pie->setObjectName("IDPIE_MAINPANEL");
    m_pie->SetFillColors(Colour("PIE_FILL_COLOR_BEGIN"), Colour("PIE_FILL_COLOR_END"));
    m_pie->SetOtherFillColors(Colour("PIE_FILL_OTHER_COLOR_BEGIN"), Colour("PIE_FILL_OTHER_COLOR_END"));
    m_pie->SetRemainColors(0, 0, Colour("PIE_COLOR_L1_BEGIN"), Colour("PIE_COLOR_L1_END"));
    m_pie->SetRemainColors(1, 80, Colour("PIE_COLOR_L2_BEGIN"), Colour("PIE_COLOR_L2_END"));
    m_pie->SetRemainColors(2, 88, Colour("PIE_COLOR_L3_BEGIN"), Colour("PIE_COLOR_L3_END"));
    m_pie->SetRemainColors(3, 93, Colour("PIE_COLOR_L4_BEGIN"), Colour("PIE_COLOR_L4_END"));
    // Ends left of the minimise image, which starts two pixels further on.
    m_pie->setGeometry(w - 2 * m - 70, 15, 50, 50);
    m_pie->hide();

    // The warning schedule: an unreadable date is the epoch, so the first lack of space warns at once.
    if (C_KVGUICenter* centre = GetGUICenter()) {
        m_warningInterval = int(KVStrToInt(centre->GetConf("warning_interval_sec")));
        m_lastWarning = QDateTime::fromString(centre->GetConf("last_warning_date"), kDateFormat);
        if (!m_lastWarning.isValid()) {
            m_lastWarning = QDateTime::fromSecsSinceEpoch(0);
            centre->SetConf("last_warning_date", m_lastWarning.toString(kDateFormat));
        }
    }
    m_balloonTimer = new QTimer(this);
    m_balloonTimer->setSingleShot(true);
    m_balloonTimer->setInterval(5000);
    connect(m_balloonTimer, &QTimer::timeout, this, &C_KVBackupMainPanel::timeout);

    bool connected = bool(connect(m_minimize, &C_KVLabel::clicked, this, &C_KVBackupMainPanel::GUIMinimizeClicked));
    // The connect() stands before the && so that it runs even when an earlier one failed; with the
    // operands swapped, one failure would skip the connections after it.
    connected = connect(m_pause, &C_KVPauseButton::ResumeIn, this, &C_KVBackupMainPanel::ResumeIn) && connected;
    if (C_KVBehaviorManager* core = GetKVBehaviorManager())
        connected = connect(core->GetBehaviorAccountInfo(), &C_KVBehaviorAccountInfo::Update_BackupInfo, this,
                        &C_KVBackupMainPanel::UpdateStatus)
            && connected;
    else
        connected = false;
    return connected;
}

// Needs m_header and m_gui, which Init() has set by then. The quit button and the free-space label
// exist only when their skin switches are on; otherwise m_quit and m_space stay null and their
// users must test for that.
void C_KVBackupMainPanel::InitHeader()
{
    const int w = m_gui->APP_WIDTH;
    const int m = m_gui->KVBACKUP_RIGHT_LEFT_MARGIN;
    m_minimize = MakeImageButton(m_header, Image("IDRSC_GUI_minimize"), QRect(w - 2 * m - 14, 0, 11, 11));
    m_minimize->setObjectName("IDBTN_MINIMIZE");
    if (Switch("QUIT_BUTTON_IN_GUI")) {
        // Moves the minimise image 15 pixels to the left, from 14 to 29 before the right edge. The
        // quit image takes the old place, and with both 11 wide a gap of 4 remains. It stays
        // hidden until SetQuitButtonHidden(false).
        m_minimize->setGeometry(w - 2 * m - 29, 0, 11, 11);
        m_quit = MakeImageButton(m_header, Image("IDRSC_GUI_quit"), QRect(w - 2 * m - 14, 0, 11, 11));
        m_quit->setObjectName("IDBTN_QUIT");
        m_quit->hide();
        connect(m_quit, &C_KVLabel::clicked, this, &C_KVBackupMainPanel::GUIQuitClicked);
    }
    m_login = new C_KVLabel(Font(m_gui, kFontBorderBold), m_header);
    // Logins and backup names come from the account: never read as markup.
    m_login->setTextFormat(Qt::PlainText);
    // Without quota figures the header has room for a longer login.
    m_login->setGeometry(w - 2 * m - (Switch("MASK_LIMITED_INFOS") ? 330 : 400), 0, 250, 15);
    m_login->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_login->setObjectName("IDLBL_HEADER_LOGIN");
    Skin(m_login);
    if (Switch("SHOW_HEADERSPACEINFO")) {
        m_space = new C_KVLabel(Font(m_gui, kFontNormal), m_header);
        m_space->setGeometry(490, 20, 150, 15);
        m_space->setAlignment(Qt::AlignCenter);
        m_space->hide();
    }
}

bool C_KVBackupMainPanel::InitTabBar(C_KVPanel* bar)
{
    if (GetGUICenter())
        GetGUICenter()->ReportLog(" C_KVBackupMainPanel::InitTabBar() > tab bar ...");
    const int to = m_gui->KVBACKUP_TABBAR_OFFSET;
    const int bw = m_gui->KVBACKUP_TABBAR_BUTTON_WIDTH;
    const int bh = m_gui->KVBACKUP_TABBAR_BUTTON_HEIGHT;
    // Distance from one tab's left edge to the next. With an offset of 2, a width of 100 and a
    // spacing of 5 the tabs start at 2, 107 and 212. Backup and install share the first place.
    const int step = bw + m_gui->KVBACKUP_TABBAR_SPACIN;
    MakeTab(bar, "IDBTN_MAINPANEL_TAB_SAVE", tr("BACKUP"), KVGUISTATE_BACKUP)->setGeometry(to, to, bw, bh);
    MakeTab(bar, "IDBTN_MAINPANEL_TAB_INSTALL", tr("INSTALL"), KVGUISTATE_INSTALL)->setGeometry(to, to, bw, bh);
    MakeTab(bar, "IDBTN_MAINPANEL_TAB_RESTORE", tr("RESTORATION"), KVGUISTATE_RESTORE)
        ->setGeometry(to + step, to, bw, bh);
    MakeTab(bar, "IDBTN_MAINPANEL_TAB_CONFIG", tr("CONFIGURATION"), KVGUISTATE_CONFIG)
        ->setGeometry(to + 2 * step, to, bw, bh);
    for (const auto& tab : m_tabs)
        Skin(tab.second);

    const QString link = GetGUICenter() ? GetGUICenter()->GetString("HELP_LINK") : QString();
    m_helpLink = new C_KVLink(tr("HELP"), link, Font(m_gui, kFontLink), bar);
    m_helpLink->setObjectName("IDLBL_MAINPANEL_TAB_HELP");
    if (Switch("HIDE_LINKS"))
        m_helpLink->hide();
    // With an address of its own the link opens the page itself.
    if (link.isEmpty())
        connect(m_helpLink, &QLabel::linkActivated, this, &C_KVBackupMainPanel::HelpClick);
    m_helpLink->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The bar is as wide as the window less both margins. Taking the text's own width off that
    // puts the link's end on the bar's right edge, however long the translated word is.
    const int tw = m_helpLink->getTextWidth();
    m_helpLink->setGeometry(m_gui->APP_WIDTH - 2 * m_gui->KVBACKUP_RIGHT_LEFT_MARGIN - tw, 16, tw, 20);
    Skin(m_helpLink);

    ActivateTab(KVGUISTATE_BACKUP);
    // It lies on the same spot as the backup tab, so only one of the two may show. The lookup
    // cannot give null here, as MakeTab() has just listed the button.
    TabButton(KVGUISTATE_INSTALL)->hide();
    return true;
}

void C_KVBackupMainPanel::InitFooter()
{
    const int fh = m_gui->KVBACKUP_FOOTER_HEIGHT;
    // Places of their own for a skin without entries; the skin's entries move them.
    m_icon = new C_KVActivityIcon(m_footerPanel);
    m_icon->setObjectName("IDLBL_ANIMATION_FOOTER");
    m_icon->setGeometry(5, qMax(0, (fh - 16) / 2), 16, 16);
    m_icon->Init();
    Skin(m_icon);
    m_footer = new C_KVActivityLabel(m_footerPanel);
    m_footer->setObjectName("IDLBL_ACTIVITY_FOOTER");
    m_footer->Init();
    m_footer->setGeometry(25, qMax(0, (fh - 17) / 2), 300, 17);
    Skin(m_footer);
    // Both are raised above their siblings in the footer, after the skin has had its turn at
    // placing them.
    m_icon->raise();
    m_footer->raise();
    // At the footer's right end, clear of the activity text, and inside the footer (the shipped one is
    // 25 pixels high).
    m_speed = new C_KVLabel(Font(m_gui, kFontNormal), m_footerPanel);
    m_speed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_speed->setGeometry(m_footerPanel->width() - 205, qMax(0, (fh - 15) / 2), 200, 15);
    // Its choices pause and resume the engine's restore and save behaviours.
    m_pause = new C_KVPauseButton(m_footerPanel);
    m_pause->setObjectName("IDBTN_PAUSE_FOOTER");
    // Starts at 332, just past the activity text, which spans 25 to 325 before the skin moves it.
    m_pause->setGeometry(332, 0, 75, 20);
    m_pause->setFocusPolicy(Qt::NoFocus);
    m_pause->Init();
    Skin(m_pause);
}

void C_KVBackupMainPanel::GUIMinimizeClicked()
{
    if (GetGUICenter())
        GetGUICenter()->ReportLog(" C_KVBackupMainPanel::GUIMinimizeClicked() > user minimized GUI");
    if (m_behavior)
        m_behavior->MinimizeGUI();
    if (m_tray)
        m_tray->SetHideShowActionText(tr("Show"));
}

void C_KVBackupMainPanel::GUIQuitClicked()
{
    // The window asks whether to quit, and does nothing while it is modal.
    if (m_gui)
        m_gui->Quit();
}

void C_KVBackupMainPanel::ShowGui()
{
    if (m_gui)
        m_gui->ShowGUI();
}

// Adds the parts the message boxes have in common; the callers put in text, icon and link
// beforehand. The box is a local of the caller and gets this panel as parent only for its short
// life.
void C_KVBackupMainPanel::RunOkBox(C_KVMessageBox& box)
{
    box.setParent(this);
    KVSkinShellBox(box);
    box.EnableTimer(false, QString(), 0);
    box.AddButton(tr("Ok"), 40);
    box.ShowPopup();
}

void C_KVBackupMainPanel::Popup(const QString& text, e_KVMessageBoxIcon icon)
{
    C_KVMessageBox box(200, 20);
    KVSetPlainText(box, text, icon);
    RunOkBox(box);
}

void C_KVBackupMainPanel::LinkPopup(
    const QString& text, const QString& linkText, const QString& link, e_KVMessageBoxIcon icon)
{
    C_KVMessageBox box(200, 20);
    box.SetIcon(icon);
    KVAddPlainText(box, text);
    box.AddLink(linkText, link);
    RunOkBox(box);
}

// Splits the wait into hours, minutes and seconds and drops the rest of the milliseconds: 93784000
// ms is 26 hours, 3 minutes and 4 seconds, shown as 26:03:04. The choice of sentence tells a
// backup refused at the start from one stopped while running.
QString C_KVBackupMainPanel::PeakHoursText(bool refused, unsigned long waitMs)
{
    // A wait of a day or more keeps counting hours past 24 rather than wrapping to a time of day.
    const unsigned long hours = waitMs / 3600000;
    const unsigned long minutes = (waitMs % 3600000) / 60000;
    const unsigned long seconds = (waitMs % 60000) / 1000;
    const QString time = QString("%1:%2:%3")
                             .arg(hours, 2, 10, QChar('0'))
                             .arg(minutes, 2, 10, QChar('0'))
                             .arg(seconds, 2, 10, QChar('0'));
    const QString text = refused ? tr("Initial backup cannot be performed during peak hours, the backup will restart "
                                      "automatically in %1")
                                 : tr("Initial backup has been stopped as we are entering peak hours, the backup will "
                                      "restart automatically in %1");
    return text.arg(time);
}

void C_KVBackupMainPanel::ShowPeakHoursPopup(bool refused, unsigned long waitMs)
{
    Popup(PeakHoursText(refused, waitMs), KVMSGBOX_INFORMATION);
}

QString C_KVBackupMainPanel::FreeSpaceText(quint64 free, quint64 quota) const
{
    // The blanks around the middle words are part of the translated string; a translation without
    // them would run into the figures.
    return SizeToString(free, 3) + tr(" free of ") + SizeToString(quota, 3);
}

void C_KVBackupMainPanel::PlaceSpaceLabel()
{
    if (!m_space)
        return;
    const int tw = m_space->getTextWidth();
    // The label's right edge stays at 648 for any text: a text 100 wide gives x = 540 and a width
    // of 108. The 8 extra pixels are shared between both sides, as the text is centred. FitLogin()
    // has to follow, because it measures against this new x.
    m_space->setGeometry(640 - tw, 20, tw + 8, TextHeight(m_space, 15));
    FitLogin();
}

void C_KVBackupMainPanel::FitLogin()
{
    if (!m_login || !m_gui)
        return;
    // The login's second line (the backup name) reaches down beside the free-space text: the login
    // then ends where that text begins.
    const int x = m_gui->APP_WIDTH - 2 * m_gui->KVBACKUP_RIGHT_LEFT_MARGIN - (Switch("MASK_LIMITED_INFOS") ? 330 : 400);
    // Starts again from the full width, so that a login shortened earlier grows back once the
    // free-space text is gone. With the login at 300 and that text at 540 the width becomes 540 -
    // 4 - 300 = 236. qBound() keeps it from going negative when the two overlap entirely.
    // isVisibleTo() asks about the label inside the header, so the answer holds while the window
    // itself is hidden.
    int width = 250;
    const int height = TextHeight(m_login, 15);
    if (m_space && m_space->isVisibleTo(m_header) && height > m_space->y())
        width = qBound(0, m_space->x() - 4 - x, 250);
    m_login->setGeometry(m_login->x(), m_login->y(), width, height);
}

// Gives 1 when the user signed in, 0 when they cancelled or no dialog could be made, and -1 when
// the dialog is already open. The last can happen because exec() runs an event loop in which this
// method may be called again; m_loginOpen marks that time.
int C_KVBackupMainPanel::ShowLoginDlg(s_KVLoginInfo* info)
{
    if (m_loginOpen)
        return -1;
    const KVShellLoginMaker maker = kvshell::LoginDialogMaker();
    if (!maker) {
        if (GetGUICenter())
            GetGUICenter()->ReportErr(QStringLiteral("C_KVBackupMainPanel::ShowLoginDlg() > no login dialog"));
        return 0;
    }
    m_loginOpen = true;
    std::unique_ptr<QDialog> dialog(maker(this, m_gui, info));
    int result = 0;
    if (dialog) {
        dialog->setModal(true);
        result = dialog->exec();
    }
    m_loginOpen = false;
    return result == 1 ? 1 : 0;
}

void C_KVBackupMainPanel::HidePie()
{
    if (m_pie)
        m_pie->hide();
}

void C_KVBackupMainPanel::SetConnected(e_KVNetworkStatus status)
{
    if (m_tray)
        m_tray->SetConnected(status);
}

namespace {

// Collects the save and restore tabs anew on each call, so callers hold no tab pointers between
// calls. A missing controller, one that is not a tab controller or one without a tab is left out,
// and the list may be empty. Callers can loop over it without null tests.
QList<I_KVBackupTab*> Tabs(C_KVBackupMainPanelBehavior* behavior)
{
    QList<I_KVBackupTab*> tabs;
    if (!behavior || !behavior->m_manager)
        return tabs;
    for (const E_KVBackupGUIType type : { KVGUITYPE_SAVE, KVGUITYPE_RESTORE }) {
        auto* tab = dynamic_cast<I_KVBackupTabBehavior*>(behavior->m_manager->GetBehaviorByType(type));
        if (tab && tab->GetTab())
            tabs << tab->GetTab();
    }
    return tabs;
}

} // namespace

void C_KVBackupMainPanel::SetAnimState(int state)
{
    for (I_KVBackupTab* tab : Tabs(m_behavior))
        tab->SetActivityAnimState(state);
    if (m_icon)
        m_icon->SetAnimState(state);
}

void C_KVBackupMainPanel::SetPrevState()
{
    for (I_KVBackupTab* tab : Tabs(m_behavior))
        tab->SetActivityPrevState();
    if (m_icon)
        m_icon->SetPrevState();
}

void C_KVBackupMainPanel::SetFooterLabelText(const QString& text)
{
    if (m_footer)
        m_footer->SetCurText(text);
    for (I_KVBackupTab* tab : Tabs(m_behavior))
        tab->SetActivityLabelText(text);
}

void C_KVBackupMainPanel::SetFooterSpeedLabelText(const QString& text)
{
    if (m_speed)
        m_speed->setText(text);
}

void C_KVBackupMainPanel::SetPrevText()
{
    if (m_footer)
        m_footer->SetPrevText();
    for (I_KVBackupTab* tab : Tabs(m_behavior))
        tab->SetActivityPrevText();
}

QString C_KVBackupMainPanel::FooterText() const
{
    return m_footer ? m_footer->text() : QString();
}

// The placeholders $LOGIN and $BACKUP_NAME come from the translation of the key "Login Welcome";
// the key itself contains neither. The label is fitted again after the change, since a second line
// may now reach down to the free-space text. The tabs get the same finished text.
void C_KVBackupMainPanel::SetHeaderLoginText(const QString& login, const QString& backupName)
{
    if (!m_login)
        return;
    QString text = tr("Login Welcome");
    text.replace("$LOGIN", login).replace("$BACKUP_NAME", backupName);
    // The skin separates the lines with CR LF; a label breaks at LF alone.
    text.replace("\r\n", "\n");
    m_login->setText(text);
    FitLogin();
    for (I_KVBackupTab* tab : Tabs(m_behavior))
        tab->SetLoginText(text);
}

void C_KVBackupMainPanel::SetGUIModalMode(bool on)
{
    // Raised each time the window turns modal, because Init() leaves the shade at the bottom,
    // where it would cover nothing.
    if (m_shade) {
        m_shade->setVisible(on);
        if (on)
            m_shade->raise();
        else
            m_shade->lower();
    }
    if (m_gui)
        m_gui->SetGUIModalMode(on);
}

// The tabs and the pause button switch in both directions; only the balloon and footer text
// differ. If the footer reads Offline or Maintenance when the pause begins, the method returns
// before both, so no pause balloon appears either.
void C_KVBackupMainPanel::SetGUItoPause(bool paused)
{
    for (I_KVBackupTab* tab : Tabs(m_behavior))
        tab->SetGUItoPause(paused);
    if (m_pause)
        m_pause->SetToPause(paused);
    const QString name = GetGUICenter() ? GetGUICenter()->GetApplicationName() : QString();
    if (!paused) {
        showSystrayBalloon(name, tr("Resume"));
        if (m_footer)
            m_footer->SetPrevText();
        return;
    }
    // The connection state keeps the footer.
    if (m_footer && (m_footer->text() == tr("Offline") || m_footer->text() == tr("Maintenance")))
        return;
    showSystrayBalloon(name, tr("Pause"));
    SetFooterLabelText(tr("Paused"));
}

void C_KVBackupMainPanel::ResumeIn(int seconds)
{
    // 3725 seconds read as 1h2m, while 125 seconds read as 0h2m5s: seconds are added only for less
    // than an hour.
    QString duration = QString::number(seconds / 3600) + tr("h") + QString::number((seconds / 60) % 60) + tr("m");
    if (seconds < 3600)
        duration += QString::number(seconds % 60) + tr("s");
    // Set directly: the text to come back to stays what it was before the pause.
    if (m_footer)
        m_footer->setText(tr("Paused") + ". " + tr("will resume in") + " " + duration);
}

void C_KVBackupMainPanel::showSystrayBalloon(const QString& title, const QString& text)
{
    if (!m_tray || !m_mutexSystray.tryLock())
        return;
    // Only the last shown text is compared, not the title. The same text again within 5 seconds is
    // swallowed, but A, B, A in quick succession shows three balloons, as B replaces A in
    // m_lastBalloon. Each shown balloon restarts the timer.
    if (text != m_lastBalloon) {
        m_tray->ShowBalloon(title, text, QSystemTrayIcon::NoIcon, 5000);
        m_balloons << title + ": " + text;
        m_lastBalloon = text;
        if (m_balloonTimer)
            m_balloonTimer->start();
    }
    m_mutexSystray.unlock();
}

void C_KVBackupMainPanel::showWarningSystrayBalloon(const QString& title, const QString& text)
{
    showSystrayBalloon(title, text);
}

// Ends the time in which a repeated balloon is held back: with the text cleared, the same message
// may show again.
void C_KVBackupMainPanel::timeout()
{
    m_lastBalloon.clear();
}

// Chooses one of four displays. Without a usable limit the pie is hidden and the tabs show their
// ordinary status. With MASK_LIMITED_INFOS the pie is hidden and the tabs are left as they are.
// With MASK_CATEGORIES_IN_LIMITED the tabs show the figures in place of the pie. Otherwise the pie
// shows them.
void C_KVBackupMainPanel::UpdateStatus(const s_KVBackupInfo& info)
{
    UpdateHeaderSpace(info);
    const QList<I_KVBackupTab*> tabs = Tabs(m_behavior);
    if (!info.limited || info.quota == 0 || info.quota == std::numeric_limits<quint64>::max()) {
        HidePie();
        for (I_KVBackupTab* tab : tabs)
            tab->ShowStatusWithMaskedCategories(false);
        return;
    }
    if (Switch("MASK_LIMITED_INFOS")) {
        HidePie();
        return;
    }
    const double quota = double(info.quota);
    const float used = float(double(info.used) * 100.0 / quota);
    // What neither the used nor the free figure accounts for. A quota of 200 with 50 used and 120
    // free gives 25 per cent used and 100 - 85 = 15 per cent for others.
    const float others = float(100.0 - (double(info.used) + double(info.free)) * 100.0 / quota);
    if (Switch("MASK_CATEGORIES_IN_LIMITED")) {
        HidePie();
        for (I_KVBackupTab* tab : tabs) {
            tab->ShowStatusWithMaskedCategories(true);
            tab->UpdateStatusWithMaskedCategories(used, info.quota, info.free);
        }
        return;
    }
    if (m_pie) {
        // The service reports used and free within the quota; a share above it shows as none.
        m_pie->SetPercent(used, qMax(0.0f, others));
        // A nearly empty pie reads as a blank disc: its figures in words where the pointer rests.
        m_pie->setToolTip(FreeSpaceText(info.free, info.quota));
        m_pie->show();
    }
    for (I_KVBackupTab* tab : tabs)
        tab->ShowStatusWithMaskedCategories(false);
}

// Gives true while the pending files do not fit, whether or not a warning is shown this time. The
// header label is updated on each call; balloon and dialog are held back by the warning interval.
// An unlimited quota returns early and leaves the label alone.
bool C_KVBackupMainPanel::CheckStatusInsufficientSpace(
    quint64 quota, quint64 used, quint64 free, quint64 pending, int count)
{
    if (quota == std::numeric_limits<quint64>::max())
        return false;
    // Pending data exactly as large as the free space still fits. No free space at all counts as a
    // lack even when nothing is pending.
    if (free != 0 && free >= pending) {
        if (m_space) {
            m_space->setTextColor(QColor(0, 0, 0));
            m_space->setText(FreeSpaceText(free, quota));
            PlaceSpaceLabel();
        }
        return false;
    }
    if (m_space) {
        m_space->setTextColor(QColor(255, 0, 0));
        m_space->setText(tr("Insufficient Space!"));
        m_space->show();
        PlaceSpaceLabel();
    }
    const QDateTime now = m_clock();
    // With an interval of 900 and a warning at 12:00:00, a check at 12:15:00 stays silent and one
    // at 12:15:01 warns.
    if (m_lastWarning.secsTo(now) <= m_warningInterval)
        return true;
    if (m_warningDlg) {
        // Entered again from inside the open dialog's event loop.
        m_warningDlg->Update(pending, count, used, free);
        return true;
    }
    showWarningSystrayBalloon(tr("Insufficient Space"),
        tr("There is not enough space in your subscription to backup all the files queued for upload."));
    // The dialog lives above the shell; without its maker only the balloon warns.
    int result = 0;
    if (const KVShellWarningMaker maker = kvshell::WarningDialogMaker())
        m_warningDlg = maker(nullptr, m_gui, quota, used, free, pending, count);
    if (m_warningDlg) {
        m_warningDlg->Dialog()->setModal(true);
        result = m_warningDlg->Dialog()->exec();
        delete m_warningDlg;
        m_warningDlg = nullptr;
    }
    // Seconds until the next warning, by the dialog's result: 1 and 2 give a quarter of an hour, 3
    // a day, 4 a week and 5 four weeks. Another result, such as 0 when no dialog was made, keeps
    // the current interval.
    static const int intervals[] = { 900, 900, 86400, 604800, 2419200 };
    if (result >= 1 && result <= 5)
        m_warningInterval = intervals[result - 1];
    // The clock is read anew, since the dialog may have stood open for long: the interval counts
    // from its end. Until this line the old date holds, which is why a nested call gets past the
    // time test and reaches the open dialog.
    m_lastWarning = m_clock();
    if (C_KVGUICenter* centre = GetGUICenter()) {
        centre->SetConf("warning_interval_sec", QString::number(m_warningInterval));
        centre->SetConf("last_warning_date", m_lastWarning.toString(kDateFormat));
    }
    if (result == 1 && GetGUICenter())
        KVOpenWebLink(GetGUICenter()->GetString("GETMORE_LINK"));
    else if (result == 2 && m_behavior)
        m_behavior->LaunchCleanup();
    return true;
}

// Makes the tray icon once; further calls return at once until Shut() has deleted it.
void C_KVBackupMainPanel::ActivateSystray()
{
    if (m_tray)
        return;
    // Made also where the desktop has no tray: its balloons then go nowhere.
    m_tray = new C_KVBackupSystray;
    m_tray->setParent(this);
    m_tray->SetMainWindow(m_gui);
    m_tray->Activate();
}

// Gives null for a state without a button, and for the tabs ShutTabBar() has removed.
C_KVBackupTabBarButton* C_KVBackupMainPanel::TabButton(int state) const
{
    for (const auto& tab : m_tabs)
        if (tab.first == state)
            return tab.second;
    return nullptr;
}

QWidget* C_KVBackupMainPanel::LoginLabel() const
{
    return m_login;
}

QWidget* C_KVBackupMainPanel::QuitButton() const
{
    return m_quit;
}

QLabel* C_KVBackupMainPanel::SpeedLabel() const
{
    return m_speed;
}

int C_KVBackupMainPanel::AnimState() const
{
    return m_icon ? m_icon->getState() : 0;
}

// Sets each listed button on or off for the given state, without touching visibility. State 0
// lights both the install and the configuration button.
void C_KVBackupMainPanel::ActivateTab(int state)
{
    for (const auto& tab : m_tabs) {
        bool on = false;
        switch (tab.first) {
        case KVGUISTATE_INSTALL:
            // Any state from 0 up to the install value lights this button. A negative state
            // becomes a very large unsigned number and fails the test.
            on = unsigned(state) <= unsigned(KVGUISTATE_INSTALL);
            break;
        case KVGUISTATE_CONFIG:
            on = state == 0 || state == KVGUISTATE_CONFIG;
            break;
        default:
            on = state == tab.first;
        }
        tab.second->SetTabActivated(on);
    }
}

void C_KVBackupMainPanel::UpdateHeaderSpace(const s_KVBackupInfo& info)
{
    if (!m_space)
        return;
    if (!info.limited || info.quota == 0 || info.quota == std::numeric_limits<quint64>::max()
        || Switch("MASK_LIMITED_INFOS") || Switch("MASK_CATEGORIES_IN_LIMITED")) {
        m_space->hide();
        // With the free-space text hidden, the login can have its full width again.
        FitLogin();
        return;
    }
    // A lack of space stays on show until the next space check clears it.
    if (m_space->text() != tr("Insufficient Space!"))
        m_space->setText(FreeSpaceText(info.free, info.quota));
    m_space->show();
    PlaceSpaceLabel();
}

namespace {

// Accepts null, so the callers below can pass a button that was not made, such as the quit button
// without its switch, or a tab that is no longer listed.
void SetHidden(QWidget* widget, bool hidden)
{
    if (!widget)
        return;
    widget->setHidden(hidden);
    // The customisation has the last word on what is shown; what the code hides stays hidden.
    if (!hidden)
        Skin(widget);
}

} // namespace

void C_KVBackupMainPanel::SetTabSaveButtonHidden(bool hidden)
{
    SetHidden(TabButton(KVGUISTATE_BACKUP), hidden);
}

void C_KVBackupMainPanel::SetTabRestoreButtonHidden(bool hidden)
{
    SetHidden(TabButton(KVGUISTATE_RESTORE), hidden);
}

void C_KVBackupMainPanel::SetTabConfigButtonHidden(bool hidden)
{
    SetHidden(TabButton(KVGUISTATE_CONFIG), hidden);
}

void C_KVBackupMainPanel::SetTabInstallButtonHidden(bool hidden)
{
    SetHidden(TabButton(KVGUISTATE_INSTALL), hidden);
}

void C_KVBackupMainPanel::SetPauseButtonHidden(bool hidden)
{
    SetHidden(m_pause, hidden);
}

// The activity text and its icon go together; the speed label and the pause button beside them are
// not affected.
void C_KVBackupMainPanel::SetFooterInfosHidden(bool hidden)
{
    SetHidden(m_footer, hidden);
    SetHidden(m_icon, hidden);
}

void C_KVBackupMainPanel::SetQuitButtonHidden(bool hidden)
{
    SetHidden(m_quit, hidden);
}
