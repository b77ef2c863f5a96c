/*
 * Lays out the sign-in page and passes the credentials to the controller. Submit checks the input
 * and calls SignIn; the controller answers through SetBusy and SetMessage, which lock the fields
 * and fill the message line. At start, SetInitState opens the page and SetInstallMessageError
 * explains why it is shown. The widgets exist only after Init, so the setters test for null.
 */
#include "gui/shell/C_KVBackupInstallMultiPanel.h"

#include "gui/custo/C_KVGUICenter.h"
#include "gui/shell/C_KVBackupInstallMultiBehavior.h"
#include "gui/shell/KVShellTitle.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

C_KVBackupInstallMultiPanel::C_KVBackupInstallMultiPanel()
{
    setObjectName("IDPANEL_INSTALL");
}

bool C_KVBackupInstallMultiPanel::Init(C_KVBackupGUI*)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(160, 60, 160, 40);
    auto* title = KVMakeTitle(tr("Sign in to your backup account"), this);
    title->setObjectName("IDLBL_INSTALL_TITLE");
    column->addWidget(title);
    auto* form = new QFormLayout;
    m_email = new QLineEdit(this);
    m_email->setObjectName("IDEDIT_INSTALL_EMAIL");
    form->addRow(tr("E-mail"), m_email);
    m_password = new QLineEdit(this);
    m_password->setObjectName("IDEDIT_INSTALL_PASSWORD");
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(tr("Password"), m_password);
    column->addLayout(form);
    m_signIn = new QPushButton(tr("Sign in"), this);
    m_signIn->setObjectName("IDBTN_INSTALL_SIGNIN");
    m_signIn->setDefault(true);
    column->addWidget(m_signIn, 0, Qt::AlignRight);
    m_message = new QLabel(this);
    m_message->setObjectName("IDLBL_INSTALL_MESSAGE");
    m_message->setWordWrap(true);
    column->addWidget(m_message);
    column->addStretch();
    connect(m_signIn, &QPushButton::clicked, this, [this] { Submit(); });
    // Return in the password field submits as well, without going through the button.
    connect(m_password, &QLineEdit::returnPressed, this, [this] { Submit(); });
    // Customised last, when all widgets exist and carry their object names.
    if (GetGUICenter())
        GetGUICenter()->CustomizeObject(this);
    return true;
}

void C_KVBackupInstallMultiPanel::Submit()
{
    // The button's enabled state doubles as the busy flag, which also covers a Submit that did not
    // come from a click.
    if (!m_signIn->isEnabled())
        return;
    const QString email = m_email->text().trimmed();
    // The e-mail is trimmed, so blanks alone count as empty; the password is passed on exactly as
    // typed, since spaces may belong to it.
    if (email.isEmpty() || m_password->text().isEmpty()) {
        SetMessage(tr("Please enter your e-mail and your password."));
        return;
    }
    if (m_behavior)
        m_behavior->SignIn(email, m_password->text());
}

void C_KVBackupInstallMultiPanel::SetInitState(e_KVStart)
{
    // One page: every start value opens it, at the credentials.
    SetBusy(false);
    // Focus comes after unlocking, because a disabled field cannot take it.
    if (m_email)
        m_email->setFocus();
}

void C_KVBackupInstallMultiPanel::SetInstallMessageError(e_KVStart start)
{
    switch (start) {
    case KVSTART_OK:
    case KVSTART_INSTALL_NO_LOGIN:
        // Neither value is an error to report, so an earlier message is cleared.
        SetMessage(QString());
        break;
    case KVSTART_LOGIN_REFUSED:
        SetMessage(tr("Your e-mail or password was refused. Please sign in again."));
        break;
    case KVSTART_INSTALL_NO_BACKUP:
        SetMessage(tr("Please sign in to choose the backup of this computer."));
        break;
    case KVSTART_OFFLINE:
        SetMessage(tr("No Internet connection."));
        break;
    case KVSTART_BAD_ACCOUNT_TYPE:
        SetMessage(tr("Invalid account type"));
        break;
    default:
        // Start values without a text of their own show their number, so 42 gives "The backup
        // could not start (42)."
        SetMessage(tr("The backup could not start (%1). Please sign in again.").arg(int(start)));
        break;
    }
}

void C_KVBackupInstallMultiPanel::SetMessage(const QString& text)
{
    if (m_message)
        m_message->setText(text);
}

QString C_KVBackupInstallMultiPanel::Message() const
{
    return m_message ? m_message->text() : QString();
}

void C_KVBackupInstallMultiPanel::SetBusy(bool busy)
{
    // The casts give the list one element type, which the loop needs to deduce it. The message
    // label is left out, so progress stays readable while the inputs are locked.
    for (QWidget* widget :
        { static_cast<QWidget*>(m_email), static_cast<QWidget*>(m_password), static_cast<QWidget*>(m_signIn) })
        if (widget)
            widget->setEnabled(!busy);
}
