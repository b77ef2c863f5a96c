// The title bar of the help window: logo, title, close button and close text; dragging it with the
// left button moves the window.
#pragma once

#include "gui/widgets/C_KVPanel.h"

#include <QPoint>

class C_KVButton;
class C_KVLabel;

class C_KVBackupHeaderHelpPanel : public C_KVPanel
{
    Q_OBJECT
public:
    explicit C_KVBackupHeaderHelpPanel(QWidget* parent = nullptr);
    ~C_KVBackupHeaderHelpPanel() override;

    bool Init() override;
    bool Shut() override;
    bool Connect() override;
    bool Customize() override;

    C_KVButton* CloseButton() const { return m_closeButton; }
    C_KVLabel* CloseText() const { return m_closeText; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private slots:
    void closeClick();

private:
    bool ConnectClose();

    C_KVPanel* m_logo = nullptr;
    C_KVButton* m_closeButton = nullptr;
    C_KVLabel* m_closeText = nullptr;
    C_KVLabel* m_title = nullptr;
    QPoint m_dragOffset;
};
