/*
 * Runs the single-session wizard as three stacked pages, login, list and new backup, above one
 * shared row of buttons. Init builds every widget and must come before the other calls;
 * SetInitState then resets to the login page. ButtonContinueClicked checks the input and hands it
 * to the controller, whose answers return through ClearAccounts, NewAccount and NextState, or
 * through Error. m_page decides what Continue and Back do, and m_busy marks a sign-in that awaits
 * its answer. m_tiles follows m_sets index by index once UpdateLayout has run, and a tile's click
 * is resolved through that index.
 */
#include "gui/install/C_KVBackupInstallMonoSessionPanel.h"

#include "behavior/C_KVBehaviorAccountInfo.h"
#include "behavior/C_KVBehaviorManager.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/install/C_KVBackupInstallMonoSessionBehavior.h"
#include "gui/install/C_KVBackupLostPasswordDlg.h"
#include "gui/install/C_KVBackupOptionsDlg.h"
#include "gui/install/C_KVConfPanelCPUBandwidth.h"
#include "gui/install/C_KVSmallPanel.h"
#include "gui/install/KVInstallChecks.h"
#include "gui/install/KVInstallKit.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVComboBox.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVLink.h"
#include "gui/widgets/C_KVLinkLabel.h"
#include "gui/widgets/C_KVRadioButton.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kClass = QStringLiteral("C_KVBackupInstallMonoSessionPanel::");

// Places the label in its parent's coordinates. The parent owns it, so callers that only set an
// alignment can drop the pointer.
C_KVLabel* MakeLabel(const QString& text, const QString& font, QWidget* parent, const QRect& place)
{
    auto* label = new C_KVLabel(text, kvinstall::Font(font), parent);
    label->setGeometry(place);
    return label;
}

} // namespace

C_KVBackupInstallMonoSessionPanel::C_KVBackupInstallMonoSessionPanel()
{
    setObjectName("IDPANEL_INSTALL");
}

C_KVBackupInstallMonoSessionPanel::~C_KVBackupInstallMonoSessionPanel()
{
    // Inside a destructor the virtual call runs this class's own Shut, so the tiles go while the
    // layout still exists.
    Shut();
}

C_KVBackupInstallMonoSessionBehavior* C_KVBackupInstallMonoSessionPanel::Controller() const
{
    // Unchecked cast: the attached behaviour must be the single-session one. Null stays null, and
    // callers test for it.
    return static_cast<C_KVBackupInstallMonoSessionBehavior*>(m_behavior);
}

