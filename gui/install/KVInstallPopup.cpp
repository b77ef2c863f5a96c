/*
 * Builds the common frame of an install dialog and returns its images and labels, so that the
 * caller can go on using them.
 */
#include "gui/install/KVInstallPopup.h"

#include "gui/install/KVInstallKit.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/widgets/C_KVLabel.h"

#include <QDialog>
#include <QIcon>

namespace kvinstall {

s_PopupFrame MakePopupFrame(QDialog* dialog, C_KVBackupGUI* gui, int width, int height)
{
    // Adds to the dialog's existing flags instead of replacing them.
    dialog->setWindowFlags(dialog->windowFlags() | Qt::FramelessWindowHint);
    dialog->setAttribute(Qt::WA_QuitOnClose, false);
    dialog->setFixedSize(width, height);
    dialog->setWindowIcon(QIcon(Pixmap("IDRSC_img_taskbar")));
    const int b = gui ? gui->POPUP_BORDER : 2;
    s_PopupFrame frame;
    frame.borderPixmap = Pixmap("IDRSC_GUI_PopupBorder");
    frame.backgroundPixmap = Pixmap("IDRSC_GUI_PopupBg");
    frame.border = new C_KVLabel(dialog);
    frame.border->setGeometry(0, 0, width, height);
    frame.border->setPixmap(frame.borderPixmap);
    frame.border->setScaledContents(true);
    // Created after the border label, so it is stacked above it and leaves only the rim visible.
    // With a border of 2, a 400 x 300 dialog gets a 396 x 296 background.
    frame.background = new C_KVLabel(dialog);
    frame.background->setGeometry(b, b, width - 2 * b, height - 2 * b);
    frame.background->setPixmap(frame.backgroundPixmap);
    frame.background->setScaledContents(true);
    return frame;
}

} // namespace kvinstall
