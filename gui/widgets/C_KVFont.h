// The font value of the customisation: a font with its text colour, valid exactly when the colour is.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class C_KVFont
{
public:
    C_KVFont() = default;
    C_KVFont(const QString& family, const QColor& color, int pointSize, int weight, bool italic);
    C_KVFont(const QFont& font, const QColor& color);

    bool isValid() const { return m_textColor.isValid(); }
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color) { m_textColor = color; }
    QFont textFont() const { return m_textFont; }
    void setTextFont(const QFont& font) { m_textFont = font; }
    int stretch() const { return m_textFont.stretch(); }
    void setStrech(int stretch) { m_textFont.setStretch(stretch); }

private:
    QColor m_textColor;
    QFont m_textFont;
};