bool C_KVBackupInstallMonoSessionPanel::Init(C_KVBackupGUI* gui)
{
    kvinstall::Log(" C_KVBackupInstallPanel::Init() > init ...");
    m_gui = gui;
    // Without a GUI the header's default size of 740 by 474 stays. With one, the panel takes the
    // window minus side margins, header, tab bar and footer.
    if (gui) {
        m_width = gui->APP_WIDTH - 2 * gui->KVBACKUP_RIGHT_LEFT_MARGIN;
        m_height = gui->APP_HEIGHT - gui->KVBACKUP_HEADER_MARGIN - gui->KVBACKUP_FOOTER_MARGIN
            - gui->KVBACKUP_HEADER_HEIGHT - gui->KVBACKUP_TABBAR_HEIGHT - gui->KVBACKUP_FOOTER_HEIGHT;
    }
    const int W = m_width;
    const int H = m_height;
    resize(W, H);
    m_backgroundPixmap = kvinstall::Pixmap("IDRSC_GUI_PopupBg");
    auto* background = new C_KVLabel(this);
    background->setGeometry(0, 0, W, H);
    background->setPixmap(m_backgroundPixmap);
    background->setScaledContents(true);
    m_stack = new QStackedWidget(this);
    // The lowest 60 pixels stay free for the buttons shared by the pages. With a height of 474 the
    // stack ends at 414 and the buttons cover 434 to 454.
    m_stack->setGeometry(0, 0, W, H - 60);
    m_continue = new C_KVButton(tr("Continue"), this);
    m_continue->setGeometry(W - 120, H - 40, 100, 20);
    m_back = new C_KVButton(tr("Back"), this);
    m_back->setGeometry(20, H - 40, 100, 20);
    C_KVFont linkFont = kvinstall::Font("IDFONT_KVFONT_LINK");
    QFont underlined = linkFont.textFont();
    underlined.setUnderline(true);
    linkFont.setTextFont(underlined);
    m_proxy = new C_KVLink(tr("Proxy settings"), QString(), linkFont, this);
    // The link lies over the Back button's place. They don't clash because ShowPage shows the link
    // on the login page only, where Back is hidden. The 4 extra pixels keep the measured text from
    // being cut.
    m_proxy->setGeometry(30, H - 40, QFontMetrics(underlined).horizontalAdvance(m_proxy->text()) + 4, 20);

    m_loginPage = new QWidget(m_stack);
    m_stack->addWidget(m_loginPage);
    m_messageLine = MakeLabel(QString(), "IDFONT_KVFONT_ERROR_MESSAGE", m_loginPage, QRect(100, 75, W - 200, 30));
    m_messageLine->setAlignment(Qt::AlignCenter);
    C_KVLabel* welcome = MakeLabel(tr("Welcome to $APP_NAME! (login page)"), "IDFONT_KVFONT_WELCOMECAPTION",
        m_loginPage, QRect(20, 20, W - 40, 40));
    if (GetGUICenter())
        welcome->setText(welcome->text().replace("$APP_NAME", GetGUICenter()->GetApplicationName()));
    welcome->setAlignment(Qt::AlignCenter);
    MakeLabel(tr("User email address: "), "IDFONT_KVFONT_NORMAL", m_loginPage, QRect(180, 200, W - 300, 20));
    m_email = new QLineEdit(m_loginPage);
    m_email->setGeometry(180, 220, W - 320, 20);
    MakeLabel(tr("Password: "), "IDFONT_KVFONT_NORMAL", m_loginPage, QRect(180, 260, W - 300, 20));
    m_password = new QLineEdit(m_loginPage);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setGeometry(180, 280, W - 320, 20);
    // With configured domains the user types only the part before the "@". The field shrinks to
    // 210 pixels, so it ends at 390, where the "@" label starts, and the domain box follows at
    // 410. Otherwise m_domains stays null, which tells TypedLogin that the field holds the whole
    // address.
    if (GetGUICenter() && !GetGUICenter()->GetEmailDomains().isEmpty()) {
        m_email->setGeometry(180, 220, 210, 20);
        MakeLabel("@", "IDFONT_KVFONT_NORMAL", m_loginPage, QRect(390, 220, 20, 20))->setAlignment(Qt::AlignCenter);
        m_domains = new C_KVComboBox(m_loginPage);
        m_domains->setGeometry(410, 220, 190, 20);
        m_domains->addItems(GetGUICenter()->GetEmailDomains());
    }
    m_forgot = new C_KVLinkLabel(m_loginPage);
    m_forgot->setFont(kvinstall::Font("IDFONT_KVFONT_LINK"));
    m_forgot->setText(tr("Forgot your password?"));
    const int forgotWidth = QFontMetrics(m_forgot->font()).horizontalAdvance(m_forgot->text()) + 4;
    // Centred by its measured width: a link 140 wide on a page of 740 starts at 300.
    m_forgot->setGeometry((W - forgotWidth) / 2, 340, forgotWidth, 20);

    m_listPage = new QWidget(m_stack);
    m_stack->addWidget(m_listPage);
    m_listTitle = MakeLabel(QString(), "IDFONT_KVFONT_WELCOMECAPTION", m_listPage, QRect(20, 20, W - 40, 40));
    m_listTitle->setAlignment(Qt::AlignCenter);
    m_listArea = new QWidget(m_listPage);
    m_listArea->setGeometry(80, 120, W - 160, 240);
    QPalette clear = m_listArea->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    m_listArea->setPalette(clear);
    m_listArea->setAutoFillBackground(true);
    m_listLayout = new QVBoxLayout(m_listArea);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    // Keeps a short list at the top instead of spreading its tiles over the area's height.
    m_listLayout->setAlignment(Qt::AlignTop);
    m_add = new C_KVButton(tr("Add New Backup"), m_listPage);
    m_add->setGeometry(W - 220, H - 100, 200, 20);

    m_newPage = new QWidget(m_stack);
    m_stack->addWidget(m_newPage);
    MakeLabel(tr("Add a new Backup for this PC"), "IDFONT_KVFONT_WELCOMECAPTION", m_newPage, QRect(20, 20, W - 40, 40))
        ->setAlignment(Qt::AlignCenter);
    MakeLabel(tr("These settings can also be changed after the backup starts."), "IDFONT_KVFONT_NORMAL", m_newPage,
        QRect(20, 70, W - 40, 40))
        ->setAlignment(Qt::AlignCenter);
    // Each pair is a caption and its vertical position. The captions are right-aligned and end at
    // 220, ten pixels before the fields at 230.
    for (const auto& one : { std::make_pair("Backup name:", 120), std::make_pair("File selection:", 210),
             std::make_pair("Bandwidth:", 310) })
        MakeLabel(tr(one.first), "IDFONT_KVFONT_BOLD", m_newPage, QRect(40, one.second, 180, 20))
            ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_name = new QLineEdit(m_newPage);
    m_name->setGeometry(230, 120, W - 450, 20);
    MakeLabel(tr("Helps identify this backup before restoring on another PC."), "IDFONT_KVFONT_INFO", m_newPage,
        QRect(230, 130, W - 250, 40))
        ->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Qt makes radio buttons exclusive among siblings, so the pair gets a parent of its own and is
    // not mixed with other controls of the page.
    auto* choices = new QWidget(m_newPage);
    choices->setGeometry(230, 210, W - 240, 80);
    C_KVFont normal = kvinstall::Font("IDFONT_KVFONT_NORMAL");
    m_automatic = new C_KVRadioButton(tr("Automatic backup of all important files"), normal, choices);
    m_automatic->setGeometry(0, 0, W - 250, 20);
    m_manual = new C_KVRadioButton(tr("Manual selection"), normal, choices);
    m_manual->setGeometry(0, 30, W - 250, 20);
    auto* bandwidth = new C_KVConfPanelCPUBandwidth(m_newPage);
    bandwidth->Init(m_gui, 0, 0, 10);
    bandwidth->setGeometry(230, 310, W - 240, 80);
    m_automatic->setChecked(true);
    m_back->hide();

    // Collects the result of each connection: a single failure makes Init return false, though the
    // widgets remain built.
    bool ok = true;
    ok &= bool(
        connect(m_continue, &QPushButton::clicked, this, &C_KVBackupInstallMonoSessionPanel::ButtonContinueClicked));
    // Enter in the password field takes the same path as Continue, including its busy test.
    ok &= bool(connect(
        m_password, &QLineEdit::returnPressed, this, &C_KVBackupInstallMonoSessionPanel::ButtonContinueClicked));
    ok &= bool(connect(m_back, &QPushButton::clicked, this, &C_KVBackupInstallMonoSessionPanel::ButtonBackClicked));
    ok &= bool(connect(m_proxy, &C_KVLabel::clicked, this, &C_KVBackupInstallMonoSessionPanel::ButtonProxyClicked));
    ok &= bool(connect(m_forgot, &C_KVLabel::clicked, this, &C_KVBackupInstallMonoSessionPanel::ForgotLabelClicked));
    ok &= bool(connect(m_add, &QPushButton::clicked, this, &C_KVBackupInstallMonoSessionPanel::ButtonListAddClicked));
    C_KVBehaviorManager* core = GetKVBehaviorManager();
    // Without the account behaviour Init reports failure, but the page's own buttons are already
    // connected.
    if (!core || !core->GetBehaviorAccountInfo())
        return false;
    ok &= bool(connect(core->GetBehaviorAccountInfo(), &C_KVBehaviorAccountInfo::Ret_AskThisComputerInfo, this,
        &C_KVBackupInstallMonoSessionPanel::Ret_AskThisComputerInfo));
    // The behaviour tells it once the interface is connected, which may have been before this panel
    // was: ask too, so that a new set always carries this computer.
    core->GetBehaviorAccountInfo()->AskThisComputerInfo();
    return ok;
}

