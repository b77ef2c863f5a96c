/*
 * Builds the main window, runs its menus and dialogs, and takes it all down again. Init creates
 * the panels and controllers through the behaviour manager, initialises the panels through the
 * panel manager, then connects them and sets the first state; Run tells the core that the
 * interface is there. Shut and the destructor both release the controllers before the panels.
 * Skin, settings and log come from GetGUICenter, which is tested for null before use.
 */
#include "gui/shell/C_KVBackupGUI.h"

#include "behavior/C_KVBehaviorManager.h"
#include "core/C_KVAppCenter.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/C_KVBackupMainPanel.h"
#include "gui/shell/C_KVBackupMainPanelBehavior.h"
#include "gui/shell/C_KVBackupPanelBehavior.h"
#include "gui/shell/C_KVBackupPanelManager.h"
#include "gui/shell/I_KVRestorePopup.h"
#include "gui/shell/I_KVShellPanel.h"
#include "gui/shell/KVShellBox.h"
#include "gui/shell/KVShellLinks.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVPopupResizer.h"
#include "gui/widgets/C_KVRaiseBox.h"
#include "gui/widgets/C_KVReportDialog.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QThread>

#include <limits>

namespace {

// What Application() returns: set by the constructor and cleared by the destructor, so it is null
// while no window exists.
C_KVBackupGUI* s_window = nullptr;

// The customisation key of each font role; roles 51 and 52 have none.
const char* const kFontKeys[75] = { "IDFONT_KVFONT_NORMAL", "IDFONT_KVFONT_BOLD", "IDFONT_KVFONT_CONDENSED",
    "IDFONT_KVFONT_BUTTONON", "IDFONT_KVFONT_BUTTON", "IDFONT_KVFONT_TABBUTTONON", "IDFONT_KVFONT_TABBUTTONOFF",
    "IDFONT_KVFONT_TABBUTTONDISABLE", "IDFONT_KVFONT_MESSAGE", "IDFONT_KVFONT_MESSAGEBOX", "IDFONT_KVFONT_RAISEBOX",
    "IDFONT_KVFONT_PANELCAPTION", "IDFONT_KVFONT_CONFITEM", "IDFONT_KVFONT_CONFTITLE", "IDFONT_KVFONT_CONFLISTITEM",
    "IDFONT_KVFONT_RESTOREQUESTION", "IDFONT_KVFONT_FOOTER", "IDFONT_KVFONT_ACCOUNTCREATEDCAPTION",
    "IDFONT_KVFONT_CAPTION_DISABLED", "IDFONT_KVFONT_DISABLED", "IDFONT_KVFONT_ELT_INFO_BOLD", "IDFONT_KVFONT_INFO",
    "IDFONT_KVFONT_FILESCAPTION", "IDFONT_KVFONT_MAILERCAPTION", "IDFONT_KVFONT_MUSICCAPTION",
    "IDFONT_KVFONT_MYDOCCAPTION", "IDFONT_KVFONT_VIDEOCAPTION", "IDFONT_KVFONT_PICTURECATION",
    "IDFONT_KVFONT_NORMAL_COLORED", "IDFONT_KVFONT_RESTORE_ALL_INFO", "IDFONT_KVFONT_SAVEINFO_ELT",
    "IDFONT_KVFONT_SAVEINFO_SIZE", "IDFONT_KVFONT_SAVEPANELHEADER", "IDFONT_KVFONT_WELCOMECAPTION",
    "IDFONT_KVFONT_BOLD_INSTALL", "IDFONT_KVFONT_RESTORETYPEFONT", "IDFONT_KVFONT_SECURIZEDELTFONT",
    "IDFONT_KVFONT_DIALOGTITLE_FONT", "IDFONT_KVFONT_DIALOGCHECKBOX_FONT", "IDFONT_KVFONT_BORDER_BOLD",
    "IDFONT_KVFONT_LINK", "IDFONT_KVFONT_HELPLINK", "IDFONT_KVFONT_HELPLINK2", "IDFONT_KVFONT_LOGGUICURRENT",
    "IDFONT_KVFONT_LOGGUIDONE", "IDFONT_KVFONT_LOGGUIQUEUED", "IDFONT_KVFONT_BOLD_RESTOREPROGRESS",
    "IDFONT_KVFONT_ERROR_MESSAGE", "IDFONT_KVFONT_CONFIG_PANEL_INFOS", "IDFONT_KVFONT_POPUPTITLE",
    "IDFONT_KVFONT_POPUPSUBTITLE", nullptr, nullptr, "IDFONT_KVFONT_MAINTITLE", "IDFONT_KVFONT_TITLE",
    "IDFONT_KVFONT_SUBTITLE", "IDFONT_KVFONT_PROGRESSTITLE", "IDFONT_KVFONT_EMAILLABEL", "IDFONT_KVFONT_FILELABEL",
    "IDFONT_KVFONT_OTHERLABEL", "IDFONT_KVFONT_FREELABEL", "IDFONT_KVFONT_MORESTORAGE", "IDFONT_KVFONT_LOGO",
    "IDFONT_KVFONT_INSTALLEDIT", "IDFONT_KVFONT_CONFEDIT", "IDFONT_KVFONT_INSTALLEDITLABEL",
    "IDFONT_KVFONT_INSTALLEDITLABEL2", "IDFONT_KVFONT_TIP", "IDFONT_KVFONT_BIGBUTTON", "IDFONT_KVFONT_BIGBUTTONON",
    "IDFONT_KVFONT_INSTALLDESCRIPTION", "IDFONT_KVFONT_SCANNING", "IDFONT_KVFONT_NORMALLARGE", "IDFONT_KVFONT_BASE",
    "IDFONT_KVFONT_SPACE_USED" };

// Drops the text when there is no GUI centre, so the constructor and destructor can log without a
// test of their own.
void Log(const QString& text)
{
    if (GetGUICenter())
        GetGUICenter()->ReportLog(text);
}

C_KVFont ToFont(const s_KVSkinFont& skin)
{
    return C_KVFont(skin.font, skin.color);
}

// Empty when there is no GUI centre; Help relies on that to go on to its next source.
QString Setting(const QString& key)
{
    return GetGUICenter() ? GetGUICenter()->GetConf(key) : QString();
}

} // namespace

