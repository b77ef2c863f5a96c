// The Restore tab's controller on the common controller base: shown in the Restore tab's state.
#pragma once

#include "gui/backup/C_KVBackupSaveRestoPanelBehavior.h"

#include <QObject>

#include <memory>

class C_KVBackupRestoreConf;

class C_KVBackupRestorePanelBehavior : public QObject, public C_KVBackupSaveRestoPanelBehavior
{
    Q_OBJECT
public:
    C_KVBackupRestorePanelBehavior();
    ~C_KVBackupRestorePanelBehavior() override;

    void SetState(E_KVBackupGUIState state) override;
    bool Init() override { return true; }
    // Where restored data goes, for the category options dialog; made and loaded on first use.
    C_KVBackupRestoreConf* GetRestoreConf();

private:
    std::unique_ptr<C_KVBackupRestoreConf> m_restoreConf;
};