bool C_KVBackupInstallMonoSessionPanel::Shut()
{
    // The tiles are deleted here rather than left to their parent, and the list is cleared after,
    // so no dangling pointers remain and a second call finds nothing to do. The layout is null if
    // Init never ran.
    for (C_KVSmallPanel* tile : m_tiles) {
        if (m_listLayout)
            m_listLayout->removeWidget(tile);
        delete tile;
    }
    m_tiles.clear();
    m_sets.clear();
    return true;
}

// Switches the page and the proxy link only. Callers set up Continue and Back themselves, as those
// depend on how the page was reached.
void C_KVBackupInstallMonoSessionPanel::ShowPage(e_KVBackupInstallState page)
{
    m_page = page;
    m_stack->setCurrentWidget(page == KVINSTALLMONO_LOGIN ? m_loginPage
            : page == KVINSTALLMONO_LIST                  ? m_listPage
                                                          : m_newPage);
    m_proxy->setVisible(page == KVINSTALLMONO_LOGIN);
}

// Brings the wizard back to an empty login page and undoes what an earlier run left: the busy
// mark, disabled fields, a hidden or renamed Continue. The start reason is kept because it later
// decides whether the list page offers Back.
void C_KVBackupInstallMonoSessionPanel::SetInitState(e_KVStart start)
{
    m_startReason = start;
    m_loginText.clear();
    ShowPage(KVINSTALLMONO_LOGIN);
    m_busy = false;
    if (m_gui)
        m_gui->ShowGUI();
    m_email->clear();
    m_password->clear();
    m_email->setEnabled(true);
    m_password->setEnabled(true);
    m_continue->setText(tr("Continue"));
    m_continue->show();
    m_continue->setEnabled(true);
    m_back->hide();
    m_email->setFocus();
    m_sets.clear();
}

