// The start-up code's only view of the main window.
#pragma once

class I_KVABackupGUI
{
public:
    virtual ~I_KVABackupGUI() = default;
    virtual bool Init() = 0;
    virtual bool Run() = 0;
    virtual bool Shut() = 0;
    virtual void ShowGUI() = 0;
};
