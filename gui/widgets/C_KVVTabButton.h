// A checkable header of a tab page, drawn by the skin style from the vertical tab images (or its own
// button images).
#pragma once

#include "gui/widgets/C_KVTabButtonBase.h"

class C_KVVTabButton : public C_KVTabButtonBase
{
    Q_OBJECT
public:
    explicit C_KVVTabButton(QWidget* parent = nullptr);
    C_KVVTabButton(const QString& text, QWidget* parent = nullptr);
    C_KVVTabButton(const QPixmap& image, const QString& text, QWidget* parent = nullptr);
};
