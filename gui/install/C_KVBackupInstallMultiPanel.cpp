/*
 * Runs the wizard as stacked pages driven by one state: SetState picks the page and its buttons,
 * and ButtonContinueClicked picks the request that fits the state. Requests go to the core's login
 * and account behaviors, and the answers arrive through signals connected in Init. Signing in
 * leads through LoginEntered to AddBackupsInfo, which fills the list where a set is taken over,
 * erased or added. Continue disables the panel, and the slot that handles the answer enables it
 * again. While the list is shown, m_sets and m_tiles run in parallel, so one index serves both.
 */
#include "gui/install/C_KVBackupInstallMultiPanel.h"

#include "behavior/C_KVBehaviorAccountInfo.h"
#include "behavior/C_KVBehaviorLogin.h"
#include "behavior/C_KVBehaviorManager.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/install/C_KVBackupInstallMultiBehavior.h"
#include "gui/install/C_KVBackupLostPasswordDlg.h"
#include "gui/install/C_KVConfPanelCPUBandwidth.h"
#include "gui/install/C_KVLineEdit.h"
#include "gui/install/C_KVSmallPanel.h"
#include "gui/install/KVInstallChecks.h"
#include "gui/install/KVInstallKit.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/shell/C_KVBackupMainPanelBehavior.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVComboBox.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVLink.h"
#include "gui/widgets/C_KVLinkLabel.h"
#include "gui/widgets/C_KVRadioButton.h"

#include <QFontMetrics>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <algorithm>

namespace {

const QString kClass = QStringLiteral("C_KVBackupInstallMultiPanel::");

// The label is handed its parent at construction, so callers that never change it again, such as
// the erase page, can ignore the returned pointer.
C_KVLabel* MakeLabel(const QString& text, const QString& font, QWidget* parent, const QRect& place)
{
    auto* label = new C_KVLabel(text, kvinstall::Font(font), parent);
    label->setGeometry(place);
    return label;
}

} // namespace

C_KVBackupInstallMultiPanel::C_KVBackupInstallMultiPanel()
{
    setObjectName("IDPANEL_INSTALL");
}

// Runs before the Qt base destructor deletes the child widgets, so the tiles are deleted while
// their parent still exists, and each of them only once.
C_KVBackupInstallMultiPanel::~C_KVBackupInstallMultiPanel()
{
    Shut();
}

C_KVBackupInstallMultiBehavior* C_KVBackupInstallMultiPanel::Controller() const
{
    return static_cast<C_KVBackupInstallMultiBehavior*>(m_behavior);
}

// The controller's manager comes first and the GUI's is the fallback. The result is null when
// neither is there, so callers test it.
C_KVBackupBehaviorManager* C_KVBackupInstallMultiPanel::Manager() const
{
    if (m_behavior && m_behavior->m_manager)
        return m_behavior->m_manager;
    return m_gui ? m_gui->GetBehaviorManager() : nullptr;
}

// Builds the pages and buttons first, then connects the widgets, then the core. Without a core, or
// without one of its two behaviors, it returns false with the pages already built but no answers
// connected.
bool C_KVBackupInstallMultiPanel::Init(C_KVBackupGUI* gui)
{
    kvinstall::Log(" C_KVBackupInstallPanel::Init() > init ...");
    // Set before the pages are built, because BuildFormPage passes m_gui on to the bandwidth
    // panel.
    m_gui = gui;
    if (gui) {
        m_width = gui->APP_WIDTH - 2 * gui->KVBACKUP_RIGHT_LEFT_MARGIN;
        m_height = gui->APP_HEIGHT - gui->KVBACKUP_HEADER_MARGIN - gui->KVBACKUP_FOOTER_MARGIN
            - gui->KVBACKUP_HEADER_HEIGHT - gui->KVBACKUP_TABBAR_HEIGHT - gui->KVBACKUP_FOOTER_HEIGHT;
    }
    resize(W(), H());
    m_backgroundLabel = new C_KVLabel(this);
    m_backgroundLabel->setGeometry(0, 0, W(), H());
    m_backgroundLabel->setPixmap(kvinstall::Pixmap("IDRSC_GUI_PopupBg"));
    m_backgroundLabel->setScaledContents(true);

    m_stack = new QStackedWidget(this);
    // The stack stops 60 pixels above the bottom edge, which leaves a strip for Continue, Back and
    // the proxy link at 40 pixels from the bottom, outside every page.
    m_stack->setGeometry(0, 0, W(), H() - 60);
    BuildLoginPage();
    BuildListPage();
    BuildFormPage();
    BuildErasePage();

    m_continue = new C_KVButton(tr("Continue"), this);
    m_continue->setObjectName("IDBTN_INSTALL_CONTINUE");
    m_continue->setGeometry(W() - 120, H() - 40, 100, 20);
    m_back = new C_KVButton(tr("Back"), this);
    m_back->setObjectName("IDBTN_INSTALL_BACK");
    m_back->setGeometry(20, H() - 40, 100, 20);
    m_back->hide();
    C_KVFont linkFont = kvinstall::Font("IDFONT_KVFONT_LINK");
    QFont underlined = linkFont.textFont();
    underlined.setUnderline(true);
    linkFont.setTextFont(underlined);
    m_proxy = new C_KVLink(tr("Proxy settings"), QString(), linkFont, this);
    // The width is measured with the underlined font that the link really uses, plus 4 pixels, so
    // the clickable area follows the translated text.
    m_proxy->setGeometry(30, H() - 40, QFontMetrics(underlined).horizontalAdvance(m_proxy->text()) + 4, 20);

    // Each connection converts to false when it fails. Using &= keeps the first failure while the
    // remaining connections are still made.
    bool ok = true;
    ok &= bool(connect(m_continue, &QPushButton::clicked, this, &C_KVBackupInstallMultiPanel::ButtonContinueClicked));
    // Return in the password field takes the same path as the button, including the network
    // checks.
    ok &= bool(
        connect(m_password, &QLineEdit::returnPressed, this, &C_KVBackupInstallMultiPanel::ButtonContinueClicked));
    ok &= bool(connect(m_back, &QPushButton::clicked, this, &C_KVBackupInstallMultiPanel::ButtonBackClicked));
    ok &= bool(connect(m_add, &QPushButton::clicked, this, &C_KVBackupInstallMultiPanel::ButtonListAddClicked));
    ok &= bool(connect(m_proxy, &C_KVLabel::clicked, this, &C_KVBackupInstallMultiPanel::ButtonProxyClicked));
    ok &= bool(connect(m_forgot, &C_KVLabel::clicked, this, &C_KVBackupInstallMultiPanel::ForgotLabelClicked));

    C_KVBehaviorManager* core = GetKVBehaviorManager();
    if (!core)
        return false;
    C_KVBehaviorLogin* login = core->GetBehaviorLogin();
    C_KVBehaviorAccountInfo* account = core->GetBehaviorAccountInfo();
    if (!login || !account)
        return false;
    ok &= bool(
        connect(login, &C_KVBehaviorLogin::Ret_SetCurrentUser, this, &C_KVBackupInstallMultiPanel::LoginEntered));
    ok &= bool(connect(login, &C_KVBehaviorLogin::Update_CurrentUser, this, &C_KVBackupInstallMultiPanel::UpdateLogin));
    ok &= bool(
        connect(login, &C_KVBehaviorLogin::Ret_AskAccountList, this, &C_KVBackupInstallMultiPanel::AddBackupsInfo));
    ok &= bool(connect(login, &C_KVBehaviorLogin::Ret_AskPassword, this, &C_KVBackupInstallMultiPanel::PasswordAsked));
    ok &= bool(
        connect(account, &C_KVBehaviorAccountInfo::Ret_AddAccount, this, &C_KVBackupInstallMultiPanel::BackupCreated));
    ok &= bool(connect(
        account, &C_KVBehaviorAccountInfo::Ret_RemoveAccount, this, &C_KVBackupInstallMultiPanel::BackupRemoved));
    ok &= bool(connect(
        account, &C_KVBehaviorAccountInfo::Ret_UpdateAccount, this, &C_KVBackupInstallMultiPanel::BackupUpdated));
    ok &= bool(connect(
        account, &C_KVBehaviorAccountInfo::Ret_SetCurrentAccount, this, &C_KVBackupInstallMultiPanel::EndInstall));
    ok &= bool(connect(account, &C_KVBehaviorAccountInfo::Ret_AskThisComputerInfo, this,
        &C_KVBackupInstallMultiPanel::SetThisComputerInfo));
    // Asked only after the slots are connected, so the answer reaches SetThisComputerInfo even if
    // it is emitted during this call.
    account->AskThisComputerInfo();
    return ok;
}

