// What the main panel asks of the insufficient-space dialog, which lives above the shell: its figures
// brought up to date while it is open; the dialog itself runs modally and answers 1 to 5 (0 when
// closed otherwise). The tabs' library registers how it is made.
#pragma once

#include <QString>

#include <functional>

class C_KVBackupGUI;
class QDialog;
class QWidget;

class I_KVBackupWarningDlg
{
public:
    virtual ~I_KVBackupWarningDlg() = default;
    virtual QDialog* Dialog() = 0;
    virtual void Update(unsigned long long queueSize, int queueCount, unsigned long long used, unsigned long long free)
        = 0;
    // The figures as shown, one line each.
    virtual QString Figures() const = 0;
};

// Parent, window, subscription size, used, free, queue size, queue count.
using KVShellWarningMaker
    = std::function<I_KVBackupWarningDlg*(QWidget* parent, C_KVBackupGUI* gui, unsigned long long quota,
        unsigned long long used, unsigned long long free, unsigned long long queueSize, int queueCount)>;

namespace kvshell {

// An empty maker removes it: the check then warns through the tray alone.
void SetWarningDialogMaker(KVShellWarningMaker maker);
KVShellWarningMaker WarningDialogMaker();

} // namespace kvshell
