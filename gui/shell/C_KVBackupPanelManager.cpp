/*
 * Registers the shell's panels by kind and starts them with the main window. The main panel only
 * gets its Init, while tab panels are also given a parent, the central rectangle and a first
 * visibility. SetMainWindow has to come first, since both the start and the rectangle use the
 * window.
 */
#include "gui/shell/C_KVBackupPanelManager.h"

#include "gui/shell/C_KVBackupGUI.h"
#include "gui/shell/C_KVBackupMainPanel.h"
#include "gui/shell/I_KVShellPanel.h"

void C_KVBackupPanelManager::AddPanel(C_KVPanel* panel, E_KVBackupGUIType type)
{
    if (!m_panels.contains(type))
        m_panels.insert(type, panel);
}

QRect C_KVBackupPanelManager::CentralRect() const
{
    if (!m_gui)
        return QRect();
    const C_KVBackupGUI& g = *m_gui;
    // With a window 500 high, margins of 5, a header of 50, a tab bar of 30 and a footer of 40, y
    // is 85 and the height 370.
    return QRect(g.KVBACKUP_RIGHT_LEFT_MARGIN,
        g.KVBACKUP_HEADER_MARGIN + g.KVBACKUP_HEADER_HEIGHT + g.KVBACKUP_TABBAR_HEIGHT,
        g.APP_WIDTH - 2 * g.KVBACKUP_RIGHT_LEFT_MARGIN,
        g.APP_HEIGHT - g.KVBACKUP_HEADER_MARGIN - g.KVBACKUP_FOOTER_MARGIN - g.KVBACKUP_HEADER_HEIGHT
            - g.KVBACKUP_TABBAR_HEIGHT - g.KVBACKUP_FOOTER_HEIGHT);
}

void C_KVBackupPanelManager::InitPanel(C_KVPanel* panel, E_KVBackupGUIType type, C_KVPanel* parent)
{
    AddPanel(panel, type);
    if (!panel)
        return;
    if (type == KVGUITYPE_MAIN) {
        // The cast is unchecked, so only a C_KVBackupMainPanel may be passed under this kind.
        static_cast<C_KVBackupMainPanel*>(panel)->Init(m_gui);
        return;
    }
    // Relies on the enum keeping the tab kinds together between CONFIG and SAVE; a kind outside
    // that range is recorded but not placed.
    if (int(type) < int(KVGUITYPE_CONFIG) || int(type) > int(KVGUITYPE_SAVE))
        return;
    panel->setParent(parent);
    if (auto* shellPanel = dynamic_cast<I_KVShellPanel*>(panel))
        shellPanel->Init(m_gui);
    const QRect central = CentralRect();
    panel->setGeometry(central.x(), central.y(), central.width(), central.height());
    // Qt hides a widget when its parent changes, so visibility is set last. The configuration tab
    // is the one shown at first.
    panel->setVisible(type == KVGUITYPE_CONFIG);
}
