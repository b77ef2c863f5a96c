/*
 * Carries a password change from the fields to its answer. A submit passes CheckFields first, and
 * a refusal is shown without anything leaving the dialog; otherwise the inputs are locked and the
 * Login behaviour gets the request. Its answer comes back through the Ret_ChangePassword signal
 * connected in the constructor, whose slot shows the text and unlocks the inputs. Success closes
 * the dialog, while a failure leaves it open for another try.
 */
#include "gui/install/C_KVBackupChangePassword.h"

#include "behavior/C_KVBehaviorLogin.h"
#include "behavior/C_KVBehaviorManager.h"
#include "gui/install/C_KVLineEdit.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"

#include <QLineEdit>

namespace {

constexpr int kCountdown = 60;

C_KVBehaviorLogin* Login()
{
    // Null without a manager: the constructor then connects nothing, and a submit is met with a
    // message instead of a request.
    C_KVBehaviorManager* manager = GetKVBehaviorManager();
    return manager ? manager->GetBehaviorLogin() : nullptr;
}

} // namespace

C_KVBackupChangePassword::C_KVBackupChangePassword(QWidget* parent, C_KVBackupGUI* gui)
    : QDialog(parent)
    , m_gui(gui)
{
    setObjectName(QStringLiteral("IDDLG_CHANGE_PASSWORD"));
    m_frame = kvsettings::MakePopupFrame(this, gui, 400, 272);
    m_title = new C_KVLabel(tr("Password change"), kvsettings::Font("IDFONT_KVFONT_RESTORETYPEFONT"), this);
    m_title->setGeometry(20, 15, 300, 20);
    const C_KVFont normal = kvsettings::Font("IDFONT_KVFONT_NORMAL");
    // Each row carries the address of a member, so the loop fills m_current, m_new and m_confirm.
    // The first row puts its label at y 54 and its field at 54 + 19 = 73.
    const struct {
        QString caption;
        int y;
        QLineEdit** field;
    } rows[] = {
        { tr("Current password"), 54, &m_current },
        { tr("New password"), 104, &m_new },
        { tr("Confirm password"), 154, &m_confirm },
    };
    for (const auto& row : rows) {
        auto* label = new C_KVLabel(row.caption, normal, this);
        label->setGeometry(87, row.y, 300, 15);
        // Unlinked: Backspace in an empty field stays in it.
        *row.field = new C_KVLineEdit(this, nullptr);
        (*row.field)->setEchoMode(QLineEdit::Password);
        (*row.field)->setGeometry(87, row.y + 19, 213, 20);
    }
    m_submit = new C_KVButton(tr("Submit"), this);
    m_submit->setGeometry(67, 211, 100, 20);
    m_cancel = new C_KVButton(tr("Cancel"), this);
    m_cancel->setGeometry(223, 211, 100, 20);
    connect(m_submit, &QPushButton::clicked, this, &C_KVBackupChangePassword::SubmitButtonClicked);
    connect(m_cancel, &QPushButton::clicked, this, &C_KVBackupChangePassword::CancelButtonClicked);
    if (C_KVBehaviorLogin* login = Login())
        connect(login, &C_KVBehaviorLogin::Ret_ChangePassword, this, &C_KVBackupChangePassword::RetChangePassword);
    kvsettings::AttachToOpener(this, parent);
}

QString C_KVBackupChangePassword::CheckFields(
    const QString& current, const QString& fresh, const QString& confirm, bool& countdown)
{
    // Stays true for the refusals up to the character test and is cleared before the last one, so
    // the message about an unchanged password waits for the user.
    countdown = true;
    if (fresh.isEmpty() || confirm.isEmpty() || current.isEmpty())
        return tr("Please fill all the fields.");
    if (fresh != confirm)
        return tr("New password and confirm password fields does not match.");
    if (fresh.size() < 6)
        return tr("New Password must be at least 6 characters long.");
    // The sign-in rules of the wizards: a password they refuse would lock the user out at the next
    // sign-in on another computer.
    if (fresh.size() > 32)
        return tr("Password length must be between 6 and 32 characters.");
    for (const QChar c : fresh) {
        if (c == QLatin1Char('|') || c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('/')
            || c == QLatin1Char('\\'))
            return tr("Unauthorized characters in the Password.");
    }
    countdown = false;
    if (fresh == current)
        return tr("New password must not be the same as current password.");
    return QString();
}

QString C_KVBackupChangePassword::AnswerText(e_KVLoginError error)
{
    // Values other than 0 and 1 share the general text.
    switch (int(error)) {
    case 0:
        return tr("Password has been changed successfully");
    case 1:
        return tr("Current password does not match.");
    default:
        return tr("An error has occured.");
    }
}

void C_KVBackupChangePassword::SubmitButtonClicked()
{
    bool countdown = false;
    const QString refusal = CheckFields(m_current->text(), m_new->text(), m_confirm->text(), countdown);
    if (!refusal.isEmpty()) {
        Message(refusal, KVMSGBOX_CRITICAL, countdown);
        return;
    }
    C_KVBehaviorLogin* login = Login();
    if (!login) {
        Message(AnswerText(KVLOGIN_NOT_AVAILABLE), KVMSGBOX_NOICON, true);
        return;
    }
    // Locked before the request goes out, so that an answer arriving during the call still unlocks
    // the inputs last.
    SetInputEnabled(false);
    login->ChangePassword(m_current->text(), m_new->text());
}

void C_KVBackupChangePassword::CancelButtonClicked()
{
    done(0);
}

void C_KVBackupChangePassword::RetChangePassword(e_KVLoginError error)
{
    // The inputs stay locked until the message is over. Success ends with the same result 0 as
    // Cancel, so a caller cannot tell the two apart by it.
    Message(AnswerText(error), KVMSGBOX_NOICON, true);
    SetInputEnabled(true);
    if (error == KVLOGIN_OK)
        done(0);
}

void C_KVBackupChangePassword::SetInputEnabled(bool enabled)
{
    for (QWidget* widget : std::initializer_list<QWidget*> { m_current, m_new, m_confirm, m_submit, m_cancel })
        widget->setEnabled(enabled);
}

void C_KVBackupChangePassword::Message(const QString& text, e_KVMessageBoxIcon icon, bool countdown)
{
    kvsettings::ShowMessage(this, text, icon, { tr("OK") }, 30, countdown ? kCountdown : 0);
}
