/*
 * Gives the wizards short calls to the core options, the customisation and skin, the log and the
 * modal boxes. The lookups fetch their centre on each call and fall back to false, an empty string
 * or a default object when it is absent, so callers need no check of their own. The boxes and
 * dialogs block until closed and switch the window's modal mode around their run.
 */
#include "gui/install/KVInstallKit.h"

#include "foundation/I_KVCentreAccess.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/install/C_KVBackupConfigProxyPanel.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/shell/KVShellBox.h"

#include <QCoreApplication>

namespace kvinstall {

bool CoreBool(const QString& key)
{
    I_KVCentreAccess* access = GetCentreAccess();
    const QString text = access ? access->GetCoreOptionText(key) : QString();
    // "1" or "true" in any letter case is on. Other text, a missing option and a missing centre
    // all read as off.
    return text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

bool Switch(const QString& key)
{
    return GetGUICenter() && GetGUICenter()->GetBool(key);
}

QString CustoString(const QString& key)
{
    return GetGUICenter() ? GetGUICenter()->GetString(key) : QString();
}

C_KVFont Font(const QString& id)
{
    if (!GetGUICenter())
        return C_KVFont();
    s_KVSkinFont font = GetGUICenter()->GetFont(id);
    // An id the skin does not know gets the normal font instead of an invalid one.
    if (!font.IsValid())
        font = GetGUICenter()->GetFont("IDFONT_KVFONT_NORMAL");
    return C_KVFont(font.font, font.color);
}

QPixmap Pixmap(const QString& id)
{
    return GetGUICenter() ? GetGUICenter()->GetPixmapByID(id) : QPixmap();
}

void Log(const QString& text)
{
    if (GetGUICenter())
        GetGUICenter()->ReportLog(text);
}

void Err(const QString& text)
{
    if (GetGUICenter())
        GetGUICenter()->ReportErr(text);
}

void ShowPopup(QWidget* parent, C_KVBackupGUI* gui, const QString& text, e_KVMessageBoxIcon icon)
{
    // The window is shown before the box is built over it, so the message is not left behind a
    // hidden window.
    if (gui) {
        gui->ShowGUI();
        gui->SetGUIModalMode(true);
    }
    C_KVMessageBox box(200, 20);
    if (parent)
        box.setParent(parent);
    KVSkinShellBox(box);
    KVSetPlainText(box, text, icon);
    box.EnableTimer(false, QString(), 0);
    box.AddButton(QObject::tr("Ok"), 40);
    box.ShowPopup();
    if (gui)
        gui->SetGUIModalMode(false);
}

// The pop-up is passed in as a function, so each wizard shows the answer over its own window while
// texts and log lines stay common. Results 0, 1 and 3 have their own message; any other value
// counts as a server error.
void TellPasswordAnswer(const std::function<void(const QString&, e_KVMessageBoxIcon)>& popup, int result,
    const QString& address, const QString& logClass)
{
    // A free function has no tr() of its own. The named context makes these strings use the
    // wizard's translations.
    const auto tr = [](const char* text) { return QCoreApplication::translate("C_KVBackupInstallPanel", text); };
    switch (result) {
    case 0:
        Log(logClass + "PasswordAsked() > Mail successfully sent.");
        // The service keeps no password to mail: it sends the way to set a new one.
        popup(tr("An email explaining how to reset your password\nhas been sent to the following address:\n\n")
                + address + "\n\n" + tr("Please check your email box"),
            KVMSGBOX_NOICON);
        break;
    case 3:
        Log(logClass + "PasswordAsked() > Invalid Email.");
        popup(tr("Email is not a valid email."), KVMSGBOX_WARNING);
        break;
    case 1:
        Log(logClass + "PasswordAsked() > Bad email.");
        popup(tr("This email address is not the one of this account."), KVMSGBOX_WARNING);
        break;
    default:
        Log(logClass + "PasswordAsked() > Mail unsuccessfully sent, error with server.");
        popup(tr("Error while sending mail, please try later."), KVMSGBOX_WARNING);
        break;
    }
}

void RunModal(QDialog& dialog, C_KVBackupGUI* gui)
{
    dialog.setModal(true);
    if (gui)
        gui->SetGUIModalMode(true);
    // Runs a nested event loop and returns once the dialog has closed, so modal mode covers its
    // whole life.
    dialog.exec();
    if (gui)
        gui->SetGUIModalMode(false);
}

void RunProxyDialog(QWidget* parent, C_KVBackupGUI* gui)
{
    // Lives on the stack: it is destroyed on return and leaves its parent's child list by itself.
    C_KVBackupConfigProxyPanel dialog(parent, gui);
    RunModal(dialog, gui);
}

} // namespace kvinstall