void C_KVBackupInstallMonoSessionPanel::Popup(const QString& text, e_KVMessageBoxIcon icon)
{
    kvinstall::ShowPopup(this, m_gui, text, icon);
}

void C_KVBackupInstallMonoSessionPanel::RetryLogin()
{
    // Takes the normal path, so the fields are read and checked again, and nothing is sent while a
    // sign-in is pending.
    ButtonContinueClicked();
}

QString C_KVBackupInstallMonoSessionPanel::TypedLogin() const
{
    QString login = m_email->text();
    if (m_domains)
        login += "@" + m_domains->currentText();
    return login;
}

// Returns 0 for a usable login, otherwise the code that ButtonContinueClicked turns into a
// message. m_loginText is emptied first and filled only on success, so a refused login never
// leaves an earlier one behind.
int C_KVBackupInstallMonoSessionPanel::CheckLogin()
{
    m_loginText.clear();
    const QString login = TypedLogin();
    const int code = kvinstall::AddressLoginCode(login);
    if (code == 0)
        m_loginText = login;
    return code;
}

int C_KVBackupInstallMonoSessionPanel::CheckPassword()
{
    m_passwordText.clear();
    const QString password = m_password->text();
    // Tested before the length so that an empty field gets its own message.
    if (password.isEmpty())
        return 5;
    // Both limits are included: 6 and 32 characters pass, 5 and 33 give code 2.
    if (password.size() < 6 || password.size() > 32)
        return 2;
    if (!kvinstall::PasswordCharsAllowed(password))
        return 3;
    m_passwordText = password;
    return 0;
}

