// The skin lookups the tabs and their dialogs share: fonts by customisation id, images by
// identifier, switches, texts, the interface log, and the popup frame of the skinned dialogs.
#pragma once

#include "gui/widgets/C_KVFont.h"

#include <QPixmap>
#include <QString>

class C_KVPopupResizer;
class QDialog;

namespace kvbackup {

// The font of a customisation id ("IDFONT_KVFONT_..."); the normal font when the id has none.
C_KVFont Font(const QString& id);
QPixmap Pixmap(const QString& id);
// Absent switches read false.
bool Switch(const QString& name);
QString Text(const QString& name);
void Log(const QString& text);
void LogErr(const QString& text);
// A frameless dialog of fixed size that does not end the program when it closes, with the popup
// border and background images and the taskbar icon.
void SkinPopup(QDialog& dialog, int width, int height);
// The skinned popup may grow past its built size, its border and background with it; the caller
// tells the resizer how its own widgets follow.
C_KVPopupResizer* ResizablePopup(QDialog& dialog);

} // namespace kvbackup