// Creates the sign-in page. The domain box exists only when email domains are configured, so code
// elsewhere tests m_domains before using it.
void C_KVBackupInstallMultiPanel::BuildLoginPage()
{
    m_loginPage = new QWidget(m_stack);
    m_stack->addWidget(m_loginPage);
    QWidget* page = m_loginPage;
    m_welcome
        = MakeLabel(tr("Welcome to $APP_NAME"), "IDFONT_KVFONT_WELCOMECAPTION", page, QRect(20, 20, W() - 40, 40));
    // The translator replaces the name only in customised texts: the source text is ours to complete.
    if (GetGUICenter())
        m_welcome->setText(m_welcome->text().replace("$APP_NAME", GetGUICenter()->GetApplicationName()));
    m_welcome->setAlignment(Qt::AlignCenter);
    m_messageLine = MakeLabel(QString(), "IDFONT_KVFONT_ERROR_MESSAGE", page, QRect(100, 75, W() - 200, 30));
    m_messageLine->setAlignment(Qt::AlignCenter);
    m_messageLine->setWordWrap(true);
    m_instruction = MakeLabel(tr("Enter the email address and password set up for this account."), "IDFONT_KVFONT_LINK",
        page, QRect(20, 120, W() - 40, 20));
    m_instruction->setAlignment(Qt::AlignCenter);
    m_emailLabel = MakeLabel(tr("User email address: "), "IDFONT_KVFONT_NORMAL", page, QRect(180, 200, W() - 320, 20));
    m_email = new C_KVLineEdit(page, nullptr);
    m_email->setObjectName("IDEDIT_INSTALL_EMAIL");
    m_email->setGeometry(180, 220, W() - 320, 20);
    m_passwordLabel = MakeLabel(tr("Password: "), "IDFONT_KVFONT_NORMAL", page, QRect(180, 260, W() - 320, 20));
    m_password = new C_KVLineEdit(page, m_email);
    m_password->setObjectName("IDEDIT_INSTALL_PASSWORD");
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setGeometry(180, 280, W() - 320, 20);
    // The email field shrinks to make room on one row: it runs from 180 to 380, the '@' from 380
    // to 400, and the domain box from 400 to 600. GetGUICenter() needs no further test here, as
    // HasDomains has already made it.
    if (HasDomains()) {
        m_email->resize(200, 20);
        m_at = MakeLabel("@", "IDFONT_KVFONT_NORMAL", page, QRect(380, 220, 20, 20));
        m_at->setAlignment(Qt::AlignCenter);
        m_domains = new C_KVComboBox(page);
        m_domains->setGeometry(400, 220, 200, 20);
        m_domains->addItems(GetGUICenter()->GetEmailDomains());
    }
    m_forgot = new C_KVLinkLabel(page);
    m_forgot->setFont(kvinstall::Font("IDFONT_KVFONT_LINK"));
    m_forgot->setText(tr("Forgot your password?"));
    m_forgot->setAlignment(Qt::AlignCenter);
    m_forgot->setGeometry(20, 340, W() - 40, 20);
    // In this mode the page keeps only its title and message line, and SetState names the button
    // Retry. The null test in the loop covers the '@' label and the domain box, which are made
    // only with domains.
    if (kvinstall::CoreBool("WORKS_WITH_SERVICE_CENTER")) {
        for (QWidget* one : std::initializer_list<QWidget*> {
                 m_instruction, m_forgot, m_email, m_password, m_emailLabel, m_passwordLabel, m_at, m_domains })
            if (one)
                one->hide();
    }
}