int C_KVBackupInstallMonoSessionPanel::CheckNewAccount()
{
    m_backupName.clear();
    // The rules of the multi-backup wizard: trimmed, then 1 to 49 characters.
    const QString name = m_name->text().trimmed();
    // The trimmed text goes back into the field because the caller reads it to tell the two cases
    // of code 1 apart: three blanks become an empty field and "at least one character", while 50
    // letters give the maximum message.
    m_name->setText(name);
    if (name.isEmpty() || name.size() >= 50)
        return 1;
    if (!kvinstall::NameCharsAllowed(name))
        return 2;
    m_backupName = name;
    return 0;
}

void C_KVBackupInstallMonoSessionPanel::ButtonContinueClicked()
{
    // Stopped before the busy test, so that any click or Enter cancels a waiting retry, even one
    // that sends nothing.
    m_retryTimer->stop();
    if (m_busy)
        return;
    if (m_page == KVINSTALLMONO_LOGIN) {
        // Both checks run before either result is tested, so one popup can report both faults.
        const int login = CheckLogin();
        const int password = CheckPassword();
        if (login || password) {
            kvinstall::Log(kClass + "ButtonContinueClicked() > Error : Bad Pass or Login");
            const auto loginText = [this](int code) {
                switch (code) {
                case 1:
                    return tr("Login length must be between 6 and 50 characters.");
                case 2:
                    return tr("Unauthorized characters in the Login.");
                case 3:
                    return tr("Login must be a valid email adress.");
                case 5:
                    return tr("No login entered.");
                // Code 0 also ends here. With a good login and no password the popup holds an
                // empty line and then "No password entered."
                default:
                    return QString();
                }
            };
            const auto passwordText = [this](int code) {
                switch (code) {
                case 2:
                    return tr("Password length must be between 6 and 32 characters.");
                case 3:
                    return tr("Unauthorized characters in the Password.");
                case 5:
                    return tr("No password entered.");
                default:
                    return QString();
                }
            };
            Popup(loginText(login) + "\n" + passwordText(password), KVMSGBOX_WARNING);
            return;
        }
        // The input is frozen until the answer. Error unlocks the fields; after a success
        // NextState enables the buttons, and the fields stay locked until ButtonBackClicked
        // returns to this page.
        m_email->setEnabled(false);
        m_password->setEnabled(false);
        m_continue->setEnabled(false);
        m_back->setEnabled(false);
        // Must be set before the request: the controller goes on to the list only if it finds the
        // panel busy.
        m_busy = true;
        if (Controller())
            Controller()->CheckLogin(m_loginText, m_passwordText);
        return;
    }
    // On the list page neither branch applies and the call does nothing.
    if (m_page == KVINSTALLMONO_NEW) {
        const int result = CheckNewAccount();
        if (result == 1) {
            Popup(m_name->text().isEmpty() ? tr("Backup name must be at least one character.")
                                           : tr("Backup name maximum character."),
                KVMSGBOX_WARNING);
            return;
        }
        if (result == 2) {
            Popup(kvinstall::ForbiddenNameMessage(), KVMSGBOX_WARNING);
            return;
        }
        s_KVBackupInfo set;
        set.name = m_backupName;
        set.computer = m_thisComputer;
        // m_busy is not used for a creation; the disabled button is what stops a second click.
        // Error enables it again, while a success leaves the wizard through the controller.
        m_continue->setEnabled(false);
        if (Controller())
            Controller()->CreateAccount(set, m_automatic->isChecked());
    }
}

