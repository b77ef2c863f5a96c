// The shell's view of a tab or wizard panel, wherever it is built: started with the main window,
// then given the customisation's layout.
#pragma once

class C_KVBackupGUI;

class I_KVShellPanel
{
public:
    virtual ~I_KVShellPanel() = default;
    virtual bool Init(C_KVBackupGUI* gui) = 0;
    virtual void LoadPanelConfig() { }
};
