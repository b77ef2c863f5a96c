/*
 * Switches the cursor as the pointer enters and leaves; it opens nothing itself, so its user
 * connects to clicked().
 */
#include "gui/widgets/C_KVLinkLabel.h"

C_KVLinkLabel::C_KVLinkLabel(QWidget* parent)
    : C_KVLabel(parent)
{
}

C_KVLinkLabel::C_KVLinkLabel(C_KVFont& font, QWidget* parent)
    : C_KVLabel(font, parent)
{
}

C_KVLinkLabel::C_KVLinkLabel(const QString& text, QWidget* parent)
    : C_KVLabel(text, parent)
{
}

C_KVLinkLabel::C_KVLinkLabel(const QString& text, C_KVFont& font, QWidget* parent)
    : C_KVLabel(text, font, parent)
{
}

void C_KVLinkLabel::enterEvent(QEvent* event)
{
    setCursor(Qt::PointingHandCursor);
    C_KVLabel::enterEvent(event);
}

void C_KVLinkLabel::leaveEvent(QEvent* event)
{
    // Sets an arrow rather than unsetting the cursor, so a parent's special cursor does not show
    // through afterwards.
    setCursor(Qt::ArrowCursor);
    C_KVLabel::leaveEvent(event);
}
