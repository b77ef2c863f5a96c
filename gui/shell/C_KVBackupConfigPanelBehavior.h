// The settings tab's controller as the shell needs it until the tab itself comes.
#pragma once

#include "gui/shell/C_KVBackupPanelBehavior.h"

#include <QObject>

class C_KVBackupBehaviorManager;
class C_KVBackupConfigPanel;

class C_KVBackupConfigPanelBehavior : public QObject, public C_KVBackupPanelBehavior
{
    Q_OBJECT
public:
    C_KVBackupConfigPanelBehavior();

    void SetState(E_KVBackupGUIState state) override;
    bool Init() override { return true; }
    void WarningPanelConfigStatusBox(bool warn);

    C_KVBackupConfigPanel* m_panel = nullptr;
    C_KVBackupBehaviorManager* m_manager = nullptr;
};
