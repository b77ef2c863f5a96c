/*
 * Runs an install wizard with three pages: a choice, a form for a new account and a form for an
 * existing one. Init() creates the widgets of all pages at once as children of one panel, and
 * SetCurrentInstallPanel() switches page by hiding them all and showing one group. The submit
 * slots check the typed text and then pass the request to the controller. While a request runs,
 * the enabled state of the buttons or of the whole panel blocks a second one, so code that ends a
 * request has to restore it.
 */
#include "gui/install/C_KVBackupInstallTovelPanel.h"

#include "behavior/C_KVBehaviorLogin.h"
#include "behavior/C_KVBehaviorManager.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/install/C_KVBackupInstallTovelPanelBehavior.h"
#include "gui/install/KVInstallChecks.h"
#include "gui/install/KVInstallKit.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVComboBox.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVLink.h"

#include <QLineEdit>
#include <QTimer>

namespace {

const QString kClass = QStringLiteral("C_KVBackupInstallTovelPanel::");
const QString kBase = QStringLiteral(" C_KVBackupInstallPanel::");

// Runs on text that is already translated, so a translation can put the name wherever its grammar
// needs it. Without a GUI centre the text comes back unchanged.
QString WithAppName(QString text)
{
    if (GetGUICenter())
        text.replace(QStringLiteral("$APP_NAME"), GetGUICenter()->GetApplicationName());
    return text;
}

} // namespace

C_KVBackupInstallTovelPanel::C_KVBackupInstallTovelPanel()
{
    setObjectName("IDPANEL_INSTALL");
}

C_KVBackupInstallTovelPanel::~C_KVBackupInstallTovelPanel()
{
    // Shut() may have run before; it leaves its pointers null, so this second pass deletes nothing
    // twice.
    Shut();
}

C_KVBackupInstallTovelPanelBehavior* C_KVBackupInstallTovelPanel::Controller() const
{
    // The cast is not checked at run time: m_behavior must be null or point to this panel's own
    // kind of controller. Null stays null, and the callers test for it.
    return static_cast<C_KVBackupInstallTovelPanelBehavior*>(m_behavior);
}

