// The settings tab's panel as the shell needs it until the tab itself comes: a caption and the
// insufficient-space warning of its status box.
#pragma once

#include "gui/shell/I_KVShellPanel.h"
#include "gui/widgets/C_KVPanel.h"

class C_KVBackupGUI;
class QLabel;

class C_KVBackupConfigPanel : public C_KVPanel, public I_KVShellPanel
{
    Q_OBJECT
public:
    C_KVBackupConfigPanel();

    bool Init(C_KVBackupGUI* gui) override;
    void ShowSpaceWarning(bool warn);
    bool SpaceWarningShown() const;

private:
    QLabel* m_warning = nullptr;
};