// Creates the list page without any tiles; AddBackupsInfo makes them once the account's sets are
// known.
void C_KVBackupInstallMultiPanel::BuildListPage()
{
    m_listPage = new QWidget(m_stack);
    m_stack->addWidget(m_listPage);
    m_listTitle = MakeLabel(tr("Welcome") + " " + m_currentLogin + "!", "IDFONT_KVFONT_WELCOMECAPTION", m_listPage,
        QRect(20, 20, W() - 40, 40));
    m_listTitle->setAlignment(Qt::AlignCenter);
    m_scroll = new QScrollArea(m_listPage);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setGeometry((W() - 550) / 2, 110, 540, 240);
    m_scroll->setStyleSheet("QScrollArea { background: transparent; }");
    m_scroll->viewport()->setAutoFillBackground(false);
    // Both scroll steps equal one tile's height, so each step moves the list by a whole entry.
    m_scroll->verticalScrollBar()->setSingleStep(C_KVSmallPanel::kHeight);
    m_scroll->verticalScrollBar()->setPageStep(C_KVSmallPanel::kHeight);
    // Created without a parent because setWidget hands it to the scroll area, which then owns it.
    // It starts with height 0 and PlaceTiles gives it its real height.
    m_tileBox = new QWidget;
    m_tileBox->setAutoFillBackground(false);
    m_tileBox->resize(C_KVSmallPanel::kWidth, 0);
    m_scroll->setWidget(m_tileBox);
    m_countLine = MakeLabel(QString(), "IDFONT_KVFONT_INFO", m_listPage, QRect((W() - 550) / 2, 360, 550, 20));
    m_add = new C_KVButton(tr("Add New Backup"), m_listPage);
    m_add->setObjectName("IDBTN_INSTALL_ADD");
    // The width follows the translated caption and the button is placed from its right edge, so a
    // longer text grows to the left.
    const int addWidth = m_add->getTextWidth() + 20;
    m_add->setGeometry(W() - 20 - addWidth, H() - 100, addWidth, 20);
}

// One form serves both creating and taking over a set. The title starts empty, and SetState fills
// in the title and name and shows or hides the bandwidth row on each entry.
void C_KVBackupInstallMultiPanel::BuildFormPage()
{
    m_formPage = new QWidget(m_stack);
    m_stack->addWidget(m_formPage);
    QWidget* page = m_formPage;
    m_formTitle = MakeLabel(QString(), "IDFONT_KVFONT_WELCOMECAPTION", page, QRect(20, 20, W() - 40, 40));
    m_formNote = MakeLabel(tr("These settings can also be changed after the backup starts."), "IDFONT_KVFONT_NORMAL",
        page, QRect(20, 70, W() - 40, 20));
    const struct {
        const char* text;
        int y;
    } column[] = { { "Backup name:", 120 }, { "File selection:", 210 }, { "Bandwidth:", 310 } };
    for (const auto& one : column) {
        C_KVLabel* label = MakeLabel(tr(one.text), "IDFONT_KVFONT_BOLD", page, QRect(40, one.y, 180, 20));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The bandwidth caption is recognised by its y position, because it must be hidden
        // together with its panel on a take-over. Moving that row means changing the 310 in the
        // table and in this test together.
        if (one.y == 310)
            m_bandwidthLabel = label;
    }
    m_name = new C_KVLineEdit(page, nullptr);
    m_name->setObjectName("IDEDIT_INSTALL_NAME");
    m_name->setGeometry(230, 120, W() - 450, 20);
    MakeLabel(tr("Helps identify this backup before restoring on another PC."), "IDFONT_KVFONT_INFO", page,
        QRect(230, 145, W() - 250, 20));
    C_KVFont normal = kvinstall::Font("IDFONT_KVFONT_NORMAL");
    m_automatic = new C_KVRadioButton(tr("Automatic backup of all important files"), normal, page);
    m_automatic->setGeometry(230, 210, W() - 250, 20);
    m_automatic->setChecked(true);
    m_manual = new C_KVRadioButton(tr("Manual selection"), normal, page);
    m_manual->setGeometry(230, 240, W() - 250, 20);
    m_bandwidth = new C_KVConfPanelCPUBandwidth(page);
    m_bandwidth->Init(m_gui, 0, 0, 10);
    m_bandwidth->setGeometry(230, 310, W() - 240, 80);
}

// Only the fixed texts are made here. DelButtonClicked adds the tile that shows which set is about
// to be erased.
void C_KVBackupInstallMultiPanel::BuildErasePage()
{
    m_erasePage = new QWidget(m_stack);
    m_stack->addWidget(m_erasePage);
    MakeLabel(tr("Erase Backup?"), "IDFONT_KVFONT_WELCOMECAPTION", m_erasePage, QRect(20, 20, W() - 40, 40));
    MakeLabel(tr("Are you sure you want to permanently erase the selected backup?"), "IDFONT_KVFONT_NORMAL",
        m_erasePage, QRect(20, 100, W() - 40, 20));
}

// Can run more than once: the tile list is emptied and m_eraseTile is reset to null, so a later
// call, such as the destructor's, deletes nothing twice.
bool C_KVBackupInstallMultiPanel::Shut()
{
    ClearTiles();
    m_sets.clear();
    delete m_eraseTile;
    m_eraseTile = nullptr;
    return true;
}

bool C_KVBackupInstallMultiPanel::HasDomains() const
{
    return GetGUICenter() && !GetGUICenter()->GetEmailDomains().isEmpty();
}

// Returns the full login as the core expects it. With a domain box, the typed part and the chosen
// domain are joined with '@'; without one, the field's text is used unchanged.
QString C_KVBackupInstallMultiPanel::TypedLogin() const
{
    QString login = m_email ? m_email->text() : QString();
    if (m_domains)
        login += "@" + m_domains->currentText();
    return login;
}

