#include "gui/shell/C_KVBackupMainPanel.h"

#include "behavior/C_KVBehaviorAccountInfo.h"
#include "behavior/C_KVBehaviorManager.h"
#include "foundation/KVStringUtils.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/shell/C_KVActivityLabel.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/shell/C_KVBackupHelpPanel.h"
#include "gui/shell/C_KVBackupLoginDlg.h"
#include "gui/shell/C_KVBackupMainPanelBehavior.h"
#include "gui/shell/C_KVBackupSystray.h"
#include "gui/shell/C_KVBackupWarningDlg.h"
#include "gui/shell/C_KVPauseButton.h"
#include "gui/shell/I_KVBackupTab.h"
#include "gui/shell/I_KVBackupTabBehavior.h"
#include "gui/shell/KVShellLinks.h"
#include "gui/widgets/C_KVPie.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <limits>

namespace {

void Skin(QWidget* widget)
{
    if (GetGUICenter())
        GetGUICenter()->CustomizeObject(widget);
}

bool Switch(const char* key)
{
    return GetGUICenter() && GetGUICenter()->GetBool(key);
}

QColor Colour(const char* key)
{
    return GetGUICenter() ? GetGUICenter()->GetColor(key) : QColor();
}

const char* const kDateFormat = "yyyy-MM-dd hh:mm:ss";

} // namespace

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

bool C_KVBackupMainPanel::Shut()
{
    delete m_tray;
    m_tray = nullptr;
    if (m_help) {
        m_help->Shut();
        delete m_help;
        m_help = nullptr;
    }
    return true;
}

void C_KVBackupMainPanel::OpenHelp()
{
    const QString link = GetGUICenter() ? GetGUICenter()->GetString("HELP_LINK") : QString();
    if (!link.isEmpty()) {
        KVOpenWebLink(link);
        return;
    }
    if (!m_help)
        return;
    if (m_gui)
        m_gui->hide();
    m_help->show();
    m_help->raise();
}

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
    // Without quota figures the header has room for a longer login.
    m_login->setGeometry(w - 2 * m - (Switch("MASK_LIMITED_INFOS") ? 330 : 400), header, 250, 15);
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
    m_helpLink = new QPushButton(tr("HELP"), this);
    m_helpLink->setObjectName("IDLBL_MAINPANEL_TAB_HELP");
    m_helpLink->setFlat(true);
    m_helpLink->setFocusPolicy(Qt::NoFocus);
    // Only as wide as its text, at the tab bar's right end, so the quota pie above it stays clear.
    const int helpW = m_helpLink->fontMetrics().horizontalAdvance(m_helpLink->text()) + 12;
    m_helpLink->setGeometry(w - m - helpW, header + gui->KVBACKUP_HEADER_HEIGHT + 16, helpW, 20);
    connect(m_helpLink, &QPushButton::clicked, this, &C_KVBackupMainPanel::OpenHelp);
    m_help = new C_KVBackupHelpPanel(gui);
    m_help->setObjectName("HELP_WINDOWS");
    Skin(m_help);
    m_help->Init();
    m_help->Connect();
    m_help->Customize();
    m_help->hide();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        m_help->move(screen->geometry().center() - m_help->rect().center());

    const int footerY = gui->APP_HEIGHT - gui->KVBACKUP_FOOTER_MARGIN - gui->KVBACKUP_FOOTER_HEIGHT;
    m_footer = new C_KVActivityLabel(this);
    m_footer->setObjectName("IDLBL_ACTIVITY_FOOTER");
    m_footer->Init();
    m_footer->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_footer->setGeometry(m + 25, footerY, 300, gui->KVBACKUP_FOOTER_HEIGHT);
    // Its choices pause and resume the engine's restore and save behaviours.
    m_pause = new C_KVPauseButton(this);
    m_pause->setObjectName("IDBTN_PAUSE_FOOTER");
    m_pause->setGeometry(332, footerY + 2, 75, 20);
    m_pause->setFocusPolicy(Qt::NoFocus);
    m_pause->Init();
    connect(m_pause, &C_KVPauseButton::ResumeIn, this, &C_KVBackupMainPanel::ResumeIn);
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

    // The quota pie from the controller's figures, hidden until the first account figures arrive.
    int used = 0;
    int others = 0;
    if (m_behavior && !m_behavior->Unlimited() && m_behavior->Quota() != 0
        && m_behavior->Quota() != std::numeric_limits<quint64>::max() && !Switch("MASK_CATEGORIES_IN_LIMITED")) {
        used = int(m_behavior->Used() * 100 / m_behavior->Quota());
        others = int((m_behavior->Quota() - m_behavior->Used() - m_behavior->Free()) * 100 / m_behavior->Quota());
    }
    m_pie = new C_KVPie(this, used, others);
    m_pie->setObjectName("IDPIE_MAINPANEL");
    m_pie->SetFillColors(Colour("PIE_FILL_COLOR_BEGIN"), Colour("PIE_FILL_COLOR_END"));
    m_pie->SetOtherFillColors(Colour("PIE_FILL_OTHER_COLOR_BEGIN"), Colour("PIE_FILL_OTHER_COLOR_END"));
    m_pie->SetRemainColors(0, 0, Colour("PIE_COLOR_L1_BEGIN"), Colour("PIE_COLOR_L1_END"));
    m_pie->SetRemainColors(1, 80, Colour("PIE_COLOR_L2_BEGIN"), Colour("PIE_COLOR_L2_END"));
    m_pie->SetRemainColors(2, 88, Colour("PIE_COLOR_L3_BEGIN"), Colour("PIE_COLOR_L3_END"));
    m_pie->SetRemainColors(3, 93, Colour("PIE_COLOR_L4_BEGIN"), Colour("PIE_COLOR_L4_END"));
    m_pie->setGeometry(w - 2 * m - 70, 15, 50, 50);
    m_pie->hide();
    if (C_KVBehaviorManager* core = GetKVBehaviorManager())
        connect(core->GetBehaviorAccountInfo(), &C_KVBehaviorAccountInfo::Update_BackupInfo, this,
            &C_KVBackupMainPanel::UpdateStatus);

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

    for (QWidget* widget : { static_cast<QWidget*>(m_login), static_cast<QWidget*>(m_footer),
             static_cast<QWidget*>(m_speed), static_cast<QWidget*>(m_pause), static_cast<QWidget*>(m_minimize) })
        Skin(widget);
    for (const auto& tab : m_tabs)
        Skin(tab.second);
    Skin(m_helpLink);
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

