// The base of every panel's controller: its kind, the interface-state switch and its one-time start.
#pragma once

#include "gui/shell/KVShellTypes.h"

class C_KVBackupPanelBehavior
{
public:
    explicit C_KVBackupPanelBehavior(E_KVBackupGUIType type)
        : m_type(type)
    {
    }
    virtual ~C_KVBackupPanelBehavior() = default;
    virtual void SetState(E_KVBackupGUIState state) = 0;
    virtual bool Init() = 0;

    E_KVBackupGUIType GetType() const { return m_type; }

private:
    E_KVBackupGUIType m_type;
};
