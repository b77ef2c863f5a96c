/*
 * Supplies the parts restore dialogs are put together from, and picks and checks destination
 * folders. A dialog calls MakePopupFrame before it adds its own labels and links, since Qt stacks
 * later children above earlier ones. Folder choice goes through a single replaceable chooser that
 * does not check its result; callers pass the folder to IsValidDestination.
 */
#include "gui/backup/C_KVBackupRestorePopup.h"

#include "foundation/KVStringUtils.h"
#include "gui/backup/KVBackupSkin.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/widgets/C_KVLinkLabel.h"
#include "gui/widgets/I_KVLinkOpener.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryFile>

namespace kvrestore {

namespace {

QString PlatformChooser(QWidget* parent, const QString& title, const QString& start)
{
    return QFileDialog::getExistingDirectory(parent, title, start,
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks | QFileDialog::DontUseNativeDialog);
}

// Returns a reference to the one stored chooser so that SetFolderChooser can assign through it. It
// starts empty, which makes ChooseFolder use the platform's dialog.
FolderChooser& Chooser()
{
    static FolderChooser chooser;
    return chooser;
}

} // namespace

bool IsFolderWritable(const QString& folder)
{
    // The test covers the whole path, so a folder anywhere below one with this text in its name is
    // refused as well. It is case-sensitive.
    if (folder.contains(QStringLiteral(".fpbf")))
        return false;
    // Opening creates the file, which shows directly whether the folder accepts one.
    // QTemporaryFile removes it again when the probe goes out of scope.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("kvtest.XXXXXX")));
    return probe.open();
}

bool IsValidDestination(const QString& folder)
{
    // The order matters: the write test comes last, so no probe is attempted for an empty path or
    // one that is not a folder.
    return !folder.isEmpty() && QFileInfo(folder).isDir() && IsFolderWritable(folder);
}

QString ChooseFolder(QWidget* parent, const QString& title, const QString& start)
{
    return Chooser() ? Chooser()(parent, title, start) : PlatformChooser(parent, title, start);
}

FolderChooser SetFolderChooser(FolderChooser chooser)
{
    // The old chooser is copied before the new one overwrites it, so a test can hand the returned
    // value back to restore it.
    FolderChooser previous = Chooser();
    Chooser() = std::move(chooser);
    return previous;
}

void MakePopupFrame(QDialog* dialog, C_KVBackupGUI* gui, int width, int height)
{
    dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    dialog->setAttribute(Qt::WA_QuitOnClose, false);
    dialog->setFixedSize(width, height);
    C_KVGUICenter* centre = GetGUICenter();
    if (centre)
        dialog->setWindowIcon(QIcon(centre->GetPixmapByID(QStringLiteral("IDRSC_img_taskbar"))));
    // Without a main window the border is 2: a 400 by 300 dialog then gets a 396 by 296 background
    // at 2, 2.
    const int border = gui ? gui->POPUP_BORDER : 2;
    // Created before the background so that it lies beneath it. Both labels belong to the dialog,
    // which deletes them, and stay without an image when there is no GUI centre.
    auto* frame = new QLabel(dialog);
    frame->setObjectName(QStringLiteral("PopupBorder"));
    frame->setGeometry(0, 0, width, height);
    frame->setScaledContents(true);
    auto* background = new QLabel(dialog);
    background->setObjectName(QStringLiteral("PopupBg"));
    background->setGeometry(border, border, width - 2 * border, height - 2 * border);
    background->setScaledContents(true);
    if (centre) {
        frame->setPixmap(centre->GetPixmapByID(QStringLiteral("IDRSC_GUI_PopupBorder")));
        background->setPixmap(centre->GetPixmapByID(QStringLiteral("IDRSC_GUI_PopupBg")));
    }
}

// The count is narrowed to int because Qt's plural form "%n" takes an int.
QString FigureLine(qint64 count, quint64 size)
{
    return QCoreApplication::translate("C_KVBackupRestorePopup", "%n items", nullptr, int(count)) + QStringLiteral(", ")
        + SizeToString(size, KVSIZE_DIGIT_3);
}

QString RestoredLine(quint64 doneSize, int doneNb, int errorNb, quint64 errorSize, int presentNb, quint64 presentSize)
{
    // With 10 done, 2 failed and 3 present the count is 5. Sizes are unsigned and so compared
    // first: 1000 done against 300 failed and 900 present gives 0.
    const qint64 count = qMax<qint64>(qint64(doneNb) - errorNb - presentNb, 0);
    const quint64 taken = errorSize + presentSize;
    return FigureLine(count, doneSize > taken ? doneSize - taken : 0);
}

C_KVLabel* MakeLabel(const QString& text, const char* role, QWidget* parent, int x, int y, int w, int h)
{
    auto* label = new C_KVLabel(text, kvbackup::Font(role), parent);
    label->setGeometry(x, y, w, h);
    return label;
}

C_KVLinkLabel* MakeLink(const QString& text, QWidget* parent)
{
    C_KVFont font = kvbackup::Font("IDFONT_KVFONT_LINK");
    auto* link = new C_KVLinkLabel(font, parent);
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::NoTextInteraction);
    // The text is escaped so that a name holding "<" or "&" shows as written. The href only gives
    // the text its link look, as text interaction is switched off above.
    link->setText(QStringLiteral("<a href=\"truc\"> ") + text.toHtmlEscaped() + QStringLiteral(" </a>"));
    return link;
}

void OpenPath(const QString& path)
{
    if (!path.isEmpty())
        GetLinkOpener()->Open(path);
}

} // namespace kvrestore
