// What the Restore tab's own dialogs share: the skinned popup frame, the fonts of the skin by role
// name, the figure line of a count and a size, and the links that open a file or a folder.
#pragma once

#include "gui/widgets/C_KVFont.h"

#include <QString>

#include <functional>

class C_KVBackupGUI;
class C_KVLabel;
class C_KVLinkLabel;
class QDialog;
class QWidget;

namespace kvrestore {

// A frameless fixed-size dialog that never ends the application, with the task-bar icon, the popup
// border image over the whole dialog and the popup background inset by the window's border width.
void MakePopupFrame(QDialog* dialog, C_KVBackupGUI* gui, int width, int height);
// "<count> items, <size>".
QString FigureLine(qint64 count, quint64 size);
// The figure line of what was restored: the done figures less the failed and present ones, never
// below 0 (the callers' figures need not hold the others).
QString RestoredLine(quint64 doneSize, int doneNb, int errorNb, quint64 errorSize, int presentNb, quint64 presentSize);
// A label at its place in the font of the role.
C_KVLabel* MakeLabel(const QString& text, const char* role, QWidget* parent, int x, int y, int w, int h);
// A hover-underlined rich-text link whose click the dialog handles itself.
C_KVLinkLabel* MakeLink(const QString& text, QWidget* parent);
// The path handed to the desktop opener as one argument; logged, never run through a shell.
void OpenPath(const QString& path);

// False for a path holding ".fpbf", or a folder in which no file can be made. The probe is a
// temporary file of a fresh name, so no file of the user's is ever opened or removed.
bool IsFolderWritable(const QString& folder);
// An existing folder that passes the write test: what a restore folder must be.
bool IsValidDestination(const QString& folder);

// The folder chooser: a folder, or the empty text when the user cancelled. The platform's chooser in
// its Qt form (folders only, links not resolved); tests install their own.
using FolderChooser = std::function<QString(QWidget* parent, const QString& title, const QString& start)>;
QString ChooseFolder(QWidget* parent, const QString& title, const QString& start);
// Installs a chooser (an empty one puts the platform's back) and returns the one it replaces.
FolderChooser SetFolderChooser(FolderChooser chooser);

} // namespace kvrestore
