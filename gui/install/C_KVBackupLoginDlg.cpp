/*
 * Asks for login and password in a fixed-size popup and writes them into a record owned by the
 * caller. The two buttons are the ends of the dialog: OK fills the record and then closes, Cancel
 * closes without touching it.
 */
#include "gui/install/C_KVBackupLoginDlg.h"

#include "behavior/KVBridgeRecords.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"

#include <QLineEdit>

namespace {

// Without a GUI center the line is dropped, so the dialog works before one exists.
void Log(const QString& text)
{
    if (GetGUICenter())
        GetGUICenter()->ReportLog(text);
}

} // namespace

// Only the pointer is kept: the record must outlive the dialog, and a null one leaves OK without
// effect.
C_KVBackupLoginDlg::C_KVBackupLoginDlg(QWidget* parent, C_KVBackupGUI* gui, s_KVLoginInfo* record)
    : QDialog(parent)
    , m_gui(gui)
    , m_record(record)
{
    setObjectName(QStringLiteral("IDDLG_RELOGIN"));
    m_frame = kvsettings::MakePopupFrame(this, gui, 500, 200);
    m_title = new C_KVLabel(
        tr("Your Login and/or password has changed"), kvsettings::Font("IDFONT_KVFONT_DIALOGTITLE_FONT"), this);
    m_title->setGeometry(10, 10, 490, 50);
    const C_KVFont normal = kvsettings::Font("IDFONT_KVFONT_NORMAL");
    m_loginCaption = new C_KVLabel(tr("Login:"), normal, this);
    m_loginCaption->setGeometry(20, 60, 460, 20);
    m_login = new QLineEdit(this);
    m_login->setGeometry(20, 80, 460, 20);
    m_passwordCaption = new C_KVLabel(tr("Password:"), normal, this);
    m_passwordCaption->setGeometry(20, 100, 460, 20);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setGeometry(20, 120, 460, 20);
    m_ok = new C_KVButton(tr("Ok"), this);
    m_ok->setGeometry(100, 170, 100, 20);
    m_cancel = new C_KVButton(tr("Cancel"), this);
    m_cancel->setGeometry(300, 170, 100, 20);
    connect(m_ok, &QPushButton::clicked, this, &C_KVBackupLoginDlg::ButtonOkClicked);
    connect(m_cancel, &QPushButton::clicked, this, &C_KVBackupLoginDlg::ButtonCancelClicked);
    kvsettings::AttachToOpener(this, parent);
}

C_KVBackupLoginDlg::~C_KVBackupLoginDlg() = default;

void C_KVBackupLoginDlg::ButtonOkClicked()
{
    Log(QStringLiteral(" C_KVBackupLoginDlg::ButtonOkClicked()"));
    // No message: OK only closes once both fields hold something.
    if (!m_record || m_login->text().isEmpty() || m_password->text().isEmpty())
        return;
    // Stored before done(), so the record is complete when exec() returns. The text is taken as
    // typed, without trimming: a single space counts as filled.
    m_record->login = m_login->text();
    m_record->password = m_password->text();
    done(1);
}

void C_KVBackupLoginDlg::ButtonCancelClicked()
{
    Log(QStringLiteral(" C_KVBackupLoginDlg::ButtonCancelClicked()"));
    // The same result as Escape, so the caller sees one kind of refusal.
    done(0);
}
