// The Backup tab's controller on the common controller base: shown in the Backup tab's state, and
// the uploads still waiting for the main controller's space check.
#pragma once

#include "gui/backup/C_KVBackupSaveRestoPanelBehavior.h"
#include "gui/shell/I_KVBackupPendingQueue.h"

#include <QObject>

class C_KVBackupSavePanelBehavior : public QObject,
                                    public C_KVBackupSaveRestoPanelBehavior,
                                    public I_KVBackupPendingQueue
{
    Q_OBJECT
public:
    C_KVBackupSavePanelBehavior();

    void SetState(E_KVBackupGUIState state) override;
    bool Init() override { return true; }
    quint64 QueueGetPendingSize(int& count) const override;
};
