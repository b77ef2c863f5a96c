// What the shell asks of the Backup and Restore tab views, which live above it: the connection
// state, the activity and pause look it forwards from the footer, the login text, the space bar the
// main panel decides on, and the cleanup dialog the main controller may launch.
#pragma once

#include "behavior/KVBridgeRecords.h"

#include <QString>

class I_KVBackupTab
{
public:
    virtual ~I_KVBackupTab() = default;
    virtual void SetStateLabel(e_KVNetworkStatus status) = 0;
    virtual void SetLoginText(const QString& text) = 0;
    virtual void SetActivityLabelText(const QString& text) = 0;
    virtual void SetActivityPrevText() = 0;
    virtual void SetActivityAnimState(int state) = 0;
    virtual void SetActivityPrevState() = 0;
    virtual void SetGUItoPause(bool paused) = 0;
    virtual void ShowStatusWithMaskedCategories(bool show) = 0;
    virtual void UpdateStatusWithMaskedCategories(float usedPercent, quint64 quota, quint64 free) = 0;
    // True while a cleanup dialog is open, from whichever tab.
    virtual bool CleanupOpen() const = 0;
    virtual void CleanupClicked() = 0;
};
