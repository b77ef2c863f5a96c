// The standard QCheckBox taking its font and text colour (WindowText) from a C_KVFont.
#pragma once

#include "gui/widgets/C_KVFont.h"

#include <QCheckBox>
#include <QPalette>

class C_KVCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit C_KVCheckBox(QWidget* parent = nullptr);
    C_KVCheckBox(const QString& text, QWidget* parent = nullptr);
    C_KVCheckBox(C_KVFont& font, QWidget* parent = nullptr);
    C_KVCheckBox(const QString& text, C_KVFont& font, QWidget* parent = nullptr);

    void setTextColor(const QColor& color);
    void setFont(const C_KVFont& font);
    int getTextWidth() const;

private:
    QPalette m_palette;
};
