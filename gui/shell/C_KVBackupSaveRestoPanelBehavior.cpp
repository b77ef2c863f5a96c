/*
 * Compares each new interface state with the one given at construction to show or hide the tab's
 * panel, once a panel is attached.
 */
#include "gui/shell/C_KVBackupSaveRestoPanelBehavior.h"

#include "gui/shell/C_KVBackupSaveRestoPanel.h"

C_KVBackupSaveRestoPanelBehavior::C_KVBackupSaveRestoPanelBehavior(E_KVBackupGUIType type, E_KVBackupGUIState shownIn)
    : C_KVBackupPanelBehavior(type)
    , m_shownIn(shownIn)
{
}

void C_KVBackupSaveRestoPanelBehavior::SetState(E_KVBackupGUIState state)
{
    if (m_panel)
        m_panel->setVisible(state == m_shownIn);
}
