// Small pieces the install wizards and their dialogs share: core options and customisation switches,
// skin fonts and images, the interface log, the skinned pop-up and the proxy dialog's run.
#pragma once

#include "gui/widgets/C_KVFont.h"
#include "gui/widgets/C_KVMessageBox.h"

#include <QDialog>
#include <QPixmap>
#include <QString>

#include <functional>

class C_KVBackupGUI;
class QWidget;

namespace kvinstall {

bool CoreBool(const QString& key);
// A customisation switch; false when absent or without a GUI centre.
bool Switch(const QString& key);
QString CustoString(const QString& key);
C_KVFont Font(const QString& id);
QPixmap Pixmap(const QString& id);
void Log(const QString& text);
void Err(const QString& text);

// The wizards' message box: brings the window forward, then one modal box with an "Ok" button; the
// text is shown as it stands (it may carry what the user typed), never read as markup.
void ShowPopup(QWidget* parent, C_KVBackupGUI* gui, const QString& text, e_KVMessageBoxIcon icon);

// Tells the answer to a lost-password request for the address through the wizard's pop-up; the log
// lines begin with the wizard's class.
void TellPasswordAnswer(const std::function<void(const QString&, e_KVMessageBoxIcon)>& popup, int result,
    const QString& address, const QString& logClass);

// Runs the dialog modally with the window's modal mode on around it.
void RunModal(QDialog& dialog, C_KVBackupGUI* gui);
// Runs the proxy dialog modally over parent.
void RunProxyDialog(QWidget* parent, C_KVBackupGUI* gui);

} // namespace kvinstall
