// The sign-in dialog the main panel runs when the stored login is refused lives above the shell: the
// wizards' library registers how it is made. The dialog fills the record and ends with 1 (sign in
// with it) or 0 (go to the wizard).
#pragma once

#include <functional>

class C_KVBackupGUI;
class QDialog;
class QWidget;
struct s_KVLoginInfo;

using KVShellLoginMaker = std::function<QDialog*(QWidget* parent, C_KVBackupGUI* gui, s_KVLoginInfo* record)>;

namespace kvshell {

// An empty maker removes it: the refused login then leads to the wizard.
void SetLoginDialogMaker(KVShellLoginMaker maker);
KVShellLoginMaker LoginDialogMaker();

} // namespace kvshell
