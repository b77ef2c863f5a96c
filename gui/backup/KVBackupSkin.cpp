/*
 * Passes skin lookups and log lines to the GUI centre and dresses dialogs as skinned popups. The
 * centre is fetched anew on each call and may be null; the lookups then give a default font, a
 * null image, false or an empty text, and log lines are dropped. SkinPopup and ResizablePopup work
 * together through the object names of the two skin labels.
 */
#include "gui/backup/KVBackupSkin.h"

#include "gui/custo/C_KVGUICenter.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVPopupResizer.h"

#include <QDialog>
#include <QIcon>

namespace kvbackup {

C_KVFont Font(const QString& id)
{
    C_KVGUICenter* centre = GetGUICenter();
    if (!centre)
        return C_KVFont();
    // Two steps of fallback: the asked id, then the normal font, then a default C_KVFont if that
    // is missing too.
    s_KVSkinFont font = centre->GetFont(id);
    if (!font.IsValid())
        font = centre->GetFont(QStringLiteral("IDFONT_KVFONT_NORMAL"));
    return font.IsValid() ? C_KVFont(font.font, font.color) : C_KVFont();
}

QPixmap Pixmap(const QString& id)
{
    return GetGUICenter() ? GetGUICenter()->GetPixmapByID(id) : QPixmap();
}

bool Switch(const QString& name)
{
    return GetGUICenter() && GetGUICenter()->GetBool(name);
}

QString Text(const QString& name)
{
    return GetGUICenter() ? GetGUICenter()->GetString(name) : QString();
}

void Log(const QString& text)
{
    if (GetGUICenter())
        GetGUICenter()->ReportLog(text);
}

void LogErr(const QString& text)
{
    if (GetGUICenter())
        GetGUICenter()->ReportErr(text);
}

void SkinPopup(QDialog& dialog, int width, int height)
{
    // Changing window flags hides a visible widget, so skin the dialog before showing it.
    dialog.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    dialog.setAttribute(Qt::WA_QuitOnClose, false);
    dialog.setFixedSize(width, height);
    dialog.setWindowIcon(QIcon(Pixmap(QStringLiteral("IDRSC_img_taskbar"))));
    const int border = Application() ? Application()->POPUP_BORDER : 2;
    // Made first, so that every control of the dialog stands above them.
    auto* frame = new C_KVLabel(&dialog);
    frame->setObjectName(QStringLiteral("PopupBorder"));
    frame->setScaledContents(true);
    frame->setPixmap(Pixmap(QStringLiteral("IDRSC_GUI_PopupBorder")));
    frame->setGeometry(0, 0, width, height);
    auto* background = new C_KVLabel(&dialog);
    background->setObjectName(QStringLiteral("PopupBg"));
    background->setScaledContents(true);
    background->setPixmap(Pixmap(QStringLiteral("IDRSC_GUI_PopupBg")));
    // Leaves the frame visible all round: 500 by 290 with a border of 2 gives a background of 496
    // by 286 at 2, 2.
    background->setGeometry(border, border, width - 2 * border, height - 2 * border);
}

// Call it after SkinPopup; before that the named labels do not exist and neither image would
// follow the dialog.
C_KVPopupResizer* ResizablePopup(QDialog& dialog)
{
    auto* resizer = new C_KVPopupResizer(&dialog);
    for (const char* name : { "PopupBorder", "PopupBg" })
        if (auto* skin = dialog.findChild<QWidget*>(QLatin1String(name), Qt::FindDirectChildrenOnly))
            resizer->Follow(skin, C_KVPopupResizer::KVANCHOR_GROW);
    return resizer;
}

} // namespace kvbackup
