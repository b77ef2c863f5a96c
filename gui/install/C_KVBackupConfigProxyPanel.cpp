/*
 * Builds a fixed-size proxy dialog and runs a request-and-answer exchange with the Conf behaviour.
 * The constructor subscribes to the reports and then asks for the current configuration, which
 * fills the fields. Ok sends the values and puts the dialog in a waiting state; the next report
 * ends the wait and either shows a refusal or closes the dialog. Reports that arrive outside a
 * wait only refresh the fields. m_waiting links these steps and also records whether this dialog
 * has an override cursor to give back.
 */
#include "gui/install/C_KVBackupConfigProxyPanel.h"

#include "behavior/C_KVBehaviorConf.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVLink.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QSignalBlocker>

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 262;

} // namespace

C_KVBackupConfigProxyPanel::C_KVBackupConfigProxyPanel(QWidget* parent, C_KVBackupGUI* gui)
    : QDialog(parent)
    , m_gui(gui)
{
    setObjectName(QStringLiteral("IDDLG_PROXY"));
    m_frame = kvsettings::MakePopupFrame(this, gui, kWidth, kHeight);

    m_title = new C_KVLabel(tr("Proxy settings"), kvsettings::Font("IDFONT_KVFONT_RESTORETYPEFONT"), this);
    m_title->setGeometry(20, 10, 300, 25);

    m_useProxy = new QCheckBox(tr("Use proxy"), this);
    m_useProxy->setFont(QFont(QStringLiteral("Helvetica"), 9, QFont::Bold));
    m_useProxy->setGeometry(117, 50, 400 - 117 - 10, 15);
    connect(m_useProxy, &QCheckBox::stateChanged, this, &C_KVBackupConfigProxyPanel::EnableProxyCheckBoxClicked);

    const C_KVFont bold = kvsettings::Font("IDFONT_KVFONT_BOLD");
    const struct {
        QString caption;
        int y;
        QLineEdit** field;
    } rows[] = {
        { tr("Address"), 80, &m_address },
        { tr("Port"), 105, &m_port },
        { tr("Login"), 130, &m_login },
        { tr("Password"), 155, &m_password },
    };
    // Each row holds the address of a member pointer, so the loop fills m_address to m_password
    // itself. A field starts 2 pixels above its label and is 5 taller, which keeps them centred:
    // for y = 80 the label spans 80 to 95 and the field 78 to 98.
    for (const auto& row : rows) {
        auto* label = new C_KVLabel(row.caption, bold, this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setGeometry(10, row.y, 100, 15);
        m_labels << label;
        *row.field = new QLineEdit(this);
        (*row.field)->setGeometry(120, row.y - 2, 250, 20);
    }
    m_password->setEchoMode(QLineEdit::Password);

    m_help = new C_KVLink(tr("How to configure proxy settings"), kvsettings::String("PROXY_HELP_URL"),
        kvsettings::Font("IDFONT_KVFONT_LINK"), this);
    m_help->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_help->adjustSize();
    // Relies on adjustSize having set the width to fit the text: a link 180 wide lands at x = (400
    // - 180) / 2 = 110.
    m_help->setGeometry((kWidth - m_help->width()) / 2, 180, m_help->width(), 15);
    m_help->setVisible(!kvsettings::Switch("HIDE_LINKS"));

    // Shown while the check through the proxy runs, in place of the help link.
    m_busy = new C_KVLabel(
        tr("Checking the connection through the proxy..."), kvsettings::Font("IDFONT_KVFONT_INFO"), this);
    m_busy->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_busy->setGeometry(20, 180, kWidth - 40, 15);
    m_busy->hide();

    m_ok = new C_KVButton(tr("Ok"), this);
    m_ok->setGeometry(66, 210, 100, 20);
    m_cancel = new C_KVButton(tr("Cancel"), this);
    m_cancel->setGeometry(223, 210, 100, 20);
    connect(m_ok, &QPushButton::clicked, this, &C_KVBackupConfigProxyPanel::OkButtonClicked);
    connect(m_cancel, &QPushButton::clicked, this, &C_KVBackupConfigProxyPanel::CancelButtonClicked);

    // A new check box is already unchecked, so no stateChanged would arrive to grey the rows. The
    // call must follow the loop above, since it dereferences all four fields.
    EnableProxyCheckBoxClicked(Qt::Unchecked);
    if (C_KVBehaviorConf* conf = kvsettings::Conf()) {
        // Connected before AskConf, so that a report sent during that call is not missed.
        connect(conf, &C_KVBehaviorConf::ConfUpdate_Proxy, this, &C_KVBackupConfigProxyPanel::ConfUpdate_Proxy);
        conf->AskConf();
    }
    kvsettings::AttachToOpener(this, parent);
}

C_KVBackupConfigProxyPanel::~C_KVBackupConfigProxyPanel()
{
    // Qt's override cursors form an application-wide stack, so a dialog destroyed while waiting
    // would otherwise leave the busy cursor on every window.
    if (m_waiting)
        QApplication::restoreOverrideCursor();
}

QString C_KVBackupConfigProxyPanel::MessageOf(e_KVProxyError error)
{
    switch (int(error)) {
    case 1:
        return tr("You must specify a proxy address !");
    case 2:
        return tr("You must specify a proxy port !");
    case 3:
        return tr("You must specify a proxy port between 0 and 65535");
    case 4:
        return tr("You must specify a proxy user if you use a passsword !");
    case 5:
        return tr("Couldn't reach our servers, your proxy settings are incorrects");
    default:
        return QString();
    }
}

void C_KVBackupConfigProxyPanel::EnableProxyCheckBoxClicked(int state)
{
    const bool enabled = state == Qt::Checked;
    for (QLineEdit* field : { m_address, m_port, m_login, m_password })
        field->setEnabled(enabled);
    for (C_KVLabel* label : m_labels)
        label->setTextColor(enabled ? Qt::black : Qt::gray);
}

void C_KVBackupConfigProxyPanel::OkButtonClicked()
{
    C_KVBehaviorConf* conf = kvsettings::Conf();
    if (!conf || m_waiting)
        return;
    QString password = m_password->text();
    // The stored password is reused for the same login only. If the login was changed from "ann"
    // to "bob", an empty field is sent as empty, and ann's password does not go out with bob's
    // name.
    if (password.isEmpty() && m_login->text() == m_reportedLogin)
        password = m_reportedPassword;
    SetBusy(true);
    // Set before the request, so that even an answer delivered inside the call finds the dialog
    // waiting, but after SetBusy, which compares with the old value.
    m_waiting = true;
    conf->SetConf_Proxy(m_useProxy->isChecked(), m_address->text(), m_port->text(), m_login->text(), password);
}

void C_KVBackupConfigProxyPanel::CancelButtonClicked()
{
    // Cancelling and a successful change both end with result 0, so the caller cannot tell them
    // apart by the result.
    done(0);
}

void C_KVBackupConfigProxyPanel::ConfUpdate_Proxy(e_KVProxyError error, bool enabled, const QString& address,
    const QString& port, const QString& login, QString password)
{
    SetBusy(false);
    // On an error the fields are left alone, so the user can correct what was typed.
    if (error == KVPROXY_OK) {
        m_useProxy->setChecked(enabled);
        EnableProxyCheckBoxClicked(enabled ? Qt::Checked : Qt::Unchecked);
        m_address->setText(address);
        m_port->setText(port);
        m_login->setText(login);
        m_password->clear();
        m_reportedLogin = login;
        m_reportedPassword = std::move(password);
    }
    if (!m_waiting)
        return;
    m_waiting = false;
    const QString message = MessageOf(error);
    // An error with neither a message nor one of the two closing codes leaves the dialog open and
    // usable again.
    if (!message.isEmpty())
        kvsettings::ShowWarning(this, message);
    else if (error == KVPROXY_OK || error == KVPROXY_NOTHING_APPLIED)
        done(0);
}

void C_KVBackupConfigProxyPanel::SetBusy(bool busy)
{
    m_ok->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
    m_busy->setVisible(busy);
    m_help->setVisible(!busy && !kvsettings::Switch("HIDE_LINKS"));
    // Callers change m_waiting only after this call, so equal values mean the cursor is already
    // right. The first report arrives with both false and returns here, which avoids popping a
    // cursor this dialog never pushed.
    if (busy == m_waiting)
        return;
    if (busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
}
