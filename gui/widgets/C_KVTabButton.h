// A checkable header of a tab page, drawn by the skin style from the horizontal tab images (or its own
// button images), with its icon at the left.
#pragma once

#include "gui/widgets/C_KVTabButtonBase.h"

class C_KVTabButton : public C_KVTabButtonBase
{
    Q_OBJECT
public:
    explicit C_KVTabButton(QWidget* parent = nullptr);
    C_KVTabButton(const QString& text, QWidget* parent = nullptr);
    C_KVTabButton(const QPixmap& image, const QString& text, QWidget* parent = nullptr);
};