C_KVBackupGUI* Application()
{
    return s_window;
}

C_KVBackupGUI::C_KVBackupGUI(QApplication* app)
    : m_app(app)
{
    Log("C_KVBackupGUI creation ...");
    // Set before Init, so code that runs during Init can already reach the window through
    // Application().
    s_window = this;
    Log("C_KVBackupGUI creation ok");
}

C_KVBackupGUI::~C_KVBackupGUI()
{
    Log("C_KVBackupGUI closing ...");
    // The actions go before the menus that show them; a QAction takes itself out of its menus when
    // deleted.
    delete m_aboutAction;
    delete m_helpAction;
    delete m_quitAction;
    delete m_preferencesAction;
    delete m_dockAction;
    delete m_helpMenu;
    delete m_menuBar;
    delete m_dockMenu;
    ShutNoticeBox();
    DeleteAllBehaviors();
    DeleteAllPanels();
    // The managers go after the controllers, since a controller may point back to its manager, as
    // the settings one does with m_manager.
    delete m_panelManager;
    delete m_behaviorManager;
    // A window created later has put its own address here, and that one must stay.
    if (s_window == this)
        s_window = nullptr;
    Log("C_KVBackupGUI closing ok");
}

void C_KVBackupGUI::InitSizes()
{
    C_KVGUICenter* centre = GetGUICenter();
    if (!centre)
        return;
    // Pairs each skin key with the address of the member of the same name, which GetInt fills.
    // Without a centre the method has already returned and the members keep their values.
    const QList<QPair<const char*, int*>> values = { { "POPUP_BORDER", &POPUP_BORDER }, { "APP_WIDTH", &APP_WIDTH },
        { "APP_HEIGHT", &APP_HEIGHT }, { "KVBACKUP_RIGHT_LEFT_MARGIN", &KVBACKUP_RIGHT_LEFT_MARGIN },
        { "KVBACKUP_HEADER_MARGIN", &KVBACKUP_HEADER_MARGIN }, { "KVBACKUP_FOOTER_MARGIN", &KVBACKUP_FOOTER_MARGIN },
        { "KVBACKUP_HEADER_HEIGHT", &KVBACKUP_HEADER_HEIGHT }, { "KVBACKUP_TABBAR_HEIGHT", &KVBACKUP_TABBAR_HEIGHT },
        { "KVBACKUP_FOOTER_HEIGHT", &KVBACKUP_FOOTER_HEIGHT }, { "KVBACKUP_TABBAR_OFFSET", &KVBACKUP_TABBAR_OFFSET },
        { "KVBACKUP_TABBAR_SPACIN", &KVBACKUP_TABBAR_SPACIN },
        { "KVBACKUP_TABBAR_BUTTON_WIDTH", &KVBACKUP_TABBAR_BUTTON_WIDTH },
        { "KVBACKUP_TABBAR_BUTTON_HEIGHT", &KVBACKUP_TABBAR_BUTTON_HEIGHT },
        { "KVBACKUP_CENTRAL_RIGHT_PANEL_MARGIN", &KVBACKUP_CENTRAL_RIGHT_PANEL_MARGIN },
        { "KVBACKUP_CENTRAL_LEFT_PANEL_MARGIN", &KVBACKUP_CENTRAL_LEFT_PANEL_MARGIN },
        { "KVBACKUP_CENTRAL_RIGHT_PANEL_POS_X", &KVBACKUP_CENTRAL_RIGHT_PANEL_POS_X } };
    for (const auto& value : values)
        centre->GetInt(value.first, *value.second);
}

