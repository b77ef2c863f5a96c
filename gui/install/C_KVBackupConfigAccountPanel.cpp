/*
 * Shows the account's address and password rows in two layouts. The constructor builds both at
 * once, with the rows for a new password hidden and the fields disabled;
 * ChangePasswordButtonClicked then enlarges the frame, reveals and enables those rows and turns
 * the masked password field into an input for the current one. Submit and Cancel both close the
 * dialog with result 0.
 */
#include "gui/install/C_KVBackupConfigAccountPanel.h"

#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVLink.h"

#include <QLineEdit>

namespace {

C_KVLabel* Caption(const QString& text, QWidget* parent, const QRect& geometry)
{
    auto* label = new C_KVLabel(text, kvsettings::Font("IDFONT_KVFONT_BOLD"), parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(geometry);
    return label;
}

QLineEdit* Field(QWidget* parent, const QRect& geometry)
{
    auto* field = new QLineEdit(parent);
    field->setGeometry(geometry);
    field->setEnabled(false);
    return field;
}

} // namespace

C_KVBackupConfigAccountPanel::C_KVBackupConfigAccountPanel(QWidget* parent, C_KVBackupGUI* gui)
    : QDialog(parent)
    , m_gui(gui)
{
    setObjectName(QStringLiteral("IDDLG_ACCOUNT"));
    m_frame = kvsettings::MakePopupFrame(this, gui, 500, 272);
    m_title = new C_KVLabel(tr("Backup this PC"), kvsettings::Font("IDFONT_KVFONT_RESTORETYPEFONT"), this);
    m_title->setGeometry(20, 10, 300, 25);
    Caption(tr("Email address"), this, QRect(10, 95, 135, 15));
    m_email = Field(this, QRect(155, 93, 200, 20));
    // The grey is set on a local font object, so it colours this note and no other text.
    C_KVFont info = kvsettings::Font("IDFONT_KVFONT_INFO");
    info.setTextColor(Qt::gray);
    auto* note = new C_KVLabel(
        tr("The email address is used for important status reports\nand service notifications."), info, this);
    note->setGeometry(155, 111, 300, 30);
    m_passwordCaption = Caption(tr("Password"), this, QRect(10, 200, 135, 15));
    m_password = Field(this, QRect(155, 198, 200, 20));
    // Ten literal asterisks in the normal echo mode: they show neither the password nor its
    // length.
    m_password->setText(QStringLiteral("**********"));
    m_change = new C_KVButton(tr("Change"), this);
    m_change->setGeometry(365, 198, 80, 20);
    m_change->hide();
    m_forgotten = new C_KVLink(tr("Forgot your password"), kvsettings::String("FORGOT_PASSWORD_URL"),
        kvsettings::Font("IDFONT_KVFONT_LINK"), this);
    m_forgotten->setGeometry(155, 216, 300, 15);
    m_forgotten->hide();
    m_newCaption = Caption(tr("New password"), this, QRect(10, 245, 135, 15));
    m_new = Field(this, QRect(155, 243, 200, 20));
    m_confirmCaption = Caption(tr("Confirm new password"), this, QRect(10, 285, 135, 15));
    m_confirm = Field(this, QRect(155, 283, 200, 20));
    for (QLineEdit* field : { m_new, m_confirm })
        field->setEchoMode(QLineEdit::Password);
    // The new-password field starts at y 243, over the buttons at 238, and the confirm field ends
    // at 283 + 20 = 303, past the first frame's 272, so these rows stay hidden until the frame
    // grows.
    for (QWidget* widget : std::initializer_list<QWidget*> { m_newCaption, m_new, m_confirmCaption, m_confirm })
        widget->hide();
    m_submit = new C_KVButton(tr("Submit"), this);
    m_submit->setGeometry(125, 238, 100, 20);
    m_cancel = new C_KVButton(tr("Cancel"), this);
    m_cancel->setGeometry(275, 238, 100, 20);
    connect(m_change, &QPushButton::clicked, this, &C_KVBackupConfigAccountPanel::ChangePasswordButtonClicked);
    connect(m_submit, &QPushButton::clicked, this, &C_KVBackupConfigAccountPanel::SubmitButtonClicked);
    connect(m_cancel, &QPushButton::clicked, this, &C_KVBackupConfigAccountPanel::CancelButtonClicked);
    kvsettings::AttachToOpener(this, parent);
}

void C_KVBackupConfigAccountPanel::ChangePasswordButtonClicked()
{
    m_changing = true;
    kvsettings::ResizePopupFrame(m_frame, this, m_gui, 500, 380);
    m_change->show();
    m_passwordCaption->setText(tr("Current password"));
    // Emptied before the field is enabled, so that the literal asterisks are not taken for a typed
    // password.
    m_password->clear();
    m_password->setEnabled(true);
    m_password->setEchoMode(QLineEdit::Password);
    for (QWidget* widget : std::initializer_list<QWidget*> { m_newCaption, m_new, m_confirmCaption, m_confirm }) {
        widget->show();
        widget->setEnabled(true);
    }
    m_forgotten->show();
    // 238 + 90 = 328 puts the buttons below the confirm field, which ends at 303, and their lower
    // edge at 348, inside the new 380.
    for (C_KVButton* button : { m_submit, m_cancel })
        button->move(button->x(), button->y() + 90);
}

void C_KVBackupConfigAccountPanel::SubmitButtonClicked()
{
    done(0);
}

void C_KVBackupConfigAccountPanel::CancelButtonClicked()
{
    done(0);
}
