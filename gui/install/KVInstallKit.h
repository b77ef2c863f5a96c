// Small pieces the install wizards and their dialogs share: core options and customisation switches,
// skin fonts and images, the interface log, the skinned pop-up, and the places where the proxy
// dialog and the processor and bandwidth group are plugged in.
#pragma once

#include "gui/widgets/C_KVFont.h"
#include "gui/widgets/C_KVMessageBox.h"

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

// Runs the proxy dialog modally over parent; the Settings pieces plug theirs in.
using ProxyDialogRunner = std::function<void(QWidget* parent, C_KVBackupGUI* gui)>;
void SetProxyDialogRunner(ProxyDialogRunner runner);
ProxyDialogRunner GetProxyDialogRunner();
// Runs it with the window's modal mode on around it.
void RunProxyDialog(QWidget* parent, C_KVBackupGUI* gui, const QString& logClass);

// Makes the processor and bandwidth group of the new-backup form; null when none is plugged in.
using BandwidthPanelMaker = std::function<QWidget*(QWidget* parent, C_KVBackupGUI* gui)>;
void SetBandwidthPanelMaker(BandwidthPanelMaker maker);
BandwidthPanelMaker GetBandwidthPanelMaker();

// Runs the "Account options" dialog of a set being taken over; the Settings pieces plug theirs in.
using AccountOptionsRunner = std::function<void(C_KVBackupGUI* gui)>;
void SetAccountOptionsRunner(AccountOptionsRunner runner);
AccountOptionsRunner GetAccountOptionsRunner();

} // namespace kvinstall