void C_KVBackupInstallMonoSessionPanel::NextState(e_KVBackupInstallState state)
{
    if (!m_busy)
        return;
    // Cleared even if the move below is refused. The only move accepted is from the login page to
    // the list.
    m_busy = false;
    if (m_page != KVINSTALLMONO_LOGIN || state != KVINSTALLMONO_LIST)
        return;
    m_listTitle->setText(tr("Welcome") + " " + m_loginText + "!");
    // Builds the tiles before the page is shown, from the sets the controller has just added.
    UpdateLayout();
    m_add->show();
    ShowPage(KVINSTALLMONO_LIST);
    // Enabled although hidden: the new backup page shows this same button again and expects it to
    // work.
    m_continue->setEnabled(true);
    m_continue->hide();
    m_back->setEnabled(true);
    // A start with KVSTART_INSTALL_NO_BACKUP offers no way back to the login page.
    m_back->setVisible(m_startReason != KVSTART_INSTALL_NO_BACKUP);
}

// Rebuilds all tiles from m_sets, with this computer's set first. It may reorder m_sets itself, so
// indexes taken before the call are no longer valid.
void C_KVBackupInstallMonoSessionPanel::UpdateLayout()
{
    for (C_KVSmallPanel* tile : m_tiles) {
        m_listLayout->removeWidget(tile);
        delete tile;
    }
    m_tiles.clear();
    int mine = -1;
    // An unknown machine ID matches nothing; without that test it would match sets whose own ID is
    // empty. If several sets match, the last one is kept.
    for (int i = 0; i < m_sets.size(); ++i)
        if (!m_thisComputer.machineID.isEmpty() && m_sets[i].computer.machineID == m_thisComputer.machineID)
            mine = i;
    // A swap, not a shift: with this computer's set at 2, A B C D becomes C B A D. At 0 it is
    // already in place, and -1 means none was found.
    if (mine > 0)
        m_sets.swapItemsAt(0, mine);
    for (int i = 0; i < m_sets.size(); ++i) {
        const s_KVBackupInfo& set = m_sets[i];
        auto* tile = new C_KVSmallPanel(m_listArea);
        tile->Init(m_gui);
        tile->setFixedSize(C_KVSmallPanel::kWidth, C_KVSmallPanel::kHeight);
        // Tested per tile, so each set of this machine gets the mark, not just the one moved to
        // the front.
        const bool thisPc = !m_thisComputer.machineID.isEmpty() && set.computer.machineID == m_thisComputer.machineID;
        tile->SetName(
            m_gui ? m_gui->FormatBackupNameWithoutTimestamp(set.name) : set.name, thisPc ? tr("(This PC)") : QString());
        tile->SetFilesAndSize(set.nbFiles, set.used);
        tile->SetDates(set.date);
        // The index ties the tile to m_sets[i]; ButtonRestoreClicked uses it to find both. It is
        // given after the swap for that reason.
        tile->SetIndex(i);
        m_tiles << tile;
        m_listLayout->addWidget(tile);
        connect(
            tile, &C_KVSmallPanel::ButtonClickedSignal, this, &C_KVBackupInstallMonoSessionPanel::ButtonRestoreClicked);
    }
}

