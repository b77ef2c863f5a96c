// What the horizontal and vertical tab buttons share: a checkable C_KVButton that lights up only
// while the mouse is over it unchecked and enabled, without the button fade, and that the skin style
// draws whole as the given tab element.
#pragma once

#include "gui/widgets/C_KVButton.h"

#include <QStyle>

class C_KVTabButtonBase : public C_KVButton
{
    Q_OBJECT
public:
    bool hasHover() const { return m_hover; }

protected:
    C_KVTabButtonBase(QStyle::ControlElement element, QWidget* parent);
    C_KVTabButtonBase(QStyle::ControlElement element, const QString& text, QWidget* parent);
    C_KVTabButtonBase(QStyle::ControlElement element, const QPixmap& image, const QString& text, QWidget* parent);

    // Neither runs C_KVButton's fade, nor emits its enter and leave signals.
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // A plain button option (so no fade alpha), sunken while down or hovered.
    void paintEvent(QPaintEvent* event) override;

private:
    QStyle::ControlElement m_element;
    bool m_hover = false;
};