// Builds the whole wizard and opens the choice page. A false result means that the login behaviour
// could not be connected; the widgets exist by then all the same.
bool C_KVBackupInstallTovelPanel::Init(C_KVBackupGUI* gui)
{
    kvinstall::Log(kBase + "Init() > init ...");
    m_gui = gui;
    if (gui) {
        m_width = gui->APP_WIDTH;
        m_height = gui->APP_HEIGHT;
    }
    const int W = m_width;
    const int m = gui ? gui->KVBACKUP_RIGHT_LEFT_MARGIN : 0;
    // The height left over once the margins, header, tab bar and footer are taken off the window's
    // height. Without a main window there is nothing to subtract from, so a fixed 474 is used.
    const int H = gui ? m_height - gui->KVBACKUP_HEADER_MARGIN - gui->KVBACKUP_FOOTER_MARGIN
            - gui->KVBACKUP_HEADER_HEIGHT - gui->KVBACKUP_TABBAR_HEIGHT - gui->KVBACKUP_FOOTER_HEIGHT
                      : 474;
    resize(W - 2 * m, H);
    // An empty font name selects the label's default font; any other name is looked up in the
    // skin.
    const auto label = [this](const QString& text, const QString& font, const QRect& place) {
        auto* made = font.isEmpty() ? new C_KVLabel(text, this) : new C_KVLabel(text, kvinstall::Font(font), this);
        made->setGeometry(place);
        return made;
    };
    // Buttons and fields take the skin's text font: the default one does not fit their heights.
    const C_KVFont skinText = kvinstall::Font("IDFONT_KVFONT_NORMAL");
    const QFont text = skinText.textFont();
    // Sets the normal and the mouse-over font alike, so the caption does not change its font under
    // the pointer.
    const auto button = [this, skinText](const QString& caption, const QRect& place) {
        auto* made = new C_KVButton(caption, this);
        made->m_font = skinText;
        made->m_fontMouseOver = skinText;
        made->setGeometry(place);
        return made;
    };
    const auto field = [this, text](const QRect& place, bool masked) {
        auto* made = new QLineEdit(this);
        made->setFont(text);
        made->setGeometry(place);
        if (masked)
            made->setEchoMode(QLineEdit::Password);
        return made;
    };
    const QString bold = QStringLiteral("IDFONT_KVFONT_BOLD_INSTALL");
    const QString normal = QStringLiteral("IDFONT_KVFONT_NORMAL");

    m_backgroundPixmap = kvinstall::Pixmap("IDRSC_GUI_PopupBg");
    // Must stay the first widget made: it covers the whole panel, and Qt draws later siblings
    // above earlier ones. Created later, it would hide the widgets made before it.
    m_background = label(QString(), QString(), QRect(0, 0, W - 2 * m, H));
    m_background->setPixmap(m_backgroundPixmap);
    m_background->setScaledContents(true);
    m_welcome = label(WithAppName(tr("Welcome to $APP_NAME")), QStringLiteral("IDFONT_KVFONT_WELCOMECAPTION"),
        QRect(0, 10, W - 10, 35));
    m_welcome->setAlignment(Qt::AlignCenter);
    m_messageLine
        = label(QString(), QStringLiteral("IDFONT_KVFONT_ERROR_MESSAGE"), QRect(100, 360, W - 2 * m - 200, 30));
    m_messageLine->setAlignment(Qt::AlignCenter);
    m_proxy = button(tr("Proxy settings"), QRect((W - 2 * m) / 2 - 67, 430, 150, 20));

    // Page 0: the choice.
    m_question = label(
        tr("No account have been found on this computer. What do you want to do ?"), bold, QRect(200, 120, 360, 40));
    m_question->setAlignment(Qt::AlignCenter);
    m_question->setWordWrap(true);
    m_createButton = button(tr("Create a new account"), QRect(130, 240, 200, 30));
    m_reinstallButton = button(tr("Reinstall an existing account"), QRect(130, 290, 200, 30));
    m_reinstallDescription
        = label(WithAppName(tr("Use an existing account to backup or restore")), normal, QRect(350, 290, 400, 30));

    // Page 1: a new account.
    m_createTitle = label(tr("Create a new account !"), bold, QRect(150, 60, 400, 30));
    m_loginHint
        = label(WithAppName(tr("Choose a new login.\nIt must be composed of at least 3 letters and/or numbers")),
            normal, QRect(150, 190, W - 200, 30));
    m_newLoginCaption = label(tr("New login"), bold, QRect(150, 225, 160, 15));
    m_newLogin = field(QRect(150, 240, 140, 18), false);
    m_loginExamples = label(
        tr("e.g. anne.m, jsmith72, photos-home"), QStringLiteral("IDFONT_KVFONT_INFO"), QRect(155, 260, 200, 15));
    m_passwordHint = label(tr("Choose and confirm your password"), normal, QRect(150, 280, W - 200, 30));
    m_newPasswordCaption = label(tr("New password"), bold, QRect(150, 315, 205, 15));
    m_newPassword = field(QRect(150, 330, 140, 18), true);
    m_confirmCaption = label(tr("Confirm password"), bold, QRect(400, 315, 205, 15));
    m_confirm = field(QRect(400, 330, 140, 18), true);
    m_emailCaption = label(tr("Email"), bold, QRect(150, 355, 205, 15));
    m_email = field(QRect(150, 370, 140, 18), false);
    const QStringList domains = GetGUICenter() ? GetGUICenter()->GetEmailDomains() : QStringList();
    // With a list of domains the address is entered in two parts: the field shrinks from 140 to
    // 100, the sign sits at 250 and the box at 270. Without a list m_at and m_domains stay null,
    // and TypedEmail() and Update_CurrentUser() use m_domains to tell which form is in use.
    if (!domains.isEmpty()) {
        m_email->setGeometry(150, 370, 100, 18);
        m_at = label(QStringLiteral("@"), normal, QRect(250, 370, 20, 18));
        m_at->setAlignment(Qt::AlignCenter);
        m_domains = new C_KVComboBox(this);
        m_domains->setFont(skinText);
        m_domains->setGeometry(270, 370, 100, 18);
        m_domains->addItems(domains);
    }
    // Spaces two buttons of 130 evenly, 260 being their joint width. With W = 740 the gap is (740
    // - 260) / 3 = 160: Back covers 160 to 290 and Submit 450 to 580, which leaves 160 on the
    // right too.
    m_createBack = button(tr("Back"), QRect((W - 260) / 3, 430, 130, 20));
    m_createSubmit = button(tr("Submit"), QRect(2 * ((W - 260) / 3) + 130, 430, 130, 20));

    // Page 3: an existing account.
    m_reinstallTitle = label(WithAppName(tr("Use an already activated account")), normal, QRect(230, 60, 400, 17));
    m_loginCaption = label(WithAppName(tr("$APP_NAME login")), bold, QRect(120, 220, 200, 35));
    m_loginCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_login = field(QRect(330, 217, 200, 20), false);
    m_passwordCaption = label(WithAppName(tr("$APP_NAME password")), bold, QRect(120, 260, 200, 35));
    m_passwordCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_password = field(QRect(330, 257, 200, 20), true);
    // The domain field is optional. Where the switch is off, m_domain stays null, and the Return
    // key and the error text for a failed sign-in adapt to that.
    if (kvinstall::Switch("SHOW_DOMAIN")) {
        m_domainCaption = label(tr("Domain"), bold, QRect(120, 300, 200, 35));
        m_domainCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_domain = field(QRect(330, 297, 200, 20), false);
    }
    // Without an address to open there is no link at all, so m_forgot can be null.
    const QString forgotUrl = kvinstall::CustoString("FORGOT_PASSWORD_URL");
    if (!forgotUrl.isEmpty()) {
        m_forgot = new C_KVLink(tr("Forgot your password"), forgotUrl, kvinstall::Font("IDFONT_KVFONT_LINK"), this);
        m_forgot->setGeometry(150, 340, W - 2 * m - 300, 15);
        m_forgot->setAlignment(Qt::AlignCenter);
    }
    m_reinstallBack = button(tr("Back"), QRect((W - 260) / 3, 430, 130, 20));
    m_reinstallSubmit = button(tr("Submit"), QRect(2 * ((W - 260) / 3) + 130, 430, 130, 20));

    using Self = C_KVBackupInstallTovelPanel;
    connect(m_proxy, &QPushButton::clicked, this, &Self::ProxyButtonClicked);
    connect(m_createButton, &QPushButton::clicked, this, &Self::CreateAccountButtonClicked);
    connect(m_reinstallButton, &QPushButton::clicked, this, &Self::ReinstallAccountButtonClicked);
    connect(m_createBack, &QPushButton::clicked, this, &Self::CreateAccountBackButtonClicked);
    connect(m_createSubmit, &QPushButton::clicked, this, &Self::CreateAccountValidButtonClicked);
    // Return submits from the last field of the form. It gets past a disabled Submit button, which
    // is why the slot tests the button itself.
    connect(m_email, &QLineEdit::returnPressed, this, &Self::CreateAccountValidButtonClicked);
    connect(m_reinstallBack, &QPushButton::clicked, this, &Self::ReinstallOnlyLoginBackClicked);
    connect(m_reinstallSubmit, &QPushButton::clicked, this, &Self::ValidButtonClicked);
    // The last field differs with the configuration: the domain if it is asked for, else the
    // password.
    connect(m_domain ? m_domain : m_password, &QLineEdit::returnPressed, this, &Self::ValidButtonClicked);

    // Has to follow the creation of the widgets, because switching page uses the buttons without a
    // null test.
    SetCurrentInstallPanel(KVINSTALLTOVEL_CHOICE);
    C_KVBehaviorManager* core = GetKVBehaviorManager();
    if (!core || !core->GetBehaviorLogin())
        return false;
    // The connection object converts to true when Qt could make the connection, and that becomes
    // the result of Init().
    return bool(
        connect(core->GetBehaviorLogin(), &C_KVBehaviorLogin::Update_CurrentUser, this, &Self::Update_CurrentUser));
}