void C_KVBackupInstallMultiPanel::BringForward()
{
    if (m_gui)
        m_gui->ShowGUI();
}

// Call this after Init, since SetState uses the widgets made there. It must set the start reason
// and first state beforehand, because SetState reads both.
void C_KVBackupInstallMultiPanel::SetInitState(e_KVStart start)
{
    m_startReason = start;
    m_firstState = KVINSTALLMULTI_LOGIN;
    SetState(KVINSTALLMULTI_LOGIN, false);
}

void C_KVBackupInstallMultiPanel::SetPanelEnabled(bool enabled)
{
    setEnabled(enabled);
}

void C_KVBackupInstallMultiPanel::Popup(const QString& text, e_KVMessageBoxIcon icon)
{
    kvinstall::ShowPopup(this, m_gui, text, icon);
}

void C_KVBackupInstallMultiPanel::RetryLogin()
{
    ButtonContinueClicked();
}

// Shows the page for a state and resets what depends on it. The back flag matters only for an
// empty list: it tells a user who is leaving the new-set form from one who has just arrived at the
// list. A first-state entry also ends the session data at the bottom of this method.
void C_KVBackupInstallMultiPanel::SetState(e_KVBackupInstallMultiState state, bool back)
{
    m_state = state;
    // Common defaults for the buttons; the cases below change only what differs. Without this
    // reset, a button hidden by the previous state would stay hidden.
    m_back->show();
    m_continue->show();
    m_continue->setText(tr("Continue"));
    m_proxy->hide();
    switch (state) {
    case KVINSTALLMULTI_LOGIN:
        if (m_startReason == KVSTART_INSTALL_NO_LOGIN)
            BringForward();
        m_stack->setCurrentWidget(m_loginPage);
        m_email->setFocus();
        if (kvinstall::CoreBool("WORKS_WITH_SERVICE_CENTER"))
            m_continue->setText(tr("Retry"));
        break;
    case KVINSTALLMULTI_LIST:
        if (m_startReason == KVSTART_INSTALL_NO_BACKUP) {
            BringForward();
            m_back->hide();
        }
        // An empty list is normally skipped. Going back leads to the login page, since sending the
        // user to the new-set form again would trap them there. Going forward leads to that form
        // if the account has room. With no room left, the empty list page is shown with its count
        // message.
        if (m_sets.isEmpty()) {
            if (back) {
                SetState(KVINSTALLMULTI_LOGIN, false);
                // The nested call has already set the state, page and buttons, so going on would
                // put the list page on top of them.
                return;
            }
            if (m_remaining != 0) {
                SetState(KVINSTALLMULTI_NEW, false);
                return;
            }
        }
        m_stack->setCurrentWidget(m_listPage);
        m_continue->hide();
        if (!m_tiles.isEmpty())
            m_tiles.first()->setFocus();
        break;
    case KVINSTALLMULTI_NEW:
        m_automatic->setChecked(true);
        if (m_startReason == KVSTART_INSTALL_NO_BACKUP) {
            BringForward();
            // Back is hidden only when there is no set to go back to. With sets in the list, the
            // user may still return and pick one.
            if (m_sets.isEmpty())
                m_back->hide();
        }
        // The name is worked out on every entry, so it takes account of sets removed since the
        // last visit and replaces earlier typing.
        m_name->setText(DefaultBackupName());
        m_formTitle->setText(tr("Create a new Backup for this PC"));
        m_bandwidthLabel->show();
        m_bandwidth->show();
        m_stack->setCurrentWidget(m_formPage);
        break;
    case KVINSTALLMULTI_TAKEOVER:
        // The form shows the name without its timestamp; UpdateBackup puts a new one on when the
        // form is sent.
        m_name->setText(m_gui ? m_gui->FormatBackupNameWithoutTimestamp(m_selected.name) : m_selected.name);
        m_formTitle->setText(tr("Restore a Backup on this PC"));
        // The take-over form offers no bandwidth choice, so the caption and panel are hidden
        // together. The new-set state shows them again.
        m_bandwidthLabel->hide();
        m_bandwidth->hide();
        m_stack->setCurrentWidget(m_formPage);
        break;
    case KVINSTALLMULTI_ERASE:
        m_stack->setCurrentWidget(m_erasePage);
        break;
    }
    // Returning to the first state drops the login and the sets, so the next sign-in starts
    // afresh. The tiles stay until AddBackupsInfo clears them, out of sight on the list page.
    if (m_state == m_firstState) {
        m_currentLogin.clear();
        m_sets.clear();
        m_back->hide();
        m_continue->show();
        m_proxy->setVisible(!kvinstall::CoreBool("WORKS_WITH_SERVICE_CENTER"));
    }
}

void C_KVBackupInstallMultiPanel::ButtonContinueClicked()
{
    m_retryTimer->stop();
    // Disabled before anything else, so a second click cannot send the same request twice. Each
    // early exit must enable the panel again; once a request is out, the answering slot does it.
    SetPanelEnabled(false);
    const C_KVBackupBehaviorManager* manager = Manager();
    // With no manager to ask, the network counts as online and the request itself will show
    // whether it works.
    const e_KVNetworkStatus status = manager ? manager->GetConnexionStatus() : KVNETSTATUS_ONLINE;
    // Tested before the general check, because this status is also different from online and would
    // otherwise get the message about a missing connection.
    if (status == KVNETSTATUS_UNUSABLE) {
        Popup(tr("The server is under maintenance.\nPlease, retry later."), KVMSGBOX_WARNING);
        SetPanelEnabled(true);
        return;
    }
    if (status != KVNETSTATUS_ONLINE) {
        Popup(tr("No internet connexion available\ncannot continue."), KVMSGBOX_WARNING);
        SetPanelEnabled(true);
        return;
    }
    switch (m_state) {
    case KVINSTALLMULTI_LOGIN:
        EnterLogin();
        break;
    case KVINSTALLMULTI_NEW:
        CreateBackup();
        break;
    case KVINSTALLMULTI_TAKEOVER:
        UpdateBackup();
        break;
    case KVINSTALLMULTI_ERASE:
        RemoveBackup();
        break;
    default:
        kvinstall::Err(
            "C_KVBackupInstallMultiPanel::ButtonContinueClicked() invalid state : " + QString::number(m_state));
        SetPanelEnabled(true);
        break;
    }
}

