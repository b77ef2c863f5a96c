#include "gui/shell/C_KVBackupMainPanel.h"

#include "gui/custo/C_KVGUICenter.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/shell/C_KVBackupLoginDlg.h"
#include "gui/shell/C_KVBackupMainPanelBehavior.h"

#include <QLabel>
#include <QPushButton>
#include <QSystemTrayIcon>

namespace {

void Skin(QWidget* widget)
{
    if (GetGUICenter())
        GetGUICenter()->CustomizeObject(widget);
}

} // namespace

C_KVBackupMainPanel::C_KVBackupMainPanel()
{
    setObjectName("IDPANEL_MAINPANEL");
}

C_KVBackupMainPanel::~C_KVBackupMainPanel() = default;

QPushButton* C_KVBackupMainPanel::MakeTab(const QString& name, const QString& text, int state)
{
    auto* tab = new QPushButton(text, this);
    tab->setObjectName(name);
    tab->setCheckable(true);
    tab->setFocusPolicy(Qt::NoFocus);
    connect(tab, &QPushButton::clicked, this, [this, state] {
        ActivateTab(state);
        if (m_behavior)
            m_behavior->SetAppliState(E_KVBackupGUIState(state));
    });
    m_tabs << qMakePair(state, tab);
    return tab;
}

bool C_KVBackupMainPanel::Init(C_KVBackupGUI* gui)
{
    m_gui = gui;
    if (!gui)
        return false;
    const int w = gui->APP_WIDTH;
    const int m = gui->KVBACKUP_RIGHT_LEFT_MARGIN;
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(236, 240, 244));
    setPalette(colours);

    const int header = gui->KVBACKUP_HEADER_MARGIN;
    m_login = new QLabel(this);
    m_login->setObjectName("IDLBL_HEADER_LOGIN");
    m_login->setGeometry(w - 2 * m - 400, header, 250, 15);
    m_minimize = new QPushButton("_", this);
    m_minimize->setObjectName("IDBTN_MINIMIZE");
    m_minimize->setGeometry(w - 2 * m - 29, header, 11, 11);
    m_minimize->setFocusPolicy(Qt::NoFocus);
    connect(m_minimize, &QPushButton::clicked, this, [this] {
        if (m_behavior)
            m_behavior->MinimizeGUI();
    });
    m_quit = new QPushButton("x", this);
    m_quit->setObjectName("IDBTN_QUIT");
    m_quit->setGeometry(w - 2 * m - 14, header, 11, 11);
    m_quit->setFocusPolicy(Qt::NoFocus);
    m_quit->hide();
    connect(m_quit, &QPushButton::clicked, gui, &C_KVBackupGUI::Quit);

    const int tabY
        = header + gui->KVBACKUP_HEADER_HEIGHT + (gui->KVBACKUP_TABBAR_HEIGHT - gui->KVBACKUP_TABBAR_BUTTON_HEIGHT);
    const int tabW = gui->KVBACKUP_TABBAR_BUTTON_WIDTH;
    const int step = tabW + gui->KVBACKUP_TABBAR_SPACIN;
    const int x0 = m + gui->KVBACKUP_TABBAR_OFFSET;
    MakeTab("IDBTN_MAINPANEL_TAB_SAVE", tr("BACKUP"), KVGUISTATE_BACKUP)
        ->setGeometry(x0, tabY, tabW, gui->KVBACKUP_TABBAR_BUTTON_HEIGHT);
    MakeTab("IDBTN_MAINPANEL_TAB_INSTALL", tr("INSTALL"), KVGUISTATE_INSTALL)
        ->setGeometry(x0, tabY, tabW, gui->KVBACKUP_TABBAR_BUTTON_HEIGHT);
    MakeTab("IDBTN_MAINPANEL_TAB_RESTORE", tr("RESTORATION"), KVGUISTATE_RESTORE)
        ->setGeometry(x0 + step, tabY, tabW, gui->KVBACKUP_TABBAR_BUTTON_HEIGHT);
    MakeTab("IDBTN_MAINPANEL_TAB_CONFIG", tr("CONFIGURATION"), KVGUISTATE_CONFIG)
        ->setGeometry(x0 + 2 * step, tabY, tabW, gui->KVBACKUP_TABBAR_BUTTON_HEIGHT);
    TabButton(KVGUISTATE_INSTALL)->hide();

    const int footerY = gui->APP_HEIGHT - gui->KVBACKUP_FOOTER_MARGIN - gui->KVBACKUP_FOOTER_HEIGHT;
    m_footer = new QLabel(this);
    m_footer->setObjectName("IDLBL_ACTIVITY_FOOTER");
    m_footer->setGeometry(m + 25, footerY, 300, gui->KVBACKUP_FOOTER_HEIGHT);
    m_pause = new QPushButton(tr("Pause"), this);
    m_pause->setObjectName("IDBTN_PAUSE_FOOTER");
    m_pause->setGeometry(332, footerY + 2, 75, 20);
    m_pause->setFocusPolicy(Qt::NoFocus);
    m_speed = new QLabel(this);
    m_speed->setObjectName("IDLBL_SPEED_FOOTER");
    m_speed->setGeometry(w - 2 * m - 200, footerY, 200, gui->KVBACKUP_FOOTER_HEIGHT);
    m_speed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Over everything while the window is modal: the panels below take no clicks.
    m_shade = new QWidget(this);
    m_shade->setObjectName("IDWGT_MODAL_SHADE");
    m_shade->setAttribute(Qt::WA_StyledBackground);
    m_shade->setStyleSheet("background-color: rgba(0, 0, 0, 128);");
    m_shade->setGeometry(0, 0, w, gui->APP_HEIGHT);
    m_shade->hide();

    for (QWidget* widget : { static_cast<QWidget*>(m_login), static_cast<QWidget*>(m_footer),
             static_cast<QWidget*>(m_speed), static_cast<QWidget*>(m_pause), static_cast<QWidget*>(m_minimize) })
        Skin(widget);
    for (const auto& tab : m_tabs)
        Skin(tab.second);
    return true;
}