void C_KVBackupGUI::CreateMenus()
{
    // Without a parent: the application-wide bar, shown where the desktop has a global menu.
    m_menuBar = new QMenuBar(nullptr);
    m_helpMenu = m_menuBar->addMenu(tr("Help"));
    m_aboutAction = new QAction(tr("About"), this);
    m_preferencesAction = new QAction(tr("Preferences"), this);
    m_quitAction = new QAction(tr("Quit"), this);
    m_helpAction = new QAction(tr("Online Help"), this);
    // The roles let Qt move these entries into the application menu on macOS; elsewhere they stay
    // under Help.
    m_aboutAction->setMenuRole(QAction::AboutRole);
    m_preferencesAction->setMenuRole(QAction::PreferencesRole);
    m_quitAction->setMenuRole(QAction::QuitRole);
    m_helpMenu->addAction(m_aboutAction);
    m_helpMenu->addAction(m_preferencesAction);
    m_helpMenu->addAction(m_quitAction);
    m_helpMenu->addAction(m_helpAction);
    connect(m_aboutAction, &QAction::triggered, this, &C_KVBackupGUI::About);
    connect(m_preferencesAction, &QAction::triggered, this, &C_KVBackupGUI::Preferences);
    connect(m_quitAction, &QAction::triggered, this, &C_KVBackupGUI::Quit);
    connect(m_helpAction, &QAction::triggered, this, &C_KVBackupGUI::Help);
    // There is no dock here: the menu is made and handed nowhere.
    m_dockMenu = new QMenu;
    m_dockAction = new QAction(GetGUICenter() ? GetGUICenter()->GetApplicationName() : QString(), this);
    m_dockMenu->addAction(m_dockAction);
    connect(m_dockAction, &QAction::triggered, this, &C_KVBackupGUI::DockViewApp);
}

// Moves the menu bar into the main panel's header where the desktop has no global menu. Init calls
// it right after initialising the main panel, whose header it needs; with a native bar, or without
// a bar or header, it changes nothing.
void C_KVBackupGUI::PlaceMenuBar()
{
    C_KVPanel* header = m_mainPanel ? m_mainPanel->HeaderPanel() : nullptr;
    if (!m_menuBar || m_menuBar->isNativeMenuBar() || !header)
        return;
    m_menuBar->setParent(header);
    m_menuBar->setNativeMenuBar(false);
    m_menuBar->setObjectName("IDMENU_MAINWINDOW");
    m_menuBar->setAutoFillBackground(false);
    m_menuBar->setAttribute(Qt::WA_NoSystemBackground);
    m_menuBar->setStyleSheet("QMenuBar { background: transparent; }");
    // Role 0 is IDFONT_KVFONT_NORMAL, the key GetFont also falls back on.
    const C_KVFont font = GetFont(e_KVFont(0));
    if (font.isValid())
        m_menuBar->setFont(font.textFont());
    // Right of the skin's logo, left of the login text.
    const QSize size = m_menuBar->sizeHint();
    // Centred in the height of the header: with a header of 60 and a bar of 20, y is 20.
    m_menuBar->setGeometry(48, (KVBACKUP_HEADER_HEIGHT - size.height()) / 2, size.width(), size.height());
    // setParent hides a widget, so the bar has to be shown again.
    m_menuBar->show();
}

