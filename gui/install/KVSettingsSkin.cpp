/*
 * Serves the settings dialogs with the Conf behaviour, skin resources, a popup frame and message
 * boxes. Skin lookups go through the GUI centre and yield default values without it. Building and
 * resizing a frame share one geometry routine, and ShowWarning is a fixed form of ShowMessage. The
 * countdown tick is the one piece of state kept here, shared by all boxes opened through
 * ShowMessage.
 */
#include "gui/install/KVSettingsSkin.h"

#include "behavior/C_KVBehaviorConf.h"
#include "behavior/C_KVBehaviorManager.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/shell/KVHelpSkin.h"
#include "gui/shell/KVShellBox.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVMessageBox.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPalette>

namespace kvsettings {

C_KVBehaviorConf* Conf()
{
    // Asked for anew on every call, so a caller sees the behaviour layer as it is now, and null
    // while it is absent.
    C_KVBehaviorManager* manager = GetKVBehaviorManager();
    return manager ? manager->GetBehaviorConf() : nullptr;
}

C_KVFont Font(const char* role)
{
    C_KVGUICenter* centre = GetGUICenter();
    if (!centre)
        return C_KVFont();
    s_KVSkinFont font = centre->GetFont(QLatin1String(role));
    // A role the skin leaves out falls back to the normal font, so the caller still gets the
    // skin's look.
    if (!font.IsValid())
        font = centre->GetFont(QStringLiteral("IDFONT_KVFONT_NORMAL"));
    return C_KVFont(font.font, font.color);
}

QPixmap Pixmap(const char* id)
{
    return GetGUICenter() ? GetGUICenter()->GetPixmapByID(QLatin1String(id)) : QPixmap();
}

bool Switch(const char* key)
{
    return GetGUICenter() && GetGUICenter()->GetBool(QLatin1String(key));
}

QString String(const char* key)
{
    return GetGUICenter() ? GetGUICenter()->GetString(QLatin1String(key)) : QString();
}

void ApplyFont(QWidget* widget, const C_KVFont& font)
{
    if (!widget || !font.isValid())
        return;
    widget->setFont(font.textFont());
    // Works on a copy of the current palette, so that only the text colour changes and the other
    // colours stay.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, font.textColor());
    widget->setPalette(palette);
}

bool Customize(QWidget* widget)
{
    return KVSkinHelpPart(widget);
}

namespace {

int PopupBorder(C_KVBackupGUI* gui)
{
    return gui ? gui->POPUP_BORDER : 2;
}

} // namespace

s_PopupFrame MakePopupFrame(QDialog* dialog, C_KVBackupGUI* gui, int width, int height)
{
    // Replaces all window flags, so flags set on the dialog earlier are lost.
    dialog->setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    dialog->setAttribute(Qt::WA_QuitOnClose, false);
    s_PopupFrame frame;
    frame.border = new C_KVLabel(dialog);
    frame.border->setScaledContents(true);
    frame.border->setPixmap(Pixmap("IDRSC_GUI_PopupBorder"));
    // Created after the border, so it lies above it and the border shows only around the edge.
    frame.background = new C_KVLabel(dialog);
    frame.background->setScaledContents(true);
    frame.background->setPixmap(Pixmap("IDRSC_GUI_PopupBg"));
    ResizePopupFrame(frame, dialog, gui, width, height);
    const QPixmap icon = Pixmap("IDRSC_img_taskbar");
    // Without the image the dialog keeps the icon it has.
    if (!icon.isNull())
        dialog->setWindowIcon(icon);
    return frame;
}

// Sets dialog and labels together, since the fixed size keeps the dialog from being resized
// otherwise. With a border of 5, a 300 x 200 dialog gets a 290 x 190 background at (5, 5).
void ResizePopupFrame(const s_PopupFrame& frame, QDialog* dialog, C_KVBackupGUI* gui, int width, int height)
{
    const int b = PopupBorder(gui);
    dialog->setFixedSize(width, height);
    frame.border->setGeometry(0, 0, width, height);
    frame.background->setGeometry(b, b, width - 2 * b, height - 2 * b);
}

void AttachToOpener(QDialog* dialog, QWidget* parent)
{
    // Changing the parent resets the window flags, so they are given again here; without them the
    // dialog would become a plain child widget.
    dialog->setParent(parent, Qt::FramelessWindowHint | Qt::Dialog);
}

namespace {

int g_tickMs = 1000;

} // namespace

int ShowMessage(QWidget* parent, const QString& text, e_KVMessageBoxIcon icon, const QStringList& buttons,
    int buttonWidth, int countdown)
{
    C_KVMessageBox box(200, 20);
    box.setParent(parent);
    KVSkinShellBox(box);
    box.SetCountdownTick(g_tickMs);
    box.EnableTimer(countdown > 0, QString(), countdown);
    box.SetText(text, icon);
    for (const QString& button : buttons)
        box.AddButton(button, buttonWidth);
    C_KVBackupGUI* gui = Application();
    // The mode found here is put back afterwards, so a box opened from an already modal dialog
    // does not release the main window too early.
    const bool modal = gui && gui->GetGUIModalMode();
    if (gui)
        gui->SetGUIModalMode(true);
    const int result = box.ShowPopup();
    if (gui)
        gui->SetGUIModalMode(modal);
    return result;
}

void ShowWarning(QWidget* parent, const QString& text)
{
    ShowMessage(
        parent, text, KVMSGBOX_WARNING, { QCoreApplication::translate("C_KVBackupConfigProxyPanel", "Ok") }, 40);
}

// Reaches only boxes opened afterwards: ShowMessage reads the value once, while it builds its box.
void SetCountdownTick(int milliseconds)
{
    g_tickMs = milliseconds;
}

} // namespace kvsettings