void C_KVBackupInstallMultiPanel::Fail(const QString& text)
{
    Popup(text, KVMSGBOX_WARNING);
}

// Checks the typed login and stores it in m_currentLogin only if every rule holds; on failure that
// field stays empty. Returns 0 for success or a code for the first broken rule, after telling the
// user. The order matters: an empty login gets its own message instead of the one about length.
int C_KVBackupInstallMultiPanel::CheckLogin()
{
    m_currentLogin.clear();
    const QString login = TypedLogin();
    // The switch only lowers the shortest length: the character and domain rules still hold.
    const int shortest = kvinstall::Switch("ALLOW_LOGIN_PASS_BELOW_6_CHAR") ? 1 : 6;
    int code = 0;
    QString message;
    if (login.isEmpty()) {
        code = 5;
        message = tr("No login entered.");
    } else if (login.size() < shortest || login.size() > 50) {
        code = 1;
        message = tr("Login length must be between 6 and 50 characters.");
    } else if (!kvinstall::LoginCharsAllowed(login)) {
        code = 2;
        message = tr("Unauthorized characters in the Login.");
    } else if (HasDomains()) {
        const QStringList domains = GetGUICenter()->GetEmailDomains();
        // Takes everything after the first '@': if it is at index 3, mid(4) returns the domain.
        // Without an '@', indexOf gives -1 and mid(0) returns the whole login, which then has to
        // match a domain itself.
        const QString domain = login.mid(login.indexOf('@') + 1);
        if (!domains.contains(domain)) {
            code = 6;
            message = tr("Your email must belong to the following domain :\n\n");
            for (const QString& one : domains)
                message += "@" + one + "\n";
        }
    }
    if (code) {
        kvinstall::Log(kClass + "CheckLogin() > Error : Bad Login");
        Fail(message);
        return code;
    }
    m_currentLogin = login;
    return 0;
}

// Must run after CheckLogin, since it compares the password with m_currentLogin. As there, the
// result is stored only on success and the first broken rule decides the message and code.
int C_KVBackupInstallMultiPanel::CheckPassword()
{
    m_passwordText.clear();
    const QString password = m_password->text();
    const int shortest = kvinstall::Switch("ALLOW_LOGIN_PASS_BELOW_6_CHAR") ? 1 : 6;
    int code = 0;
    QString message;
    if (password.isEmpty()) {
        code = 5;
        message = tr("No password entered.");
    } else if (password.size() < shortest || password.size() > 32) {
        code = 2;
        message = tr("Password length must be between 6 and 32 characters.");
    } else if (!kvinstall::PasswordCharsAllowed(password)) {
        code = 3;
        message = tr("Unauthorized characters in the Password.");
    } else if (password == m_currentLogin) {
        code = 4;
        message = tr("Password must differs from Login.");
    }
    if (code) {
        kvinstall::Log(kClass + "CheckPassword() > Error : Bad Password");
        Fail(message);
        return code;
    }
    m_passwordText = password;
    return 0;
}

// Trims the name and writes it back to the field, so the user sees exactly what is checked. A
// valid name is left in m_checkedName, which CreateBackup and UpdateBackup read; the longest one
// accepted has 49 characters.
int C_KVBackupInstallMultiPanel::CheckBackupName()
{
    m_checkedName.clear();
    const QString name = m_name->text().trimmed();
    m_name->setText(name);
    if (name.isEmpty()) {
        Fail(tr("Backup name must be at least one character."));
        return 1;
    }
    if (name.size() >= 50) {
        Fail(tr("Backup name maximum character."));
        return 1;
    }
    if (!kvinstall::NameCharsAllowed(name)) {
        Fail(kvinstall::ForbiddenNameMessage());
        return 2;
    }
    m_checkedName = name;
    return 0;
}

// Builds on this computer's name and the current m_sets, so both should be filled in before the
// form opens. The lambda gives the helper the GUI's timestamp-free form of a name, or the name
// unchanged when there is no GUI.
QString C_KVBackupInstallMultiPanel::DefaultBackupName() const
{
    return kvinstall::FreeBackupName(m_thisComputer.computerName, m_sets,
        [this](const QString& name) { return m_gui ? m_gui->FormatBackupNameWithoutTimestamp(name) : name; });
}

void C_KVBackupInstallMultiPanel::EnterLogin()
{
    // The || stops at the first failure, so the user gets one popup, and CheckPassword runs only
    // once m_currentLogin is valid.
    if (CheckLogin() != 0 || CheckPassword() != 0) {
        SetPanelEnabled(true);
        return;
    }
    C_KVBehaviorManager* core = GetKVBehaviorManager();
    if (!core) {
        SetPanelEnabled(true);
        return;
    }
    m_loginInfo.login = m_currentLogin;
    m_loginInfo.password = m_passwordText;
    core->GetBehaviorLogin()->SetCurrentUser(m_loginInfo);
}

// Handles the answer to SetCurrentUser. On success the panel stays disabled, because the list
// request follows at once and AddBackupsInfo enables the panel when that is answered.
void C_KVBackupInstallMultiPanel::LoginEntered(e_KVLoginError result, s_KVLoginInfo record)
{
    // The answer to the manager's own log-in dialog is not this page's.
    if (m_behavior && m_behavior->m_relogin) {
        // The flag covers one answer only. Clearing it here lets the next answer be handled as
        // this page's own.
        m_behavior->m_relogin = false;
        return;
    }
    if (result != KVLOGIN_OK) {
        kvinstall::Log(kClass + "LoginEntered() > Error : Invalid login");
        LoginError(result);
        SetPanelEnabled(true);
        return;
    }
    // Replaces the typed login data with the record from the core; AddBackupsInfo later adds the
    // set count and limit to it.
    m_loginInfo = std::move(record);
    if (C_KVBehaviorManager* core = GetKVBehaviorManager())
        core->GetBehaviorLogin()->AskAccountList();
}

