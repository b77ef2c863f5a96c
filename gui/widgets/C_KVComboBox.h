// The standard combo box taking its font and its label, edit and item text colours from a C_KVFont.
#pragma once

#include "gui/widgets/C_KVFont.h"

#include <QComboBox>
#include <QPalette>

class C_KVComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit C_KVComboBox(QWidget* parent = nullptr);
    C_KVComboBox(C_KVFont& font, QWidget* parent = nullptr);

    void setTextColor(const QColor& color);
    void setFont(const C_KVFont& font);

private:
    QPalette m_palette;
};
