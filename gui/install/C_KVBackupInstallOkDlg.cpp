/*
 * Builds a fixed 400 by 300 message window with a border, a heading, a picture, a text and one Ok
 * button, all made in the constructor. A click on Ok goes to OkButtonClicked(), which ends the
 * dialog. The destructor deletes the child widgets itself instead of leaving them to Qt's parent
 * and child cleanup.
 */
#include "gui/install/C_KVBackupInstallOkDlg.h"

#include "gui/custo/C_KVGUICenter.h"
#include "gui/install/KVInstallKit.h"
#include "gui/install/KVInstallPopup.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"

namespace {

// Takes the pointer by reference and sets it to null after the delete, so a second call does
// nothing; a null pointer is accepted as well.
template <typename T> void Forget(T*& widget)
{
    delete widget;
    widget = nullptr;
}

} // namespace

C_KVBackupInstallOkDlg::C_KVBackupInstallOkDlg(QWidget* parent, C_KVBackupGUI* gui)
    : QDialog(parent)
{
    setWindowTitle(tr("Installation succesfull"));
    // The frame is made before the heading, picture and button, since Qt draws later children of a
    // window above earlier ones.
    const kvinstall::s_PopupFrame frame = kvinstall::MakePopupFrame(this, gui, 400, 300);
    m_borderPixmap = frame.borderPixmap;
    m_backgroundPixmap = frame.backgroundPixmap;
    m_border = frame.border;
    m_background = frame.background;

    const C_KVFont font = kvinstall::Font("IDFONT_KVFONT_BOLD_INSTALL");
    const QString name = GetGUICenter() ? GetGUICenter()->GetApplicationName() : QString();
    m_heading = new C_KVLabel(tr("You have succesfully setup ") + name, font, this);
    m_heading->setGeometry(20, 10, 360, 20);
    m_heading->setAlignment(Qt::AlignCenter);
    m_checkPixmap = kvinstall::Pixmap("IDRSC_bigcheck");
    m_check = new C_KVLabel(this);
    // Centred across the window: (400 - 104) / 2 = 148.
    m_check->setGeometry(148, 69, 104, 92);
    m_check->setPixmap(m_checkPixmap);
    m_text = new C_KVLabel(
        tr("You are about to experience your first data backup \n \n To start an automatic backup of \n "
           "your most important data, \n please click on the button below"),
        font, this);
    m_text->setGeometry(20, 150, 360, 100);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    m_ok = new C_KVButton(tr("Ok"), this);
    m_ok->setGeometry(150, 250, 100, 20);
    connect(m_ok, &QPushButton::clicked, this, &C_KVBackupInstallOkDlg::OkButtonClicked);
    // A frameless dialog window above its parent. Not a splash screen: showing one runs the pending
    // events before the modal loop exists, and a close among them would leave exec() waiting.
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
}

C_KVBackupInstallOkDlg::~C_KVBackupInstallOkDlg()
{
    Forget(m_ok);
    Forget(m_text);
    Forget(m_check);
    Forget(m_heading);
    Forget(m_background);
    Forget(m_border);
}

void C_KVBackupInstallOkDlg::OkButtonClicked()
{
    kvinstall::Log(" C_KVBackupInstallOkDlg::OkButtonClicked()");
    // The result 0 equals QDialog::Rejected, so the value exec() returns does not tell Ok from a
    // window closed in another way.
    done(0);
}