// Deletes the widgets and then clears each pointer. The nulls matter afterwards: a second call
// finds nothing to delete, and SetInstallMessageError() in the base returns early when the message
// line is null.
bool C_KVBackupInstallTovelPanel::Shut()
{
    kvinstall::Log(kBase + "Shut() > closing ...");
    QList<QWidget*> all = PageWidgets();
    // These four belong to no single page and so are not in PageWidgets(). Another widget kept out
    // of that list has to be added here and cleared below.
    all << m_background << m_welcome << m_messageLine << m_proxy;
    for (QWidget* widget : all)
        delete widget;
    m_background = m_welcome = m_messageLine = nullptr;
    m_proxy = nullptr;
    m_question = m_reinstallDescription = m_createTitle = m_loginHint = m_newLoginCaption = m_loginExamples
        = m_passwordHint = m_newPasswordCaption = m_confirmCaption = m_emailCaption = m_at = m_reinstallTitle
        = m_loginCaption = m_passwordCaption = m_domainCaption = nullptr;
    m_createButton = m_reinstallButton = m_createBack = m_createSubmit = m_reinstallBack = m_reinstallSubmit = nullptr;
    m_newLogin = m_newPassword = m_confirm = m_email = m_login = m_password = m_domain = nullptr;
    m_domains = nullptr;
    m_forgot = nullptr;
    return true;
}