// The sizes are read first because the window's size, position and mask are computed from them.
// The result depends on the aboutToQuit connection alone.
bool C_KVBackupGUI::Init()
{
    Log("C_KVBackupGUI init ...");
    InitSizes();
    setMaximumSize(APP_WIDTH, APP_HEIGHT);
    // A frameless window has no title bar to drag, which is why the mouse handlers below move it
    // themselves.
    setWindowFlags(Qt::FramelessWindowHint);
    m_modal = false;
    // Comes to exactly APP_WIDTH by APP_HEIGHT whatever the hint: for 800 by 600, a hint of 300 by
    // 900 is first expanded to 800 by 900, then bounded to 800 by 600.
    resize(minimumSizeHint().expandedTo(QSize(APP_WIDTH, APP_HEIGHT)).boundedTo(QSize(APP_WIDTH, APP_HEIGHT)));
    // Centres the window on the primary screen: 900 wide on a screen of 1920, it starts at x 510.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move((screen->geometry().width() - APP_WIDTH) / 2, (screen->geometry().height() - APP_HEIGHT) / 2);
    C_KVGUICenter* centre = GetGUICenter();
    if (centre)
        QApplication::setWindowIcon(QIcon(centre->GetPixmapByID("IDRSC_icon_512")));
    CreateMenus();
    if (centre)
        setWindowIcon(QIcon(centre->GetPixmapByID("IDRSC_img_taskbar")));
    // Done before the panels are created, so a notice raised while they are being set up already
    // finds the box configured.
    InitNoticeBox();
    Log(" C_KVBackupGUI::Init() > Window & skin Ok.");

    m_behaviorManager = new C_KVBackupBehaviorManager;
    m_behaviorManager->SetMainWindow(this);
    m_panelManager = new C_KVBackupPanelManager;
    m_panelManager->SetMainWindow(this);

    if (centre) {
        const QImage shape = centre->GetPixmapByID("IDRSC_GUI_bg").toImage();
        // Only a background with an alpha channel shapes the window; the width test rules out a
        // null or one-pixel image. The image is stretched to the window's size first, because
        // whatever lies outside the mask is neither drawn nor clickable.
        if (shape.hasAlphaChannel() && shape.width() > 1) {
            const QImage scaled = shape.scaled(APP_WIDTH, APP_HEIGHT, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            setMask(QBitmap::fromImage(scaled.createAlphaMask()));
        }
    }

    C_KVPanel* panel = nullptr;
    C_KVBackupPanelBehavior* behavior = nullptr;
    m_behaviorManager->CreatePanelAndBehavior(KVGUITYPE_MAIN, &panel, &behavior);
    // The cast relies on the MAIN type giving a C_KVBackupMainPanel. The other panels are kept as
    // C_KVPanel and asked for their interfaces with dynamic_cast.
    m_mainPanel = static_cast<C_KVBackupMainPanel*>(panel);
    m_mainBehavior = behavior;
    // Both are cleared before each call, so a type that fills in neither gives null instead of the
    // previous pair.
    panel = nullptr;
    behavior = nullptr;
    m_behaviorManager->CreatePanelAndBehavior(KVGUITYPE_CONFIG, &panel, &behavior);
    m_configPanel = panel;
    m_configBehavior = behavior;
    panel = nullptr;
    behavior = nullptr;
    m_behaviorManager->CreatePanelAndBehavior(KVGUITYPE_INSTALL, &panel, &behavior);
    m_installPanel = panel;
    m_installBehavior = behavior;
    panel = nullptr;
    behavior = nullptr;
    m_behaviorManager->CreatePanelAndBehavior(KVGUITYPE_RESTORE, &panel, &behavior);
    m_restorePanel = panel;
    m_restoreBehavior = behavior;
    panel = nullptr;
    behavior = nullptr;
    m_behaviorManager->CreatePanelAndBehavior(KVGUITYPE_SAVE, &panel, &behavior);
    m_savePanel = panel;
    m_saveBehavior = behavior;

    m_infoShortcut = new QShortcut(QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_F5), this);
    m_supportShortcut = new QShortcut(QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_F8), this);
    connect(m_infoShortcut, &QShortcut::activated, this, &C_KVBackupGUI::InfoReport);
    connect(m_supportShortcut, &QShortcut::activated, this, &C_KVBackupGUI::CrashReport);
    Log(" C_KVBackupGUI::Init() Init Panels.");

    // The main panel is initialised first because the other four calls pass it on.
    m_panelManager->InitPanel(m_mainPanel, KVGUITYPE_MAIN, nullptr);
    PlaceMenuBar();
    m_panelManager->InitPanel(m_restorePanel, KVGUITYPE_RESTORE, m_mainPanel);
    m_panelManager->InitPanel(m_configPanel, KVGUITYPE_CONFIG, m_mainPanel);
    m_panelManager->InitPanel(m_installPanel, KVGUITYPE_INSTALL, m_mainPanel);
    m_panelManager->InitPanel(m_savePanel, KVGUITYPE_SAVE, m_mainPanel);
    m_behaviorManager->Connect();
    if (m_mainPanel)
        m_mainPanel->LoadPanelConfig();
    // dynamic_cast gives null both for a panel that was not created and for one without
    // I_KVShellPanel, so either is skipped.
    for (C_KVPanel* one : { m_restorePanel, m_configPanel, m_installPanel, m_savePanel })
        if (auto* shellPanel = dynamic_cast<I_KVShellPanel*>(one))
            shellPanel->LoadPanelConfig();
    Log(" C_KVBackupGUI::Init() > Init Behaviors.");
    // The controllers are initialised only now, when the panels have been initialised and have
    // loaded their configuration.
    for (C_KVBackupPanelBehavior* one :
        { m_mainBehavior, m_configBehavior, m_installBehavior, m_restoreBehavior, m_saveBehavior })
        if (one)
            one->Init();
    if (m_mainPanel)
        setCentralWidget(m_mainPanel);
    // The manager hands the state to all controllers, so it is set only after their Init.
    m_behaviorManager->SetState(KVGUISTATE_BACKUP);
    setWindowTitle(centre ? centre->GetApplicationName() : QString());
    if (m_mainPanel)
        m_mainPanel->ActivateSystray();
    // Falls back on the global application object when the constructor was given none.
    if (connect(m_app ? m_app : qApp, &QCoreApplication::aboutToQuit, this, &C_KVBackupGUI::aboutToQuit)) {
        Log("C_KVBackupGUI init ok");
        return true;
    }
    Log("C_KVBackupGUI init failed");
    return false;
}

