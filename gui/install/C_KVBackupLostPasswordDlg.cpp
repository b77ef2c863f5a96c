/*
 * Shows an e-mail address for correction and reports how the user left the dialog. Each edit goes
 * straight into the caller's string, so the buttons only choose the result code, and Ask reduces
 * that code to a yes or no while holding the main window in modal mode.
 */
#include "gui/install/C_KVBackupLostPasswordDlg.h"

#include "gui/install/KVInstallKit.h"
#include "gui/install/KVInstallPopup.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"

#include <QLineEdit>

namespace {

// Takes the pointer by reference so that the member itself becomes null. Deleting a child also
// removes it from its parent, so QDialog's destructor does not delete it a second time.
template <typename T> void Forget(T*& widget)
{
    delete widget;
    widget = nullptr;
}

} // namespace

C_KVBackupLostPasswordDlg::C_KVBackupLostPasswordDlg(QWidget* parent, C_KVBackupGUI* gui, QString* email)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
    , m_email(email)
{
    setWindowTitle(tr("Password"));
    const kvinstall::s_PopupFrame frame = kvinstall::MakePopupFrame(this, gui, kWidth, kHeight);
    m_borderPixmap = frame.borderPixmap;
    m_backgroundPixmap = frame.backgroundPixmap;
    m_border = frame.border;
    m_background = frame.background;

    m_ok = new C_KVButton(tr("OK"), this);
    m_ok->setGeometry(50, 280, 120, 20);
    m_cancel = new C_KVButton(tr("Cancel"), this);
    m_cancel->setGeometry(330, 280, 120, 20);

    m_title = new C_KVLabel(tr("Forgot your password?"), kvinstall::Font("IDFONT_KVFONT_DIALOGTITLE_FONT"), this);
    m_title->setGeometry(10, 10, 480, 40);
    m_title->setAlignment(Qt::AlignCenter);
    m_text = new C_KVLabel(
        tr("Enter your email address to receive your connexion data."), kvinstall::Font("IDFONT_KVFONT_NORMAL"), this);
    m_text->setGeometry(20, 100, 480, 40);
    m_text->setWordWrap(true);
    m_emailLabel = new C_KVLabel(tr("User email address:"), kvinstall::Font("IDFONT_KVFONT_NORMAL"), this);
    m_emailLabel->setGeometry(20, 200, 480, 20);
    m_emailField = new QLineEdit(this);
    m_emailField->setGeometry(20, 220, 400, 40);
    // Filled in before textChanged is connected, so the initial text is not written back to its
    // source.
    if (m_email)
        m_emailField->setText(*m_email);

    // Under this switch the dialog only informs: the address and OK disappear, and the remaining
    // button is centred, (500 - 120) / 2 = 190.
    if (kvinstall::Switch("POPUP_FORGOT_PASSWORD")) {
        m_emailLabel->hide();
        m_emailField->hide();
        m_ok->hide();
        m_cancel->setText(tr("Forgot Password Close"));
        m_cancel->setGeometry(190, 280, 120, 20);
    }
    connect(m_ok, &QPushButton::clicked, this, &C_KVBackupLostPasswordDlg::ButtonOkClicked);
    connect(m_cancel, &QPushButton::clicked, this, &C_KVBackupLostPasswordDlg::ButtonCancelClicked);
    connect(m_emailField, &QLineEdit::textChanged, this, &C_KVBackupLostPasswordDlg::EMailChanged);
}

C_KVBackupLostPasswordDlg::~C_KVBackupLostPasswordDlg()
{
    Forget(m_cancel);
    Forget(m_ok);
    Forget(m_emailField);
    Forget(m_emailLabel);
    Forget(m_text);
    Forget(m_title);
    Forget(m_background);
    Forget(m_border);
}

// The address keeps its edits even when this returns false, because EMailChanged writes during
// typing; a caller needing the old value must copy it first.
bool C_KVBackupLostPasswordDlg::Ask(C_KVBackupGUI* gui, QString* email)
{
    if (gui)
        gui->SetGUIModalMode(true);
    auto* dialog = new C_KVBackupLostPasswordDlg(nullptr, gui, email);
    dialog->setModal(true);
    const int result = dialog->exec();
    if (gui)
        gui->SetGUIModalMode(false);
    delete dialog;
    // Cancel (2) and Escape (0) both count as no.
    return result == 1;
}

// With a null pointer the field stays usable and its edits are dropped.
void C_KVBackupLostPasswordDlg::EMailChanged(const QString& text)
{
    if (m_email)
        *m_email = text;
}

void C_KVBackupLostPasswordDlg::ButtonOkClicked()
{
    kvinstall::Log(" C_KVBackupLostPasswordDlg::ButtonOkClicked()");
    done(1);
}

void C_KVBackupLostPasswordDlg::ButtonCancelClicked()
{
    kvinstall::Log(" C_KVBackupLostPasswordDlg::ButtonCancelClicked()");
    done(2);
}
