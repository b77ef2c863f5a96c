#include "gui/backup/C_KVBackupCleanupDlg.h"

#include "gui/backup/KVBackupSkin.h"
#include "gui/widgets/C_KVLabel.h"

C_KVBackupCleanupDlg::C_KVBackupCleanupDlg(
    QWidget* parent, C_KVBackupGUI* gui, C_KVBackupSaveRestoPanelBehavior* controller)
    : QDialog(parent)
    , m_gui(gui)
    , m_controller(controller)
{
    kvbackup::SkinPopup(*this, 550, 320);
    auto* title = new C_KVLabel(tr("Cleanup"), kvbackup::Font(QStringLiteral("IDFONT_KVFONT_DIALOGTITLE_FONT")), this);
    title->setGeometry(10, 10, 100, 25);
}