int C_KVBackupMainPanel::ShowLoginDlg(s_KVLoginInfo* info)
{
    if (m_loginOpen)
        return -1;
    m_loginOpen = true;
    C_KVBackupLoginDlg dialog(this, m_gui, info);
    const int result = dialog.exec();
    m_loginOpen = false;
    return result == 1 ? 1 : 0;
}

void C_KVBackupMainPanel::HidePie() { }

void C_KVBackupMainPanel::SetConnected(e_KVNetworkStatus status)
{
    if (m_tray)
        m_tray->setToolTip(status == KVNETSTATUS_ONLINE ? tr("Online") : tr("Offline"));
}

void C_KVBackupMainPanel::SetAnimState(int state)
{
    if (m_animState != 1)
        m_prevState = m_animState;
    m_animState = state;
}

void C_KVBackupMainPanel::SetPrevState()
{
    m_animState = m_prevState;
}

void C_KVBackupMainPanel::SetFooterLabelText(const QString& text)
{
    if (!m_footer)
        return;
    if (m_footer->text() != text)
        m_prevText = m_footer->text();
    m_footer->setText(text);
}

void C_KVBackupMainPanel::SetFooterSpeedLabelText(const QString& text)
{
    if (m_speed)
        m_speed->setText(text);
}

void C_KVBackupMainPanel::SetPrevText()
{
    if (m_footer)
        m_footer->setText(m_prevText);
}

QString C_KVBackupMainPanel::FooterText() const
{
    return m_footer ? m_footer->text() : QString();
}

void C_KVBackupMainPanel::SetHeaderLoginText(const QString& login, const QString& tooltip)
{
    if (!m_login)
        return;
    m_login->setText(login);
    m_login->setToolTip(tooltip);
}

void C_KVBackupMainPanel::SetGUIModalMode(bool on)
{
    if (m_gui)
        m_gui->SetGUIModalMode(on);
    if (!m_shade)
        return;
    m_shade->setVisible(on);
    if (on)
        m_shade->raise();
}

void C_KVBackupMainPanel::SetGUItoPause(bool paused)
{
    if (m_pause)
        m_pause->setText(paused ? tr("Resume") : tr("Pause"));
}

void C_KVBackupMainPanel::showSystrayBalloon(const QString& title, const QString& text)
{
    m_balloons << title + ": " + text;
    if (m_tray && m_tray->isVisible())
        m_tray->showMessage(title, text);
}

void C_KVBackupMainPanel::ActivateSystray()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable() || m_tray)
        return;
    m_tray = new QSystemTrayIcon(this);
    if (GetGUICenter())
        m_tray->setIcon(QIcon(GetGUICenter()->GetPixmapByID("IDRSC_img_taskbar")));
    m_tray->show();
}

QPushButton* C_KVBackupMainPanel::TabButton(int state) const
{
    for (const auto& tab : m_tabs)
        if (tab.first == state)
            return tab.second;
    return nullptr;
}

QWidget* C_KVBackupMainPanel::QuitButton() const
{
    return m_quit;
}

void C_KVBackupMainPanel::ActivateTab(int state)
{
    for (const auto& tab : m_tabs)
        tab.second->setChecked(tab.first == state || (tab.first == KVGUISTATE_CONFIG && state == 0));
}

namespace {

void SetHidden(QWidget* widget, bool hidden)
{
    if (!widget)
        return;
    widget->setHidden(hidden);
    // The customisation has the last word on what is shown.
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

void C_KVBackupMainPanel::SetFooterInfosHidden(bool hidden)
{
    SetHidden(m_footer, hidden);
    SetHidden(m_speed, hidden);
}

void C_KVBackupMainPanel::SetQuitButtonHidden(bool hidden)
{
    SetHidden(m_quit, hidden);
}