namespace {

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

void C_KVBackupMainPanel::timeout()
{
    m_lastBalloon.clear();
}

void C_KVBackupMainPanel::UpdateStatus(const s_KVBackupInfo& info)
{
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
        m_pie->show();
    }
    for (I_KVBackupTab* tab : tabs)
        tab->ShowStatusWithMaskedCategories(false);
}

bool C_KVBackupMainPanel::CheckStatusInsufficientSpace(
    quint64 quota, quint64 used, quint64 free, quint64 pending, int count)
{
    if (quota == std::numeric_limits<quint64>::max())
        return false;
    if (free != 0 && free >= pending)
        return false;
    const QDateTime now = m_clock();
    if (m_lastWarning.secsTo(now) <= m_warningInterval)
        return true;
    if (m_warningDlg) {
        // Entered again from inside the open dialog's event loop.
        m_warningDlg->Update(pending, count, used, free);
        return true;
    }
    showWarningSystrayBalloon(tr("Insufficient Space"),
        tr("There is not enough space in your subscription to backup all the files queued for upload."));
    m_warningDlg = new C_KVBackupWarningDlg(nullptr, m_gui, quota, used, free, pending, count);
    m_warningDlg->setModal(true);
    const int result = m_warningDlg->exec();
    delete m_warningDlg;
    m_warningDlg = nullptr;
    static const int intervals[] = { 900, 900, 86400, 604800, 2419200 };
    if (result >= 1 && result <= 5)
        m_warningInterval = intervals[result - 1];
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

QPushButton* C_KVBackupMainPanel::TabButton(int state) const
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
