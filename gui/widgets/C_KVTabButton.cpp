/*
 * Builds horizontal tab buttons: the constructors differ only in text and image and give the base
 * the element its paint event asks the style for.
 */
#include "gui/widgets/C_KVTabButton.h"

#include "gui/widgets/C_KVStyle.h"

C_KVTabButton::C_KVTabButton(QWidget* parent)
    : C_KVTabButtonBase(C_KVStyle::CE_KVTabButton, parent)
{
}

C_KVTabButton::C_KVTabButton(const QString& text, QWidget* parent)
    : C_KVTabButtonBase(C_KVStyle::CE_KVTabButton, text, parent)
{
}

C_KVTabButton::C_KVTabButton(const QPixmap& image, const QString& text, QWidget* parent)
    : C_KVTabButtonBase(C_KVStyle::CE_KVTabButton, image, text, parent)
{
}