// Fills the login page from a record the core announces. It changes the state but not the visible
// page, which is why ButtonBackClicked has a case for the login state.
void C_KVBackupInstallMultiPanel::UpdateLogin(const s_KVLoginInfo& record)
{
    m_loginInfo = record;
    const int at = record.login.indexOf('@');
    // Splits the login to fit the two widgets: with '@' at index 3, left(3) goes to the field and
    // mid(4) to the box. If the domain is not listed, findText returns -1 and the box is left
    // without a selection.
    if (m_domains && at >= 0) {
        m_email->setText(record.login.left(at));
        m_domains->setCurrentIndex(
            m_domains->findText(record.login.mid(at + 1), Qt::MatchExactly | Qt::MatchCaseSensitive));
    } else {
        m_email->setText(record.login);
    }
    // The stored password is never shown again: the user types it to sign in.
    m_password->clear();
    m_state = KVINSTALLMULTI_LOGIN;
}

// Deletes the tiles and empties the list together, so no pointer to a deleted tile remains.
void C_KVBackupInstallMultiPanel::ClearTiles()
{
    qDeleteAll(m_tiles);
    m_tiles.clear();
}

// Passes the set to the main panel's behavior. A missing manager, or a behavior of another type,
// gives null and the header is left as it was.
void C_KVBackupInstallMultiPanel::ShowAccountOnHeader(const s_KVBackupInfo& set)
{
    C_KVBackupBehaviorManager* manager = Manager();
    auto* main
        = manager ? dynamic_cast<C_KVBackupMainPanelBehavior*>(manager->GetBehaviorByType(KVGUITYPE_MAIN)) : nullptr;
    if (main)
        main->SetAccountInfo(set);
}

// Rebuilds the list from the core's answer. Old sets and tiles go first, even on an error, so
// entries of an earlier account cannot remain. The sets, the remaining count and the tile
// positions must be ready before SetState, which uses them to choose between the list and the
// new-set form.
void C_KVBackupInstallMultiPanel::AddBackupsInfo(e_KVLoginError result, QList<s_KVBackupInfo> sets, int accountMax,
    bool unlimited, ulong64 sizeMax, ulong64 sizeFree)
{
    m_sets.clear();
    ClearTiles();
    if (result != KVLOGIN_OK) {
        kvinstall::Log(kClass + "AddBackupsInfo() > Error : cannot get backup list");
        LoginError(result);
        SetPanelEnabled(true);
        return;
    }
    // Carries only the account-wide figures for the header. A selected set's own data replaces
    // them later through ShowAccountOnHeader.
    s_KVBackupInfo figures;
    figures.quota = sizeMax;
    figures.free = sizeFree;
    figures.limited = !unlimited;
    C_KVBackupBehaviorManager* manager = Manager();
    if (auto* main
        = manager ? dynamic_cast<C_KVBackupMainPanelBehavior*>(manager->GetBehaviorByType(KVGUITYPE_MAIN)) : nullptr) {
        main->SetAccountInfo(figures);
        main->SetLicenseUnlimited(unlimited);
    }
    for (int i = 0; i < sets.size(); ++i) {
        m_sets << sets[i];
        auto* tile = new C_KVSmallPanel(m_tileBox);
        tile->Init(m_gui);
        tile->SetInfos(sets[i]);
        // The tile's index equals the position in m_sets. Its button signals send it back, and the
        // click handlers use it to find the set.
        tile->SetIndex(i);
        tile->move(0, C_KVSmallPanel::kHeight * i);
        connect(tile, &C_KVSmallPanel::ButtonClickedSignal, this, &C_KVBackupInstallMultiPanel::ButtonRestoreClicked);
        connect(tile, &C_KVSmallPanel::DelButtonClickedSignal, this, &C_KVBackupInstallMultiPanel::DelButtonClicked);
        tile->show();
        m_tiles << tile;
    }
    m_loginInfo.count = sets.size();
    m_loginInfo.quota = accountMax;
    m_accountMax = accountMax;
    // A maximum below 1 means no limit. Otherwise the rest is a plain difference: a maximum of 5
    // with 3 sets leaves 2.
    m_remaining = accountMax < 1 ? kUnlimitedSets : accountMax - sets.size();
    // Prefers the login typed in this session and falls back to the core's record, as no login has
    // been typed when the list arrives without the login page.
    if (!m_currentLogin.isEmpty() || !m_loginInfo.login.isEmpty())
        m_listTitle->setText(
            tr("Welcome") + " " + (m_currentLogin.isEmpty() ? m_loginInfo.login : m_currentLogin) + "!");
    UpdateCount();
    PlaceTiles();
    SetState(KVINSTALLMULTI_LIST, false);
    SetPanelEnabled(true);
}

// Keeps the Add button and the count line in step with m_remaining, so call it after each change
// to that number. Add disappears only when a real limit, 1 or more, is used up.
void C_KVBackupInstallMultiPanel::UpdateCount()
{
    if (m_accountMax >= 1 && m_remaining < 1) {
        m_add->hide();
        m_countLine->setText(tr("This account cannot hold any more backups."));
        m_countLine->show();
        return;
    }
    m_add->show();
    m_countLine->setVisible(m_accountMax >= 0);
    m_countLine->setText(tr("You can add %1 more backups to this account.").arg(m_remaining));
}

