/*
 * Asks one of two fixed questions and collects the typed answer. The constructor builds the form
 * and connects the buttons to the two slots, which close the dialog with result 1 for OK or 0 for
 * Cancel. A caller reads Answer() after result 1 and before destroying the dialog, since the text
 * lives in the line edit alone.
 */
#include "gui/install/C_KVBackupSecretQuestionAskDlg.h"

#include "gui/install/KVInstallKit.h"
#include "gui/install/KVInstallPopup.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"

#include <QLineEdit>

namespace {

// Takes the pointer by reference so that the member itself becomes null. A null pointer passes
// harmlessly, and a deleted child leaves its parent's list, so Qt does not delete it again.
template <typename T> void Forget(T*& widget)
{
    delete widget;
    widget = nullptr;
}

} // namespace

C_KVBackupSecretQuestionAskDlg::C_KVBackupSecretQuestionAskDlg(C_KVBackupGUI* gui, short question, const QString& text)
    : QDialog(nullptr)
    , m_gui(gui)
    , m_text(text)
{
    setWindowTitle(tr("Secret question"));
    m_questions << tr("Secret question 1") << tr("Secret question 2");
    const kvinstall::s_PopupFrame frame = kvinstall::MakePopupFrame(this, gui, 400, 260);
    m_borderPixmap = frame.borderPixmap;
    m_backgroundPixmap = frame.backgroundPixmap;
    m_border = frame.border;
    m_background = frame.background;
    m_titlePixmap = kvinstall::Pixmap("IDRSC_img_btn_c");
    m_titleBar = new C_KVLabel(this);
    m_titleBar->setGeometry(20, 20, 360, 20);
    m_titleBar->setPixmap(m_titlePixmap);
    m_titleBar->setScaledContents(true);
    m_title
        = new C_KVLabel(tr("Secret Question Dialog Title"), kvinstall::Font("IDFONT_KVFONT_BORDER_BOLD"), m_titleBar);
    m_title->setGeometry(0, 0, 360, 20);
    m_title->setAlignment(Qt::AlignCenter);
    m_question = new C_KVLabel(kvinstall::Font("IDFONT_KVFONT_BOLD"), this);
    m_question->setGeometry(20, 60, 360, 40);
    m_question->setWordWrap(true);
    m_field = new QLineEdit(this);
    m_field->setGeometry(20, 120, 360, 20);
    m_stepNote = new C_KVLabel(tr("Secret question step 2 info"), kvinstall::Font("IDFONT_KVFONT_NORMAL"), this);
    m_stepNote->setGeometry(20, 140, 360, 60);
    m_stepNote->setWordWrap(true);
    m_ok = new C_KVButton(tr("Ok"), this);
    m_ok->setGeometry(30, 220, 160, 20);
    m_cancel = new C_KVButton(tr("Cancel"), this);
    m_cancel->setGeometry(210, 220, 160, 20);
    if (question >= 0) {
        // 0 and every multiple of three name the first question too.
        const int r = question % (m_questions.size() + 1);
        // With two questions the divisor is 3: question 4 leaves 1 and picks the first, question 5
        // leaves 2 and picks the second.
        m_question->setText(m_questions.value(r == 2 ? 1 : 0));
    } else {
        m_ok->setEnabled(false);
    }
    connect(m_ok, &QPushButton::clicked, this, &C_KVBackupSecretQuestionAskDlg::okClicked);
    connect(m_cancel, &QPushButton::clicked, this, &C_KVBackupSecretQuestionAskDlg::cancelClicked);
}

C_KVBackupSecretQuestionAskDlg::~C_KVBackupSecretQuestionAskDlg()
{
    Forget(m_cancel);
    Forget(m_ok);
    Forget(m_stepNote);
    Forget(m_field);
    Forget(m_question);
    // The title is a child of the title bar, so it has to go first. Deleting the bar first would
    // destroy the title too and leave m_title dangling for the next delete.
    Forget(m_title);
    Forget(m_titleBar);
    Forget(m_background);
    Forget(m_border);
}

QString C_KVBackupSecretQuestionAskDlg::Answer() const
{
    return m_field ? m_field->text() : QString();
}

void C_KVBackupSecretQuestionAskDlg::okClicked()
{
    // The slot is public and can run without a click, so it tests the button's state itself. An
    // empty answer keeps the dialog open.
    if (m_ok && m_ok->isEnabled() && !Answer().isEmpty())
        done(1);
}

void C_KVBackupSecretQuestionAskDlg::cancelClicked()
{
    done(0);
}
