// A tab of the main window's tab bar: drawn by the skin style as a tab button, but its look follows
// its own hover and activated flags (the controller says which tab is open), never Qt's checked state.
#pragma once

#include "gui/widgets/C_KVTabButton.h"

class C_KVBackupTabBarButton : public C_KVTabButton
{
    Q_OBJECT
public:
    explicit C_KVBackupTabBarButton(QWidget* parent);
    C_KVBackupTabBarButton(const QString& text, QWidget* parent);

    void SetTabActivated(bool on);
    bool IsTabActivated() const { return m_activated; }
    bool IsHovered() const { return m_hover; }

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_hover = false;
    bool m_activated = false;
};