// The one list behind both the page switch and the cleanup. A new page widget must be entered
// here, or it stays on screen when the user moves to another page.
QList<QWidget*> C_KVBackupInstallTovelPanel::PageWidgets() const
{
    QList<QWidget*> widgets { m_question, m_createButton, m_reinstallButton, m_reinstallDescription, m_createTitle,
        m_loginHint, m_newLoginCaption, m_newLogin, m_loginExamples, m_passwordHint, m_newPasswordCaption,
        m_newPassword, m_confirmCaption, m_confirm, m_emailCaption, m_email, m_at, m_domains, m_createBack,
        m_createSubmit, m_reinstallTitle, m_loginCaption, m_login, m_passwordCaption, m_password, m_domainCaption,
        m_domain, m_forgot, m_reinstallBack, m_reinstallSubmit };
    // The "at" label, the domain box, the domain field and the link depend on the configuration
    // and may be null; the callers use the entries without testing them.
    widgets.removeAll(nullptr);
    return widgets;
}

// Hides the widgets of all pages and then shows those of the wanted one, so it works from
// whichever page was open. It does not clear the fields: typed text is still there when the user
// comes back.
void C_KVBackupInstallTovelPanel::SetCurrentInstallPanel(e_KVBackupGUIInstallTovelState page)
{
    m_page = page;
    for (QWidget* widget : PageWidgets())
        widget->hide();
    QList<QWidget*> shown;
    switch (page) {
    case KVINSTALLTOVEL_CHOICE:
        m_createButton->setEnabled(true);
        shown = { m_createButton, m_reinstallButton, m_reinstallDescription, m_question, m_messageLine };
        break;
    case KVINSTALLTOVEL_CREATE:
        // A request for a new account leaves both buttons disabled while it waits for its answer.
        // Entering the page again, even from itself, ends that wait and allows another request.
        m_createSubmit->setEnabled(true);
        m_createBack->setEnabled(true);
        shown = { m_createTitle, m_loginHint, m_newLoginCaption, m_newLogin, m_loginExamples, m_passwordHint,
            m_newPasswordCaption, m_newPassword, m_confirmCaption, m_confirm, m_emailCaption, m_email, m_at, m_domains,
            m_createSubmit, m_createBack };
        break;
    case KVINSTALLTOVEL_REINSTALL:
        shown = { m_loginCaption, m_login, m_passwordCaption, m_password, m_domainCaption, m_domain, m_reinstallSubmit,
            m_reinstallBack, m_reinstallTitle, m_forgot };
        break;
    }
    // The lists above name the optional widgets as well, so null entries are skipped here.
    for (QWidget* widget : shown)
        if (widget)
            widget->show();
}

// Returns to the choice page whatever was open, and keeps the start result for StartReason(). The
// window is brought up because the wizard needs the user to go on.
void C_KVBackupInstallTovelPanel::SetInitState(e_KVStart start)
{
    m_startReason = start;
    SetCurrentInstallPanel(KVINSTALLTOVEL_CHOICE);
    if (m_gui)
        m_gui->ShowGUI();
}