// Gives each tile the index and position of its place in the list. After a removal, the tiles
// behind the gap would otherwise still report their old index and a click would select the wrong
// set.
void C_KVBackupInstallMultiPanel::PlaceTiles()
{
    for (int i = 0; i < m_tiles.size(); ++i) {
        m_tiles[i]->SetIndex(i);
        m_tiles[i]->move(0, C_KVSmallPanel::kHeight * i);
    }
    // The scroll area works from this widget's size, so the height must follow the tile count for
    // every entry to be reachable.
    m_tileBox->resize(C_KVSmallPanel::kWidth, C_KVSmallPanel::kHeight * m_tiles.size());
    m_tileBox->show();
}

void C_KVBackupInstallMultiPanel::ButtonRestoreClicked(int index)
{
    // The index comes from a signal, and m_sets may have been emptied by a return to the first
    // state, so one outside the list is ignored.
    if (index < 0 || index >= m_sets.size())
        return;
    m_selected = m_sets[index];
    ShowAccountOnHeader(m_selected);
    SetState(KVINSTALLMULTI_TAKEOVER, false);
}

// Remembers both the set and its index: the set goes into the request, and the index lets
// BackupRemoved find the right entry among sets with the same name.
void C_KVBackupInstallMultiPanel::DelButtonClicked(int index)
{
    if (index < 0 || index >= m_sets.size())
        return;
    m_selected = m_sets[index];
    m_selectedIndex = index;
    ShowAccountOnHeader(m_selected);
    // Drops the tile of an earlier choice, so the page shows just one. The signal comes from a
    // list tile and not from this one, so the sender is not deleted during its own signal.
    delete m_eraseTile;
    m_eraseTile = new C_KVSmallPanel(m_erasePage);
    m_eraseTile->Init(m_gui);
    m_eraseTile->SetInfos(m_selected);
    // This tile only shows what will be erased. The wizard's Continue and Back buttons confirm or
    // cancel.
    m_eraseTile->SetButtonsVisible(false);
    m_eraseTile->move((W() - C_KVSmallPanel::kWidth) / 2, H() / 2 - 40);
    m_eraseTile->show();
    SetState(KVINSTALLMULTI_ERASE, false);
}

void C_KVBackupInstallMultiPanel::ButtonListAddClicked()
{
    SetState(KVINSTALLMULTI_NEW, false);
}

// The forms and the erase page go back to the list with the back flag set, so an empty list leads
// on to the login page.
void C_KVBackupInstallMultiPanel::ButtonBackClicked()
{
    switch (m_state) {
    case KVINSTALLMULTI_LIST:
        SetState(KVINSTALLMULTI_LOGIN, true);
        break;
    case KVINSTALLMULTI_NEW:
    case KVINSTALLMULTI_TAKEOVER:
    case KVINSTALLMULTI_ERASE:
        SetState(KVINSTALLMULTI_LIST, true);
        break;
    case KVINSTALLMULTI_LOGIN:
        // A current-user update made the state the login one under another page: show that page.
        SetState(KVINSTALLMULTI_LOGIN, true);
        break;
    default:
        kvinstall::Err("C_KVBackupInstallMultiPanel::ButtonBackClicked() invalid state : " + QString::number(m_state));
        break;
    }
}

// Sends the request for a new set. BackupCreated receives the answer, ends the wizard or reports
// the error, and enables the panel.
void C_KVBackupInstallMultiPanel::CreateBackup()
{
    if (CheckBackupName() != 0) {
        SetPanelEnabled(true);
        return;
    }
    if (kvinstall::Switch("TIMESTAMP_BACKUP_POINT")) {
        for (const s_KVBackupInfo& set : m_sets) {
            const int hash = set.name.indexOf('#');
            // Compares the part after the first '#': in "12#Office" it is at index 2 and mid(3)
            // gives "Office". Names without '#' (-1) or starting with it (0) are skipped.
            if (hash > 0 && set.name.mid(hash + 1) == m_checkedName) {
                kvinstall::Log("C_KVBackupInstallMultiPanel::CreateBackup() > Backup name already exists");
                Fail(tr("Backup name already exists"));
                SetPanelEnabled(true);
                return;
            }
        }
    }
    m_selected.name = m_gui ? m_gui->CreateBackupNameWithTimestamp(m_checkedName) : m_checkedName;
    m_selected.computer = m_thisComputer;
    // Stored before the request is sent, because the controller's EndInstall reads these choices
    // when the answer arrives. A new set is always reported as new or empty.
    if (Controller())
        Controller()->SetOptions(m_automatic->isChecked(), true);
    if (C_KVBehaviorManager* core = GetKVBehaviorManager())
        core->GetBehaviorAccountInfo()->AddAccount(m_selected);
}

// Takes over the selected set by changing its name and computer on a copy. The request needs the
// untouched m_selected as well, as the old side of the change.
void C_KVBackupInstallMultiPanel::UpdateBackup()
{
    if (CheckBackupName() != 0) {
        SetPanelEnabled(true);
        return;
    }
    s_KVBackupInfo taken = m_selected;
    taken.name = m_gui ? m_gui->CreateBackupNameWithTimestamp(m_checkedName) : m_checkedName;
    taken.computer = m_thisComputer;
    if (Controller())
        Controller()->SetOptions(m_automatic->isChecked(), m_selected.used == 0);
    if (C_KVBehaviorManager* core = GetKVBehaviorManager())
        core->GetBehaviorAccountInfo()->UpdateAccount(m_selected, taken);
}

void C_KVBackupInstallMultiPanel::RemoveBackup()
{
    if (C_KVBehaviorManager* core = GetKVBehaviorManager())
        core->GetBehaviorAccountInfo()->RemoveAccount(m_selected);
}

// Maps an account error to a popup. The caller supplies the texts for an existing name and for all
// remaining errors, since these depend on the operation.
void C_KVBackupInstallMultiPanel::AccountError(e_KVAccountError result, const QString& named, const QString& other)
{
    switch (result) {
    case KVACCOUNT_NO_INTERNET:
        Fail(tr("No Internet connection."));
        break;
    case KVACCOUNT_MAINTENANCE:
        Fail(tr("The server is under maintenance.\nPlease, retry later."));
        break;
    case KVACCOUNT_NAME_EXISTS:
        Fail(named);
        break;
    default:
        Fail(other);
        break;
    }
}