bool C_KVBackupGUI::Run()
{
    Log("C_KVBackupGUI::Run()");
    // Without a core there is nobody to tell, and Run still returns true.
    if (C_KVBehaviorManager* core = GetKVBehaviorManager())
        core->UIConnected();
    return true;
}

void C_KVBackupGUI::InitNoticeBox()
{
    C_KVGUICenter* centre = GetGUICenter();
    const s_KVSkinBorder border = centre ? centre->GetBorder("BORDER_RAISBOX") : s_KVSkinBorder();
    m_raiseBox = new C_KVRaiseBox;
    C_KVRaiseBox::SetSize(147, 99);
    // Without a centre the notices get an empty pixmap and a default border.
    C_KVRaiseBox::SetSkin(centre ? centre->GetPixmapByID("IDRSC_syspop") : QPixmap(),
        C_KVPanelBorder(border.left, border.right, border.top, border.bottom));
    // The window becomes the parent, yet ShutNoticeBox may still delete the box itself: a deleted
    // QObject leaves its parent's list and is not deleted twice.
    m_raiseBox->setParent(this);
    C_KVRaiseBox::SetSpeed(100, 0);
    C_KVRaiseBox::SetWait(3000);
    C_KVRaiseBox::SetMaxRaiseBox(5);
    C_KVRaiseBox::Start();
}

void C_KVBackupGUI::ShutNoticeBox()
{
    // The null pointer marks the box as already shut, so C_KVRaiseBox::Shut runs once even when
    // both Shut and the destructor come here.
    if (!m_raiseBox)
        return;
    C_KVRaiseBox::Shut();
    delete m_raiseBox;
    m_raiseBox = nullptr;
}