void C_KVBackupInstallTovelPanel::SetPanelEnabled(bool enabled)
{
    for (QWidget* widget : { static_cast<QWidget*>(m_createButton), static_cast<QWidget*>(m_reinstallButton),
             static_cast<QWidget*>(m_question) }) {
        widget->setEnabled(enabled);
        widget->setVisible(enabled);
    }
    // The loop above may have shown choice widgets while another page is open; showing the current
    // page again hides them.
    SetCurrentInstallPanel(m_page);
}

void C_KVBackupInstallTovelPanel::Popup(const QString& text, e_KVMessageBoxIcon icon)
{
    kvinstall::ShowPopup(this, m_gui, text, icon);
}

// Called when the base's retry timer ends. It submits what the sign-in fields hold at that moment,
// as if the user had clicked Submit.
void C_KVBackupInstallTovelPanel::RetryLogin()
{
    ValidButtonClicked();
}

// The callers read the code like this: 0 is accepted, 1 a wrong length, 2 a character that is not
// allowed, 3 not a valid address, and anything else means that nothing was entered.
int C_KVBackupInstallTovelPanel::CheckAnEmail(const QString& text)
{
    return kvinstall::AddressLoginCode(text);
}

// Gives the address as one text in both layouts. With a domain box the sign and the chosen domain
// are added even to an empty name, so an empty field does not give an empty result there.
QString C_KVBackupInstallTovelPanel::TypedEmail() const
{
    QString email = m_email->text();
    if (m_domains)
        email += "@" + m_domains->currentText();
    return email;
}

// Tests the rules in a fixed order and returns the message of the first one broken, or an empty
// string when all hold. The caller therefore shows one message at a time.
QString C_KVBackupInstallTovelPanel::SignInRules(const QString& login, const QString& password) const
{
    // The rules the sign-in pages hold a login and a password to; an account made with less could
    // never sign in through them.
    const int shortest = kvinstall::Switch("ALLOW_LOGIN_PASS_BELOW_6_CHAR") ? 1 : 6;
    // Both limits are inclusive. A login of 4 characters fails with the switch off, where the
    // minimum is 6, and passes this test with it on. An empty login fails either way, since 0 is
    // below 1.
    if (login.size() < shortest || login.size() > 50)
        return tr("Login length must be between 6 and 50 characters.");
    if (!kvinstall::LoginCharsAllowed(login))
        return tr("Unauthorized characters in the Login.");
    // The password shares the lower limit of the login but ends at 32 characters instead of 50.
    if (password.size() < shortest || password.size() > 32)
        return tr("Password length must be between 6 and 32 characters.");
    if (!kvinstall::PasswordCharsAllowed(password))
        return tr("Unauthorized characters in the Password.");
    // The comparison is exact, case included: "Anne72" as the password for the login "anne72"
    // passes.
    if (password == login)
        return tr("Password must differs from Login.");
    return QString();
}

