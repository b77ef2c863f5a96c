// The help window: a separate frameless window shown in place of the main window when the skin names
// no help page; closing it shows the main window again. Its pages come with the help texts.
#pragma once

#include "gui/widgets/C_KVPanel.h"

class QPushButton;

class C_KVBackupHelpPanel : public C_KVPanel
{
    Q_OBJECT
public:
    explicit C_KVBackupHelpPanel(QWidget* returnWindow);

    bool Init() override;
    void CloseHelp();
    QPushButton* CloseButton() const { return m_close; }

    QWidget* m_returnWindow = nullptr;

private:
    QPushButton* m_close = nullptr;
};
