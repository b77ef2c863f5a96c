/*
 * Runs the help window as a header above a body, passing each life-cycle call on to both. Init
 * creates the two parts and shows the window; Connect, Customize and Shut return false until that
 * has happened. Closing hides the window and brings back the one it was opened from.
 */
#include "gui/shell/C_KVBackupHelpPanel.h"

#include "gui/custo/C_KVGUICenter.h"
#include "gui/shell/C_KVBackupCentralHelpPanel.h"
#include "gui/shell/C_KVBackupHeaderHelpPanel.h"
#include "gui/shell/KVHelpSkin.h"

#include <QIcon>

C_KVBackupHelpPanel::C_KVBackupHelpPanel(QWidget* returnWindow, Qt::WindowFlags flags)
    : C_KVPanel(nullptr, flags)
    , m_return(returnWindow)
{
}

C_KVBackupHelpPanel::~C_KVBackupHelpPanel()
{
    // Both are also Qt children of this window; deleting them here takes them off its child list,
    // so QWidget does not delete them again.
    delete m_header;
    delete m_body;
}

bool C_KVBackupHelpPanel::Init()
{
    // Frameless, but a window of its own rather than a child of the window it returns to.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    if (C_KVGUICenter* centre = GetGUICenter()) {
        setWindowIcon(QIcon(centre->GetPixmap("img_taskbar.png")));
        setWindowTitle(centre->GetApplicationName());
    }
    m_header = new C_KVBackupHeaderHelpPanel(this);
    bool ok = m_header->Init();
    m_body = new C_KVBackupCentralHelpPanel(this);
    ok = m_body->Init() && ok;
    // Changing the window flags hides a widget, so showing it comes after that.
    setVisible(true);
    return ok;
}

bool C_KVBackupHelpPanel::Connect()
{
    if (!m_header || !m_body)
        return false;
    const bool header = m_header->Connect();
    // Both parts are connected before the results are combined, so a failing header does not leave
    // the body unconnected.
    return m_body->Connect() && header;
}

bool C_KVBackupHelpPanel::Customize()
{
    C_KVGUICenter* centre = GetGUICenter();
    if (!centre || !m_header || !m_body)
        return false;
    m_header->setObjectName("HELP_HEADER");
    bool ok = KVSkinHelpPart(m_header);
    ok = m_header->Customize() && ok;
    m_body->setObjectName("HELP_CENTRAL");
    ok = KVSkinHelpPart(m_body) && ok;
    ok = m_body->Customize() && ok;
    // The window takes the outline of its skin.
    setMask(GetMask());
    return ok;
}

bool C_KVBackupHelpPanel::Shut()
{
    if (!m_header || !m_body)
        return false;
    const bool header = m_header->Shut();
    return m_body->Shut() && header;
}

void C_KVBackupHelpPanel::CloseHelp()
{
    hide();
    // m_return is a QPointer and turns null if that window was destroyed meanwhile; the help then
    // just hides.
    if (m_return)
        m_return->show();
}