bool C_KVBackupGUI::Shut()
{
    Log("C_KVBackupGUI Shutting ...");
    ShutNoticeBox();
    // Controllers hold bare pointers to their panels, as the settings one does with m_panel, so
    // they must be gone before the panels are.
    DeleteAllBehaviors();
    DeleteAllPanels();
    delete m_infoShortcut;
    m_infoShortcut = nullptr;
    delete m_supportShortcut;
    m_supportShortcut = nullptr;
    Log("C_KVBackupGUI Shutting ok");
    return true;
}

namespace {

// Deletes a controller through its QObject base, whose virtual destructor destroys the whole
// object. A null controller casts to null, which delete accepts; the pointer is taken by reference
// so that the member itself is cleared and a second call does nothing.
template <typename T> void DeleteController(T*& controller)
{
    // Every controller is a QObject first; the base is not.
    delete dynamic_cast<QObject*>(controller);
    controller = nullptr;
}

// Calls Shut while the panel is still whole, then deletes it and clears the caller's member, so a
// repeated call returns at once.
void DeletePanel(C_KVPanel*& panel)
{
    if (!panel)
        return;
    panel->Shut();
    delete panel;
    panel = nullptr;
}

} // namespace

void C_KVBackupGUI::DeleteAllBehaviors()
{
    Log(" C_KVBackupGUI::DeleteAllBehaviors() Delete Behaviors.");
    DeleteController(m_installBehavior);
    DeleteController(m_configBehavior);
    DeleteController(m_restoreBehavior);
    DeleteController(m_saveBehavior);
    DeleteController(m_mainBehavior);
}

// The main panel goes last: a panel that had become its child would be deleted along with it and
// leave a dangling member here.
void C_KVBackupGUI::DeleteAllPanels()
{
    Log(" C_KVBackupGUI::DeleteAllPanels() Delete Panels.");
    DeletePanel(m_configPanel);
    DeletePanel(m_installPanel);
    DeletePanel(m_restorePanel);
    DeletePanel(m_savePanel);
    if (m_mainPanel) {
        // The window owns its central widget: take it back before deleting it here.
        if (centralWidget() == m_mainPanel)
            takeCentralWidget();
        // Written out because DeletePanel takes a reference to a C_KVPanel pointer, to which a
        // C_KVBackupMainPanel pointer does not bind.
        m_mainPanel->Shut();
        delete m_mainPanel;
        m_mainPanel = nullptr;
    }
}

// Looks the role up in kFontKeys and falls back on the normal font when the role is out of range,
// has no key or has no valid font in the skin. Role 51 has a null key and role 80 lies past the
// table, so both get IDFONT_KVFONT_NORMAL. Without a centre the result is a default C_KVFont.
C_KVFont C_KVBackupGUI::GetFont(e_KVFont role) const
{
    C_KVGUICenter* centre = GetGUICenter();
    if (!centre)
        return C_KVFont();
    if (role >= 0 && role < 75 && kFontKeys[role]) {
        const s_KVSkinFont font = centre->GetFont(kFontKeys[role]);
        if (font.IsValid())
            return ToFont(font);
    }
    return ToFont(centre->GetFont("IDFONT_KVFONT_NORMAL"));
}

// Answers true as long as no main controller can be asked. After that, a quota of 0 and the
// largest quint64 both count as no limit, as does the controller's own Unlimited flag.
bool C_KVBackupGUI::IsUnlimited() const
{
    if (!m_behaviorManager)
        return true;
    auto* main = dynamic_cast<C_KVBackupMainPanelBehavior*>(m_behaviorManager->GetBehaviorByType(KVGUITYPE_MAIN));
    if (!main)
        return true;
    return main->Quota() == 0 || main->Quota() == std::numeric_limits<quint64>::max() || main->Unlimited();
}

void C_KVBackupGUI::raiseBox(const QString& text)
{
    // The text is kept in the list too, so it can still be read once its box has gone.
    m_notices << text;
    Log("C_KVBackupGUI::raiseBox() > " + text);
    C_KVRaiseBox::AddBox(text);
}

