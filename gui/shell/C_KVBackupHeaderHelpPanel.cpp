/*
 * Builds the help window's title bar and skins its parts under fixed object names. Init creates
 * the four children that Customize and the connections rely on, so it must come first. A click on
 * the button or the text ends in closeClick, which hands the closing to the parent window, and a
 * left drag moves that same parent.
 */
#include "gui/shell/C_KVBackupHeaderHelpPanel.h"

#include "gui/custo/C_KVGUICenter.h"
#include "gui/shell/C_KVBackupHelpPanel.h"
#include "gui/shell/KVHelpSkin.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"

#include <QMouseEvent>

C_KVBackupHeaderHelpPanel::C_KVBackupHeaderHelpPanel(QWidget* parent)
    : C_KVPanel(parent)
{
}

C_KVBackupHeaderHelpPanel::~C_KVBackupHeaderHelpPanel() = default;

bool C_KVBackupHeaderHelpPanel::Init()
{
    setVisible(true);
    m_closeButton = new C_KVButton(this);
    m_closeText = new C_KVLabel(this);
    m_logo = new C_KVPanel(this);
    m_title = new C_KVLabel(this);
    return ConnectClose();
}

bool C_KVBackupHeaderHelpPanel::Connect()
{
    return ConnectClose();
}

// Unique connections: Init and Connect both make them, a click still closes once.
bool C_KVBackupHeaderHelpPanel::ConnectClose()
{
    if (!m_closeButton || !m_closeText)
        return false;
    connect(m_closeButton, &QPushButton::clicked, this, &C_KVBackupHeaderHelpPanel::closeClick, Qt::UniqueConnection);
    connect(m_closeText, &C_KVLabel::clicked, this, &C_KVBackupHeaderHelpPanel::closeClick, Qt::UniqueConnection);
    return true;
}

bool C_KVBackupHeaderHelpPanel::Customize()
{
    // Init creates the four parts together and Shut clears them together, so the title stands for
    // all of them here.
    if (!GetGUICenter() || !m_title)
        return false;
    const QList<QPair<QWidget*, const char*>> parts
        = { { m_title, "HEADER_HELP_TITLE" }, { m_closeText, "HEADER_HELP_CLOSE_TEXT" },
              { m_closeButton, "HEADER_HELP_CLOSE_BUTTON" }, { m_logo, "HEADER_HELP_LOGO" } };
    bool ok = true;
    for (const auto& part : parts) {
        part.first->setObjectName(part.second);
        // The skin call stands before "&& ok", so a failed part does not keep the later ones from
        // being skinned.
        ok = KVSkinHelpPart(part.first) && ok;
    }
    return ok;
}

bool C_KVBackupHeaderHelpPanel::Shut()
{
    delete m_closeButton;
    delete m_closeText;
    delete m_logo;
    delete m_title;
    // With the pointers null, a second Shut deletes nothing and Customize and ConnectClose return
    // false.
    m_closeButton = nullptr;
    m_closeText = nullptr;
    m_logo = nullptr;
    m_title = nullptr;
    return true;
}

void C_KVBackupHeaderHelpPanel::mousePressEvent(QMouseEvent* event)
{
    // Keeps the grab point relative to the window corner: a press at (500,300) on a window at
    // (400,280) stores (100,20), and a move to (520,310) then puts the window at (420,290).
    if (event->button() == Qt::LeftButton && parentWidget())
        m_dragOffset = event->globalPos() - parentWidget()->frameGeometry().topLeft();
    event->accept();
}

void C_KVBackupHeaderHelpPanel::mouseMoveEvent(QMouseEvent* event)
{
    // A move event reports held buttons in buttons(); its button() is always Qt::NoButton.
    if ((event->buttons() & Qt::LeftButton) && parentWidget())
        parentWidget()->move(event->globalPos() - m_dragOffset);
    event->accept();
}

void C_KVBackupHeaderHelpPanel::closeClick()
{
    if (auto* window = qobject_cast<C_KVBackupHelpPanel*>(parentWidget()))
        window->CloseHelp();
}
