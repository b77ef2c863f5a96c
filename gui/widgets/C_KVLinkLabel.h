// A label that shows the pointing hand while the pointer is over it, for texts that act as links.
#pragma once

#include "gui/widgets/C_KVLabel.h"

class C_KVLinkLabel : public C_KVLabel
{
    Q_OBJECT
public:
    explicit C_KVLinkLabel(QWidget* parent = nullptr);
    C_KVLinkLabel(C_KVFont& font, QWidget* parent = nullptr);
    C_KVLinkLabel(const QString& text, QWidget* parent = nullptr);
    C_KVLinkLabel(const QString& text, C_KVFont& font, QWidget* parent = nullptr);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
};
