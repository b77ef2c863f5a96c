// The common part of the backup and restore tabs' controllers as the shell needs it: the panel is
// shown in its own interface state and hidden in every other.
#pragma once

#include "gui/shell/C_KVBackupPanelBehavior.h"

#include <QObject>

class C_KVBackupBehaviorManager;
class C_KVBackupSaveRestoPanel;

class C_KVBackupSaveRestoPanelBehavior : public QObject, public C_KVBackupPanelBehavior
{
    Q_OBJECT
public:
    C_KVBackupSaveRestoPanelBehavior(E_KVBackupGUIType type, E_KVBackupGUIState shownIn);

    void SetState(E_KVBackupGUIState state) override;
    bool Init() override { return true; }

    C_KVBackupSaveRestoPanel* m_panel = nullptr;
    C_KVBackupBehaviorManager* m_manager = nullptr;

private:
    E_KVBackupGUIState m_shownIn;
};
