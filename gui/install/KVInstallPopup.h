// The frame of the install dialogs: frameless, fixed size, never ending the application, the popup
// border image over the whole dialog and the background image inset by the window's border width.
#pragma once

#include <QPixmap>

class C_KVBackupGUI;
class C_KVLabel;
class QDialog;

namespace kvinstall {

struct s_PopupFrame {
    QPixmap borderPixmap;
    QPixmap backgroundPixmap;
    C_KVLabel* border = nullptr;
    C_KVLabel* background = nullptr;
};

s_PopupFrame MakePopupFrame(QDialog* dialog, C_KVBackupGUI* gui, int width, int height);

} // namespace kvinstall