// Ends the wait and unlocks the input, then shows one message. The controller passes the failure
// in one argument and the OK value in the other; with both OK only the unlocking happens.
void C_KVBackupInstallMonoSessionPanel::Error(e_KVLoginError login, e_KVAccountError account)
{
    m_busy = false;
    if (m_page == KVINSTALLMONO_LOGIN) {
        m_email->setEnabled(true);
        m_password->setEnabled(true);
    }
    m_continue->setEnabled(true);
    m_back->setEnabled(true);
    // The causes common to both kinds of error come first; otherwise a lost connection during
    // sign-in would be reported as an invalid login.
    if (login == KVLOGIN_NO_INTERNET || account == KVACCOUNT_NO_INTERNET) {
        kvinstall::Log(kClass + "Error() > No Internet connection.");
        Popup(tr("No Internet connection."), KVMSGBOX_WARNING);
    } else if (login == KVLOGIN_MAINTENANCE || account == KVACCOUNT_MAINTENANCE) {
        kvinstall::Log(kClass + "Error() > Maintenance");
        Popup(tr("The server is under maintenance.\nPlease, retry later."), KVMSGBOX_WARNING);
    } else if (login != KVLOGIN_OK) {
        kvinstall::Log(kClass + "Error() > Error : Invalid Login");
        Popup(tr("This is an invalid Login."), KVMSGBOX_WARNING);
    } else if (account != KVACCOUNT_OK) {
        kvinstall::Log(kClass + "Error() > Invalid Backup Account.");
        Popup(account == KVACCOUNT_NAME_EXISTS ? tr("This backup name is already use.")
                                               : tr("Cannot create new account."),
            KVMSGBOX_WARNING);
    }
}

void C_KVBackupInstallMonoSessionPanel::Ret_AskThisComputerInfo(const s_computerInfo& computer)
{
    // Kept for two uses: its machine ID marks this computer's sets in the list, and the whole
    // record goes into a new set.
    m_thisComputer = computer;
    m_name->setText(computer.computerName);
}

// Goes back one page. Leaving the new backup page shows the existing tiles without asking the core
// again.
void C_KVBackupInstallMonoSessionPanel::ButtonBackClicked()
{
    if (m_page == KVINSTALLMONO_NEW) {
        ShowPage(KVINSTALLMONO_LIST);
        m_continue->setText(tr("Continue"));
        m_continue->hide();
        m_back->setVisible(m_startReason != KVSTART_INSTALL_NO_BACKUP);
    } else if (m_page == KVINSTALLMONO_LIST) {
        ShowPage(KVINSTALLMONO_LOGIN);
        // The accepted sign-in left both fields disabled. Their text is still there, so the user
        // can correct it or continue at once.
        m_email->setEnabled(true);
        m_password->setEnabled(true);
        m_continue->show();
        m_back->hide();
    }
}

void C_KVBackupInstallMonoSessionPanel::ButtonListAddClicked()
{
    // The suggestion starts from the computer's name and is worked out against the listed sets;
    // the lambda hands over their names as stored. It replaces whatever was typed on an earlier
    // visit.
    m_name->setText(
        kvinstall::FreeBackupName(m_thisComputer.computerName, m_sets, [](const QString& name) { return name; }));
    ShowPage(KVINSTALLMONO_NEW);
    m_continue->setText(tr("Start"));
    m_continue->show();
    m_back->show();
}

void C_KVBackupInstallMonoSessionPanel::ButtonRestoreClicked(int index)
{
    // The list can have been emptied since the tile was made, so the index is checked first.
    if (index < 0 || index >= m_sets.size())
        return;
    m_tiles[index]->SetButtonEnabled(false);
    // A copy, not a reference: exec() runs its own event loop, in which an answer from the core
    // may clear or refill m_sets.
    const s_KVBackupInfo set = m_sets[index];
    {
        // The inner block destroys the dialog before the request is sent.
        C_KVBackupOptionsDlg options(nullptr, m_gui);
        options.exec();
    }
    if (Controller())
        Controller()->RestoreAccount(set);
}

void C_KVBackupInstallMonoSessionPanel::ForgotLabelClicked()
{
    QString address = TypedLogin();
    // Starts with the address from the login page; the dialog gets a pointer and can change it, so
    // the request uses the text as it stands afterwards.
    const bool ask = C_KVBackupLostPasswordDlg::Ask(m_gui, &address);
    m_lostEmail = address;
    if (ask && Controller())
        Controller()->AskPassword(address);
}

void C_KVBackupInstallMonoSessionPanel::ButtonProxyClicked()
{
    kvinstall::RunProxyDialog(this, m_gui);
}
