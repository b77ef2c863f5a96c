/*
 * Builds a small sign-in form and passes what was typed back through the caller's record. The
 * caller runs exec(), which lasts until a button's slot calls done(): Accept() first checks and
 * copies the fields, while Cancel leaves the record as it was. The dialog only points at the
 * record, so the record must outlive it.
 */
#include "gui/shell/C_KVBackupLoginDlg.h"

#include "behavior/KVBridgeRecords.h"
#include "gui/custo/C_KVGUICenter.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

C_KVBackupLoginDlg::C_KVBackupLoginDlg(QWidget* parent, C_KVBackupGUI*, s_KVLoginInfo* info)
    : QDialog(parent)
    , m_info(info)
{
    setModal(true);
    setObjectName("IDDLG_LOGIN");
    setWindowTitle(tr("Sign in"));
    auto* form = new QFormLayout(this);
    auto* title = new QLabel(tr("Your password was refused. Please sign in again."), this);
    title->setWordWrap(true);
    form->addRow(title);
    m_email = new QLineEdit(this);
    m_email->setObjectName("IDEDIT_LOGIN_EMAIL");
    form->addRow(tr("E-mail"), m_email);
    m_password = new QLineEdit(this);
    m_password->setObjectName("IDEDIT_LOGIN_PASSWORD");
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(tr("Password"), m_password);
    m_message = new QLabel(this);
    form->addRow(m_message);
    auto* row = new QHBoxLayout;
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_signIn = new QPushButton(tr("Sign in"), this);
    // Return in either field presses this button.
    m_signIn->setDefault(true);
    row->addStretch();
    row->addWidget(m_cancel);
    row->addWidget(m_signIn);
    form->addRow(row);
    connect(m_signIn, &QPushButton::clicked, this, [this] { Accept(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(0); });
    if (GetGUICenter())
        GetGUICenter()->CustomizeObject(this);
}

void C_KVBackupLoginDlg::Accept()
{
    // Only the e-mail is trimmed, since blanks may belong to a password: a single blank there
    // passes the test below and is handed over as typed.
    const QString email = m_email->text().trimmed();
    if (email.isEmpty() || m_password->text().isEmpty()) {
        m_message->setText(tr("Please enter your e-mail and your password."));
        return;
    }
    if (m_info) {
        m_info->login = email;
        m_info->email = email;
        m_info->password = m_password->text();
    }
    done(1);
}
