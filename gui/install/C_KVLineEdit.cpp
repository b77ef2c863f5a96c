/*
 * Hands keys to QLineEdit, except Backspace in an empty field, which is dealt with here.
 */
#include "gui/install/C_KVLineEdit.h"

#include <QKeyEvent>

C_KVLineEdit::C_KVLineEdit(QWidget* parent, C_KVLineEdit* previous)
    : QLineEdit(parent)
    , m_previous(previous)
{
}

void C_KVLineEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Backspace || !text().isEmpty()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (m_previous) {
        m_previous->setFocus(Qt::OtherFocusReason);
        m_previous->deselect();
        m_previous->setCursorPosition(m_previous->text().size());
    }
    // Accepted even without a previous field, so the key does not travel on to the parent.
    event->accept();
}
