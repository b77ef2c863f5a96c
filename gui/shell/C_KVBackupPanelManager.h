// Places the window's panels: records each under its kind, runs its start with the window, and gives
// every tab panel the one rectangle between the tab bar and the footer.
#pragma once

#include "gui/shell/KVShellTypes.h"

#include <QHash>
#include <QRect>

class C_KVBackupGUI;
class C_KVPanel;

class C_KVBackupPanelManager
{
public:
    C_KVBackupPanelManager() = default;
    virtual ~C_KVBackupPanelManager() = default;

    void SetMainWindow(C_KVBackupGUI* gui) { m_gui = gui; }
    // The first panel recorded under a kind stays.
    void AddPanel(C_KVPanel* panel, E_KVBackupGUIType type);
    void InitPanel(C_KVPanel* panel, E_KVBackupGUIType type, C_KVPanel* parent);
    // The tab panels' rectangle from the window's layout values.
    QRect CentralRect() const;
    C_KVPanel* Recorded(E_KVBackupGUIType type) const { return m_panels.value(type); }

private:
    C_KVBackupGUI* m_gui = nullptr;
    QHash<int, C_KVPanel*> m_panels;
};
