// The Restore tab's controller on the common controller base: shown in the Restore tab's state.
#pragma once

#include "gui/backup/C_KVBackupSaveRestoPanelBehavior.h"

#include <QObject>

class C_KVBackupRestorePanelBehavior : public QObject, public C_KVBackupSaveRestoPanelBehavior
{
    Q_OBJECT
public:
    C_KVBackupRestorePanelBehavior();

    void SetState(E_KVBackupGUIState state) override;
    bool Init() override { return true; }
};