// Checks from the outside in: first the login as an address if the configuration asks for that,
// then the e-mail, the two passwords against each other, empty fields and last the sign-in rules.
// The first failure shows its message and ends the attempt, and the request goes out when nothing
// failed.
void C_KVBackupInstallTovelPanel::CreateAccountValidButtonClicked()
{
    // Return in the e-mail field while an account is being created must not ask for a second one.
    if (m_page != KVINSTALLTOVEL_CREATE || !m_createSubmit->isEnabled())
        return;
    const QString email = TypedEmail();
    const QString login = m_newLogin->text();
    // The address test is for configurations in which the login is itself an e-mail address. Other
    // logins are tested by SignInRules() further down.
    if (kvinstall::Switch("LOGIN_IS_AN_EMAIL")) {
        const int result = CheckAnEmail(login);
        if (result != 0) {
            Popup(result == 3     ? tr("Login must be a valid email adress.")
                    : result == 1 ? tr("Login length must be between 6 and 50 characters.")
                    : result == 2 ? tr("Unauthorized characters in the Login.")
                                  : tr("No login entered."),
                KVMSGBOX_WARNING);
            kvinstall::Log("C_KVBackupInstallTovelPanel::ButtonContinueClicked() > Error : Bad Login");
            return;
        }
    }
    // The contact address is tested in both configurations, even when the login is an address too.
    const int mail = CheckAnEmail(email);
    if (mail != 0) {
        Popup(mail == 3     ? tr("Email must be a valid email adress.")
                : mail == 1 ? tr("Email length must be between 6 and 50 characters.")
                : mail == 2 ? tr("Unauthorized characters in the Email.")
                            : tr("No Email entered."),
            KVMSGBOX_WARNING);
        kvinstall::Log("C_KVBackupInstallTovelPanel::ButtonContinueClicked() > Error : Bad Email");
        return;
    }
    // From here on the page counts as busy, and the test at the top turns away a further Return.
    // Each path that sends nothing must enable both buttons again, which the end of the method
    // does through the sent flag.
    m_createSubmit->setEnabled(false);
    m_createBack->setEnabled(false);
    kvinstall::Log(kBase + "CreateAccountValidButtonClicked() > user validate create account in install panel");
    const QString password = m_newPassword->text();
    bool sent = false;
    if (password != m_confirm->text()) {
        kvinstall::Log("Error : password differ from confirm password");
        Popup(tr("Password differ from Confirm Password.") + "\n" + tr("Please, check password and confirm password"),
            KVMSGBOX_WARNING);
    } else if (login.isEmpty() || password.isEmpty() || email.isEmpty() || m_confirm->text().isEmpty()) {
        Popup(tr("Empty field detected.") + "\n" + tr("You have to fill all fields."), KVMSGBOX_WARNING);
    } else {
        // Comes last so that a mismatch or an empty field gets its own, clearer message first.
        const QString broken = SignInRules(login, password);
        if (!broken.isEmpty()) {
            kvinstall::Log(kClass + "CreateAccountValidButtonClicked() > Error : Bad Login or Password");
            Popup(broken, KVMSGBOX_WARNING);
        } else if (Controller()) {
            // No result is read here. The flag records that the request was handed over, which
            // keeps Submit and Back disabled after the method returns.
            Controller()->CreateAccount(login, password, email);
            sent = true;
        }
    }
    // Once sent, Submit waits for the answer: a second click would ask for a second account.
    if (!sent) {
        m_createSubmit->setEnabled(true);
        m_createBack->setEnabled(true);
    }
}

// Serves the Submit button, the Return key and the timed retry alike. It checks the login where it
// must be an address, locks the inputs and asks the controller to restore the account.
void C_KVBackupInstallTovelPanel::ValidButtonClicked()
{
    // A sign-in by hand replaces a waiting retry; without the stop the timer would send another
    // one soon after.
    m_retryTimer->stop();
    kvinstall::Log(kBase + "CreateAccountValidButtonClicked() > user validate create account in install panel");
    if (kvinstall::Switch("LOGIN_IS_AN_EMAIL")) {
        const int result = CheckAnEmail(m_login->text());
        if (result != 0) {
            Popup(result == 3     ? tr("Login must be a valid email adress.")
                    : result == 1 ? tr("Login length must be between 6 and 50 characters.")
                    : result == 2 ? tr("Unauthorized characters in the Login.")
                                  : tr("No login entered."),
                KVMSGBOX_WARNING);
            kvinstall::Log("C_KVBackupInstallTovelPanel::ValidButtonClicked() > Error : Bad Login");
            return;
        }
    }
    const QList<QWidget*> inputs { m_reinstallSubmit, m_reinstallBack, m_login, m_password };
    for (QWidget* widget : inputs)
        widget->setEnabled(false);
    // A timed retry can arrive while a different page is open; in that case no sign-in is sent and
    // the inputs are simply enabled again.
    if (m_page == KVINSTALLTOVEL_REINSTALL) {
        // Locks the whole panel for the request. Success leaves it locked when the method returns,
        // while a failure unlocks it before the message is shown.
        setEnabled(false);
        // A missing controller counts as a failed sign-in and gets the same message.
        if (!Controller() || !Controller()->RestoreAccount()) {
            setEnabled(true);
            kvinstall::Log("Error : bad login or password");
            Popup(m_domain
                    ? tr("Bad login , password or domain.") + "\n" + tr("Please, check login, password and domain")
                    : tr("Bad login or password.") + "\n" + tr("Please, check login and password"),
                KVMSGBOX_WARNING);
        }
    }
    // Clears the lock on the single inputs. After a success they still cannot be used, since Qt
    // keeps the children of a disabled panel disabled.
    for (QWidget* widget : inputs)
        widget->setEnabled(true);
}

