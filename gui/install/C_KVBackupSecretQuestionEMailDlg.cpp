/*
 * Asks for an e-mail address and keeps the dialog open until something is typed or the user
 * cancels. The constructor builds the form and routes the buttons to the slots, which finish with
 * result 1 or 0. A caller reads GetEmail() after result 1, while the dialog still exists, because
 * the address is not copied out of the field.
 */
#include "gui/install/C_KVBackupSecretQuestionEMailDlg.h"

#include "gui/install/KVInstallKit.h"
#include "gui/install/KVInstallPopup.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"

#include <QLineEdit>

namespace {

// Nulls the caller's own pointer after the delete, which works because it is passed by reference.
// A widget that is already null is skipped by delete.
template <typename T> void Forget(T*& widget)
{
    delete widget;
    widget = nullptr;
}

} // namespace

C_KVBackupSecretQuestionEMailDlg::C_KVBackupSecretQuestionEMailDlg(C_KVBackupGUI* gui)
    : QDialog(nullptr)
    , m_gui(gui)
{
    setWindowTitle(tr("EMail for secret question"));
    const kvinstall::s_PopupFrame frame = kvinstall::MakePopupFrame(this, gui, 400, 260);
    m_borderPixmap = frame.borderPixmap;
    m_backgroundPixmap = frame.backgroundPixmap;
    m_border = frame.border;
    m_background = frame.background;
    m_caption = new C_KVLabel(tr("EMail Address :"), kvinstall::Font("IDFONT_KVFONT_BOLD"), this);
    m_caption->setGeometry(20, 20, 360, 20);
    m_field = new QLineEdit(this);
    m_field->setGeometry(20, 40, 360, 20);
    m_note = new C_KVLabel(tr("Secret Question email info"), kvinstall::Font("IDFONT_KVFONT_INFO"), this);
    m_note->setGeometry(20, 80, 360, 50);
    m_note->setWordWrap(true);
    m_stepNote = new C_KVLabel(tr("Secret question step 1 info"), kvinstall::Font("IDFONT_KVFONT_NORMAL"), this);
    m_stepNote->setGeometry(20, 140, 360, 60);
    m_stepNote->setWordWrap(true);
    m_ok = new C_KVButton(tr("Ok"), this);
    m_ok->setGeometry(30, 220, 160, 20);
    m_cancel = new C_KVButton(tr("Cancel"), this);
    m_cancel->setGeometry(210, 220, 160, 20);
    connect(m_ok, &QPushButton::clicked, this, &C_KVBackupSecretQuestionEMailDlg::okClicked);
    connect(m_cancel, &QPushButton::clicked, this, &C_KVBackupSecretQuestionEMailDlg::cancelClicked);
}

C_KVBackupSecretQuestionEMailDlg::~C_KVBackupSecretQuestionEMailDlg()
{
    // Deleting a child by hand takes it off the dialog's child list, so the QDialog destructor
    // that runs afterwards does not meet it again.
    Forget(m_cancel);
    Forget(m_ok);
    Forget(m_stepNote);
    Forget(m_note);
    Forget(m_field);
    Forget(m_caption);
    Forget(m_background);
    Forget(m_border);
}

QString C_KVBackupSecretQuestionEMailDlg::GetEmail() const
{
    return m_field ? m_field->text() : QString();
}

void C_KVBackupSecretQuestionEMailDlg::okClicked()
{
    // The test is for emptiness alone; the form of the address is not checked here, so a caller
    // must expect any non-empty text.
    if (!GetEmail().isEmpty())
        done(1);
}

void C_KVBackupSecretQuestionEMailDlg::cancelClicked()
{
    done(0);
}
