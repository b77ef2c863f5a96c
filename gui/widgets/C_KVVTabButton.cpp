#include "gui/widgets/C_KVVTabButton.h"

#include "gui/widgets/C_KVStyle.h"

C_KVVTabButton::C_KVVTabButton(QWidget* parent)
    : C_KVTabButtonBase(C_KVStyle::CE_KVVTabButton, parent)
{
}

C_KVVTabButton::C_KVVTabButton(const QString& text, QWidget* parent)
    : C_KVTabButtonBase(C_KVStyle::CE_KVVTabButton, text, parent)
{
}

C_KVVTabButton::C_KVVTabButton(const QPixmap& image, const QString& text, QWidget* parent)
    : C_KVTabButtonBase(C_KVStyle::CE_KVVTabButton, image, text, parent)
{
}
