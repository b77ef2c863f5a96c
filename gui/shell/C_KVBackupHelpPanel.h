// The built-in help window, shown in place of the main window when no help web link is configured:
// frameless and skinned, a draggable title bar over five illustrated help pages.
#pragma once

#include "gui/widgets/C_KVPanel.h"

#include <QPointer>

class C_KVBackupCentralHelpPanel;
class C_KVBackupHeaderHelpPanel;

class C_KVBackupHelpPanel : public C_KVPanel
{
    Q_OBJECT
public:
    // returnWindow: shown again when the help closes. The help is a top-level window of its own.
    explicit C_KVBackupHelpPanel(QWidget* returnWindow = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~C_KVBackupHelpPanel() override;

    bool Init() override;
    bool Shut() override;
    bool Connect() override;
    bool Customize() override;

    void SetReturnWindow(QWidget* window) { m_return = window; }
    void CloseHelp();

    C_KVBackupHeaderHelpPanel* Header() const { return m_header; }
    C_KVBackupCentralHelpPanel* Body() const { return m_body; }

private:
    C_KVBackupHeaderHelpPanel* m_header = nullptr;
    C_KVBackupCentralHelpPanel* m_body = nullptr;
    QPointer<QWidget> m_return;
};
