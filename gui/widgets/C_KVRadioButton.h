// The standard QRadioButton taking its font and text colour (WindowText) from a C_KVFont.
#pragma once

#include "gui/widgets/C_KVFont.h"

#include <QPalette>
#include <QRadioButton>

class C_KVRadioButton : public QRadioButton
{
    Q_OBJECT
public:
    explicit C_KVRadioButton(QWidget* parent = nullptr);
    C_KVRadioButton(const QString& text, QWidget* parent = nullptr);
    C_KVRadioButton(C_KVFont& font, QWidget* parent = nullptr);
    C_KVRadioButton(const QString& text, C_KVFont& font, QWidget* parent = nullptr);

    void setTextColor(const QColor& color);
    void setFont(const C_KVFont& font);
    int getTextWidth() const;

private:
    QPalette m_palette;
};
