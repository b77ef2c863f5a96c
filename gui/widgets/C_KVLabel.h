// The label of the interface: takes a C_KVFont, reports clicks as signals and can stand on a stretched
// background image that moves, shows and hides with it.
#pragma once

#include "gui/widgets/C_KVFont.h"

#include <QLabel>
#include <QPalette>

class C_KVLabel : public QLabel
{
    Q_OBJECT
public:
    explicit C_KVLabel(QWidget* parent = nullptr);
    C_KVLabel(const QString& text, QWidget* parent = nullptr);
    C_KVLabel(const C_KVFont& font, QWidget* parent = nullptr);
    C_KVLabel(const QString& text, const C_KVFont& font, QWidget* parent = nullptr);

    virtual void setGeometry(int x, int y, int w, int h);
    virtual void setGeometry(const QRect& rect);
    virtual int x() const;
    virtual int y() const;
    virtual void raise();
    virtual void lower();

    void setFont(const C_KVFont& font);
    int getTextWidth() const;
    // Once only: a second call keeps the first background.
    void SetBackground(const QPixmap& pixmap);
    C_KVLabel* Background() const { return m_background; }

    void setVisible(bool visible) override;

public slots:
    virtual void setTextColor(const QColor& color);

signals:
    void clicked();
    void right_clicked();
    void cheat_clicked();
    void mouse_moved();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void InitLabel();

    C_KVLabel* m_background = nullptr;
    QPalette m_textPalette;
};
