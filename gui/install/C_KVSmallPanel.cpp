/*
 * Draws one backup set as a row with its name, its file count and size, its last use, and two
 * buttons. Init() must build the widgets before the setters can show anything, and Shut() deletes
 * them again. The setters that touch widgets test for null, so they can be called outside that
 * span. Button clicks are passed on as signals carrying m_index, which lets one receiver tell
 * several rows apart.
 */
#include "gui/install/C_KVSmallPanel.h"

#include "foundation/KVStringUtils.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/install/KVInstallKit.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"

#include <QFontMetrics>

namespace {

// Leaves the caller's pointer null, which is what makes a second Shut() harmless and keeps the
// setters' null tests valid.
template <typename T> void Forget(T*& widget)
{
    delete widget;
    widget = nullptr;
}

} // namespace

C_KVSmallPanel::C_KVSmallPanel(QWidget* parent, Qt::WindowFlags flags)
    : C_KVPanel(parent, flags)
{
}

C_KVSmallPanel::~C_KVSmallPanel()
{
    // Repeats nothing if Shut() was already called, since each pointer is null by then.
    Shut();
}

// Run this once, or again after Shut(): it overwrites the widget pointers without deleting what
// they held. The frame and background are created first because later siblings are stacked above
// them.
bool C_KVSmallPanel::Init(C_KVBackupGUI* gui)
{
    m_gui = gui;
    resize(kWidth, kHeight);
    QPalette white = palette();
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled })
        white.setColor(group, QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    m_frame = new C_KVLabel(this);
    m_frame->setGeometry(0, 0, kWidth, kHeight);
    m_background = new C_KVLabel(this);
    m_background->setGeometry(0, 0, kWidth, kHeight);
    m_background->setPixmap(kvinstall::Pixmap("IDRSC_GUI_PopupBg"));
    m_background->setScaledContents(true);

    const QPixmap icon = kvinstall::Pixmap("IDRSC_icon_workstation");
    m_icon = new C_KVLabel(this);
    m_icon->setPixmap(icon);
    m_icon->setGeometry(5, (kHeight - icon.height()) / 2, icon.width(), icon.height());
    // Leaves 5 pixels on each side of the icon. A 32 wide icon gives a margin of 42, and the name
    // label, 338 wide, then ends at 380 where the Restore button begins.
    m_margin = icon.width() + 10;

    m_nameLabel = new C_KVLabel(kvinstall::Font("IDFONT_KVFONT_BOLD"), this);
    m_nameLabel->setGeometry(m_margin, 10, 380 - m_margin, 20);
    m_filesLabel = new C_KVLabel(kvinstall::Font("IDFONT_KVFONT_NORMAL"), this);
    m_filesLabel->setGeometry(m_margin, 30, 380 - m_margin, 20);
    m_lastUseLabel = new C_KVLabel(kvinstall::Font("IDFONT_KVFONT_NORMAL"), this);
    m_lastUseLabel->setGeometry(m_margin, 50, kWidth - m_margin, 20);

    m_restore = new C_KVButton(tr("Restore"), this);
    m_restore->setGeometry(380, 30, 100, 20);
    m_delete = new C_KVButton(tr("X"), this);
    m_delete->setGeometry(490, 30, 20, 20);
    // The single-session wizard never erases a set.
    if (C_KVBackupBehaviorManager::InstallMode() == 1)
        m_delete->hide();
    connect(m_restore, &QPushButton::clicked, this, &C_KVSmallPanel::ButtonClicked);
    connect(m_delete, &QPushButton::clicked, this, &C_KVSmallPanel::DelButtonClicked);
    return true;
}

bool C_KVSmallPanel::Shut()
{
    Forget(m_delete);
    Forget(m_restore);
    Forget(m_lastUseLabel);
    Forget(m_filesLabel);
    Forget(m_computerLabel);
    Forget(m_nameLabel);
    Forget(m_icon);
    Forget(m_background);
    Forget(m_frame);
    return true;
}

void C_KVSmallPanel::SetName(const QString& name, const QString& computer)
{
    m_name = name;
    if (!m_nameLabel)
        return;
    const QString shown = m_gui ? m_gui->FormatBackupNameWithoutTimestamp(name) : name;
    m_nameLabel->setText(shown);
    m_nameLabel->setToolTip(QString());
    const QFontMetrics metrics(m_nameLabel->font());
    // Each pass cuts one more character from the full name, not from the shortened text, so
    // "Documents" becomes "Document..." and then "Documen...". The loop ends when the text fits or
    // just the dots are left. The tooltip gets the full name when a cut was needed.
    for (int cut = 1; cut <= shown.size() && m_nameLabel->width() < metrics.horizontalAdvance(m_nameLabel->text());
         ++cut) {
        m_nameLabel->setToolTip(shown);
        m_nameLabel->setText(shown.left(shown.size() - cut) + "...");
    }
    if (computer.isEmpty())
        return;
    const int textWidth = metrics.horizontalAdvance(m_nameLabel->text());
    m_nameLabel->resize(textWidth + 2, m_nameLabel->height());
    // Created on first need and reused afterwards, so rows without a computer name have no such
    // label.
    if (!m_computerLabel) {
        m_computerLabel = new C_KVLabel(kvinstall::Font("IDFONT_KVFONT_BOLD"), this);
        if (GetGUICenter())
            m_computerLabel->setTextColor(GetGUICenter()->GetColor("KVCOLOR_SELECT"));
    }
    // Position and width offset each other, which fixes the right edge: with margin 42, a 100 wide
    // name gives x 157 and width 320, ending at 477 as for any other name.
    m_computerLabel->setGeometry(m_margin + textWidth + 15, 10, 420 - textWidth, 20);
    m_computerLabel->setText(computer);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    m_computerLabel->show();
}

void C_KVSmallPanel::SetFilesAndSize(int count, quint64 size)
{
    m_filesAndSize = tr("%n files", nullptr, count) + ", " + SizeToString(size, 3);
    if (m_filesLabel)
        m_filesLabel->setText(m_filesAndSize);
}

void C_KVSmallPanel::SetInfos(const s_KVBackupInfo& info)
{
    SetName(info.name, QString());
    SetFilesAndSize(info.nbFiles, info.used);
    // The three values go into one arg() call, which replaces all the markers in a single pass.
    // With chained calls, a "%2" inside a computer name could be taken for a marker.
    m_lastUse = tr("Last used %1 on %2 by %3").arg(info.date, info.computer.computerName, info.computer.session);
    if (m_lastUseLabel)
        m_lastUseLabel->setText(m_lastUse);
}

void C_KVSmallPanel::SetDates(const QString& date)
{
    // An empty date or a single space counts as unknown and keeps the line already shown.
    if (date.isEmpty() || date == QLatin1String(" "))
        return;
    m_lastUse = tr("Last used: ") + date;
    if (!m_lastUseLabel)
        return;
    m_lastUseLabel->setText(m_lastUse);
    m_lastUseLabel->show();
}

void C_KVSmallPanel::SetButtonEnabled(bool enabled)
{
    if (m_restore)
        m_restore->setEnabled(enabled);
}

void C_KVSmallPanel::SetButtonsVisible(bool visible)
{
    if (m_restore)
        m_restore->setVisible(visible);
    if (m_delete)
        m_delete->setVisible(visible);
}

void C_KVSmallPanel::ButtonClicked()
{
    emit ButtonClickedSignal(m_index);
}

void C_KVSmallPanel::DelButtonClicked()
{
    emit DelButtonClickedSignal(m_index);
}