void C_KVBackupGUI::HideGUI(bool force)
{
    // A window that is not visible is left alone unless the caller forces the change.
    if (!isVisible() && !force)
        return;
    // Minimised, not hidden: isVisible stays true, which is why ShowGUI also tests isMinimized.
    showMinimized();
    // Lowers the priority of the thread that calls, here the interface's own; ShowGUI sets it back
    // to normal.
    QThread::currentThread()->setPriority(QThread::LowPriority);
    if (GetGUICenter())
        GetGUICenter()->SetConf("hided", "1");
    if (auto* restore = dynamic_cast<I_KVRestorePopup*>(m_restorePanel))
        restore->PopupHide();
}

// Until m_started is set the window is not restored, and only the activation request at the end
// runs.
void C_KVBackupGUI::ShowGUI()
{
    // A window minimised from its header still counts as visible: it comes back all the same.
    if ((!isVisible() || isMinimized()) && m_started) {
        if (GetGUICenter())
            GetGUICenter()->SetConf("hided", "0");
        QThread::currentThread()->setPriority(QThread::NormalPriority);
        showNormal();
        setVisible(true);
    }
    activateWindow();
}

// Restores the window without the m_started test that ShowGUI makes.
void C_KVBackupGUI::DockViewApp()
{
    showNormal();
    setVisible(true);
}

void C_KVBackupGUI::Exit()
{
    showMinimized();
    // exit only asks the event loop to end and returns at once. When the loop has ended, Qt emits
    // aboutToQuit, whose slot comes here once more.
    QCoreApplication::exit(0);
}

// Undoes CreateBackupNameWithTimestamp while TIMESTAMP_BACKUP_POINT is on: "1700000000#Photos"
// gives "Photos". Only the part up to the first # is cut, so "1700000000#a#b" gives "a#b"; a name
// without # comes back unchanged.
QString C_KVBackupGUI::FormatBackupNameWithoutTimestamp(const QString& name) const
{
    if (!GetGUICenter() || !GetGUICenter()->GetBool("TIMESTAMP_BACKUP_POINT"))
        return name;
    const int hash = name.indexOf('#');
    return hash < 0 ? name : name.mid(hash + 1);
}

// Puts the current time in seconds since the epoch and a # before the name, as in
// "1700000000#Photos". With the option off or no centre the name is returned as it is, matching
// the test in FormatBackupNameWithoutTimestamp.
QString C_KVBackupGUI::CreateBackupNameWithTimestamp(const QString& name) const
{
    if (!GetGUICenter() || !GetGUICenter()->GetBool("TIMESTAMP_BACKUP_POINT"))
        return name;
    return QString::number(QDateTime::currentSecsSinceEpoch()) + "#" + name;
}

QString C_KVBackupGUI::BuildStamp() const
{
    // Both macros are fixed when this source file is compiled, so a build that does not recompile
    // it keeps the earlier stamp.
    return QStringLiteral(__DATE__) + " " + QStringLiteral(__TIME__);
}

// Shared by About and InfoReport. Without a centre the labels remain and the values looked up
// there are empty.
QStringList C_KVBackupGUI::InfoLines() const
{
    return { tr("Version   : ") + (GetGUICenter() ? GetGUICenter()->ShownVersion() : QString()),
        tr("Build     : ") + BuildStamp(), tr("ReleaseID : ") + Setting("RELEASE"),
        tr("Server : ") + Setting("SERVER_TRANSFERT_URL") };
}

void C_KVBackupGUI::About()
{
    QStringList lines;
    lines << tr("About ") + (GetGUICenter() ? GetGUICenter()->GetApplicationName() : QString());
    lines << InfoLines();
    lines << tr("Copyright the KVBackup developers. All rights reserved.");
    // One label a line, each as wide as its text: "Key : value" lines read badly broken.
    C_KVMessageBox box(200, 20);
    KVSkinShellBox(box);
    KVSetPlainText(box, lines.first(), KVMSGBOX_INFORMATION);
    for (int i = 1; i < lines.size(); ++i)
        KVAddPlainText(box, lines.at(i));
    // The maximum width is lifted before the minimum is set, so no earlier limit holds the label
    // narrower than its text: a text 120 pixels wide gets at least 121.
    for (C_KVLabel* line : box.Texts()) {
        line->setWordWrap(false);
        line->setMaximumWidth(QWIDGETSIZE_MAX);
        line->setMinimumWidth(line->fontMetrics().horizontalAdvance(line->text()) + 1);
    }
    box.AddButton(tr("Ok"), 40);
    // Opened at the size its whole lines need, never smaller, and the user may make it larger.
    box.adjustSize();
    new C_KVPopupResizer(&box);
    box.ShowPopup();
}