// Shows the message for a refused request and changes neither the page nor the buttons. A code
// without a case here gives no message.
void C_KVBackupInstallTovelPanel::LoginError(e_KVLoginError error)
{
    // The cast to int lets the plain number 200 stand beside the named codes; it shares the
    // message for an invalid login.
    switch (int(error)) {
    case KVLOGIN_FAILED:
    case 200:
        Popup(tr("This is an invalid Login."), KVMSGBOX_WARNING);
        break;
    case KVLOGIN_EXISTS:
        Popup(tr("Login already exists."), KVMSGBOX_WARNING);
        break;
    case KVLOGIN_EMAIL_USED:
        Popup(tr("This email is already used."), KVMSGBOX_WARNING);
        break;
    case KVLOGIN_NOT_AVAILABLE:
        Popup(QStringLiteral("Internal Error : functionality absent"), KVMSGBOX_CRITICAL);
        break;
    case KVLOGIN_NO_INTERNET:
        Popup(tr("No Internet connection."), KVMSGBOX_WARNING);
        break;
    case KVLOGIN_MAINTENANCE:
        Popup(tr("The server is under maintenance.\nPlease, retry later."), KVMSGBOX_WARNING);
        break;
    default:
        break;
    }
}

void C_KVBackupInstallTovelPanel::CreateAccountButtonClicked()
{
    kvinstall::Log(kBase + "CreateAccountButtonClicked() > user click create account in install panel");
    SetCurrentInstallPanel(KVINSTALLTOVEL_CREATE);
}

// Text typed on an earlier visit to this page is still in its fields, the password included.
void C_KVBackupInstallTovelPanel::ReinstallAccountButtonClicked()
{
    kvinstall::Log(kBase + "ReinstallAccountButtonClicked() > user click reinstall account in install panel");
    SetCurrentInstallPanel(KVINSTALLTOVEL_REINSTALL);
}

// Cannot be clicked while a request for a new account is waiting, since Back is disabled together
// with Submit.
void C_KVBackupInstallTovelPanel::CreateAccountBackButtonClicked()
{
    kvinstall::Log(
        kBase + "CreateAccountBackButtonClicked() > user validate back button in install panel create account");
    SetCurrentInstallPanel(KVINSTALLTOVEL_CHOICE);
}

void C_KVBackupInstallTovelPanel::ReinstallOnlyLoginBackClicked()
{
    kvinstall::Log(
        kBase + "ReinstallOnlyLoginBackClicked() > user validate back button in install panel reinstall account");
    SetCurrentInstallPanel(KVINSTALLTOVEL_CHOICE);
}

void C_KVBackupInstallTovelPanel::ProxyButtonClicked()
{
    kvinstall::RunProxyDialog(this, m_gui);
}

// Runs on the login behaviour's signal connected in Init() and fills the form for a new account
// from the record. The sign-in fields are left alone.
void C_KVBackupInstallTovelPanel::Update_CurrentUser(const s_KVLoginInfo& login)
{
    m_newLogin->setText(login.login);
    // The password is never put back into a field (it would be readable there).
    m_newPassword->clear();
    m_confirm->clear();
    if (!m_domains) {
        m_email->setText(login.email);
        return;
    }
    // The address is cut at its first "@": the part before it goes into the field, the rest is
    // looked up in the domain box. TypedEmail() joins the two again.
    const int at = login.email.indexOf('@');
    // Without the sign there is no domain to look up. The whole text goes into the field, and
    // index -1 leaves the box with nothing chosen.
    if (at < 0) {
        m_email->setText(login.email);
        m_domains->setCurrentIndex(-1);
        return;
    }
    m_email->setText(login.email.left(at));
    // A domain that is not in the list, or that differs in upper and lower case, is not found;
    // findText() then gives -1, which clears the choice instead of keeping an earlier one.
    m_domains->setCurrentIndex(m_domains->findText(login.email.mid(at + 1), Qt::MatchExactly | Qt::MatchCaseSensitive));
}