// On success the controller gets the set as the core returned it, not the local m_selected. The
// panel is enabled on both paths, so after a failure the user can correct the name and try again.
void C_KVBackupInstallMultiPanel::BackupCreated(e_KVAccountError result, const s_KVBackupInfo& set)
{
    if (result == KVACCOUNT_OK) {
        if (Controller())
            Controller()->EndInstall(set);
    } else {
        kvinstall::Log(kClass + "CreateBackup() > Error : cannot create backup");
        AccountError(result, tr("This backup name is already use."), tr("Cannot create the backup."));
    }
    SetPanelEnabled(true);
}

void C_KVBackupInstallMultiPanel::BackupUpdated(e_KVAccountError result, const s_KVBackupInfo& set)
{
    if (result == KVACCOUNT_OK) {
        if (Controller())
            Controller()->EndInstall(set);
    } else {
        kvinstall::Log(kClass + "BackupUpdated() > Error : cannot update backup");
        AccountError(result, tr("This backup name is already use."), tr("Cannot restore the backup."));
    }
    SetPanelEnabled(true);
}

void C_KVBackupInstallMultiPanel::BackupRemoved(e_KVAccountError result, s_KVBackupInfo set)
{
    // On an error the state is left alone, so the user stays on the erase page and can retry or go
    // back.
    if (result != KVACCOUNT_OK) {
        kvinstall::Log(kClass + "BackupRemoved() > Error : cannot remove backup");
        AccountError(result, tr("Cannot remove the backup."), tr("Cannot remove the backup."));
        SetPanelEnabled(true);
        return;
    }
    // Only the erased entry goes: the one chosen, when it still names this set, else the first that
    // does. Other sets of the same name stay.
    auto same = [&set](const s_KVBackupInfo& one) {
        return one.name == set.name && one.computer.machineID == set.computer.machineID;
    };
    int gone = -1;
    // The index is trusted only if it still points to a set with the same name and machine,
    // because the list may have been rebuilt while the request was out.
    if (m_selectedIndex >= 0 && m_selectedIndex < m_sets.size() && same(m_sets[m_selectedIndex]))
        gone = m_selectedIndex;
    for (int i = 0; gone < 0 && i < m_sets.size(); ++i)
        if (same(m_sets[i]))
            gone = i;
    // The choice is used up; a later removal answer must not match against this old index.
    m_selectedIndex = -1;
    if (gone >= 0) {
        // The set and its tile go together to keep both lists parallel. A place becomes free as
        // well: with none left before, m_remaining goes from 0 to 1 and UpdateCount shows Add
        // again.
        m_sets.removeAt(gone);
        delete m_tiles.takeAt(gone);
        ++m_remaining;
        UpdateCount();
        PlaceTiles();
    }
    // If that was the last set, SetState moves on to the new-set form.
    SetState(KVINSTALLMULTI_LIST, false);
    SetPanelEnabled(true);
}

// Receives the reply to the SetCurrentAccount call made by the controller's EndInstall. By then
// the wizard has ended, and calling the controller from here would send that request again.
void C_KVBackupInstallMultiPanel::EndInstall(e_KVAccountError, const s_KVBackupInfo&) { }

// Supplies the computer data that DefaultBackupName and both set requests use, in answer to the
// question asked at the end of Init.
void C_KVBackupInstallMultiPanel::SetThisComputerInfo(s_computerInfo computer)
{
    m_thisComputer = std::move(computer);
}

void C_KVBackupInstallMultiPanel::LoginError(e_KVLoginError result)
{
    // Switches on an int so that the bare code 200 can share the message for a failed login. Codes
    // without a case show no popup.
    switch (int(result)) {
    case KVLOGIN_FAILED:
    case 200:
        Fail(tr("This is an invalid Login."));
        break;
    case KVLOGIN_EXISTS:
        Fail(tr("Login already exists."));
        break;
    case KVLOGIN_EMAIL_USED:
        Fail(tr("This email is already used."));
        break;
    case KVLOGIN_NOT_AVAILABLE:
        Popup("Internal Error : functionality absent", KVMSGBOX_CRITICAL);
        break;
    case KVLOGIN_NO_INTERNET:
        Fail(tr("No Internet connection."));
        break;
    case KVLOGIN_MAINTENANCE:
        Fail(tr("The server is under maintenance.\nPlease, retry later."));
        break;
    default:
        break;
    }
}

// Opens the configured web page if link mode is on and an address is set; otherwise it asks for
// the email in a dialog and sends the request through the core.
void C_KVBackupInstallMultiPanel::ForgotLabelClicked()
{
    const QString url = kvinstall::CustoString("FORGOT_PASSWORD_URL");
    if (kvinstall::Switch("FORGOT_PASSWORD_URL_LINK_MODE") && !url.isEmpty()) {
        C_KVLink link(QString(), url, this);
        link.GoTuUrl();
        return;
    }
    QString address = TypedLogin();
    const bool ask = C_KVBackupLostPasswordDlg::Ask(m_gui, &address);
    // Kept because the core's answer carries only a result code, and PasswordAsked needs the
    // address for its message.
    m_lostEmail = address;
    if (!ask)
        return;
    if (C_KVBehaviorManager* core = GetKVBehaviorManager())
        core->GetBehaviorLogin()->AskPassword(address);
}

// The shared helper chooses the message for the result, and the lambda makes it appear through
// this panel's own Popup.
void C_KVBackupInstallMultiPanel::PasswordAsked(e_KVLoginError result)
{
    kvinstall::TellPasswordAnswer(
        [this](const QString& text, e_KVMessageBoxIcon icon) { Popup(text, icon); }, result, m_lostEmail, kClass);
}

void C_KVBackupInstallMultiPanel::ButtonProxyClicked()
{
    kvinstall::RunProxyDialog(this, m_gui);
}