void C_KVBackupGUI::InfoReport()
{
    C_KVMessageBox box(200, 20);
    KVSkinShellBox(box);
    // The same lines as in About, but joined into a single text with line breaks instead of one
    // label each.
    KVSetPlainText(box, InfoLines().join('\n'), KVMSGBOX_WARNING);
    box.AddButton(tr("Ok"), 40);
    box.ShowPopup();
}

void C_KVBackupGUI::CrashReport()
{
    const QString text = tr("These options are specifically dedicated to the maintenance of the software and allow a "
                            "secure transmission of informations to the developpers team of ")
        + " " + Setting("COMPANY_NAME") + ".\n"
        + tr("These informations will be exclusively used to correct and improve the software.");
    C_KVAppCenter* centre = GetAppCenter();
    // Without an application centre the dialog gets an empty user path.
    C_KVReportDialog dialog(
        text, tr("Send log"), tr("send the activity log."), centre ? centre->GetUserPath() : QString(), this);
    dialog.setParent(this);
    KVSkinShellBox(dialog);
    dialog.EnableCloseButton(true, GetGUICenter() ? QIcon(GetGUICenter()->GetPixmapByID("IDRSC_GUI_quit")) : QIcon());
    dialog.Init();
}

// Ignored while m_modal is set, so the question does not open then.
void C_KVBackupGUI::Quit()
{
    if (m_modal)
        return;
    C_KVMessageBox box(200, 20);
    // The box is on the stack with the window as parent. It is destroyed when this method returns,
    // before the window could delete it as a child, since Exit only asks the event loop to end.
    box.setParent(this);
    KVSkinShellBox(box);
    box.SetText(tr("Are you sure you want to exit the application ?"), KVMSGBOX_WARNING);
    box.AddButton(tr("Yes"), 40);
    box.AddButton(tr("No"), 40);
    // Only the answer 1 keeps the application running; any other value leads to Exit.
    if (box.ShowPopup() != 1)
        Exit();
}

// Tries three sources in turn: the HELP_LINK setting, then the main panel's own help, and the
// centre's HELP_LINK string only when there is no main panel.
void C_KVBackupGUI::Help()
{
    const QString link = Setting("HELP_LINK");
    if (!link.isEmpty())
        KVOpenWebLink(link);
    else if (m_mainPanel)
        m_mainPanel->OpenHelp();
    else if (GetGUICenter())
        KVOpenWebLink(GetGUICenter()->GetString("HELP_LINK"));
}

void C_KVBackupGUI::Preferences()
{
    // Nothing happens while m_modal is set or until m_ready is; past that, the window is brought
    // back before the state changes, so the user sees the settings tab open.
    if (m_modal || !m_ready)
        return;
    DockViewApp();
    if (m_behaviorManager)
        m_behaviorManager->SetState(KVGUISTATE_CONFIG);
}

void C_KVBackupGUI::aboutToQuit()
{
    Log("C_KVBackupGUI receive aboutToQuit");
    Exit();
}

void C_KVBackupGUI::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QMainWindow::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    // Remembers where in the window the press fell. With the window at (100, 50) and a press at
    // (130, 70) the offset is (30, 20); moving the pointer to (180, 90) then puts the window at
    // (150, 70).
    m_dragOffset = event->globalPos() - frameGeometry().topLeft();
    event->accept();
}

void C_KVBackupGUI::mouseMoveEvent(QMouseEvent* event)
{
    // The button is tested as well as the flag, so a release that never reached this window does
    // not leave it following the pointer.
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) {
        QMainWindow::mouseMoveEvent(event);
        return;
    }
    move(event->globalPos() - m_dragOffset);
    event->accept();
}

void C_KVBackupGUI::mouseReleaseEvent(QMouseEvent* event)
{
    // On a release, buttons() no longer includes the button let go. Releasing the right button
    // with the left still down therefore keeps the drag going.
    if (!(event->buttons() & Qt::LeftButton))
        m_dragging = false;
    QMainWindow::mouseReleaseEvent(event);
}
