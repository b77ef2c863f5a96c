// The base widget of every panel: a nine-slice skin recomputed on each size change, an optional outline,
// a mask from the skin's transparency and the life-cycle hooks the shell calls.
#pragma once

#include "gui/widgets/C_KVPanelBorder.h"

#include <QBitmap>
#include <QPen>
#include <QPixmap>
#include <QWidget>

class QPainter;

class C_KVPanel : public QWidget
{
    Q_OBJECT
public:
    explicit C_KVPanel(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    virtual bool Init() { return true; }
    virtual bool Shut() { return true; }
    virtual bool Connect() { return true; }
    virtual bool Customize() { return true; }
    virtual void setGeometry(int x, int y, int w, int h);
    virtual void setGeometry(const QRect& rect);

    void SetSkin(const QPixmap& skin, const C_KVPanelBorder& border);
    void DrawBorder(bool show, Qt::PenStyle style, const QColor& color);
    QBitmap GetMask();
    void Calculate();

signals:
    void MouseEntered();

protected:
    void enterEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Render(QPainter& painter) const;
    bool HasBorder() const { return m_border.left || m_border.right || m_border.top || m_border.bottom; }

    QPixmap m_skin;
    QRect m_skinRect;
    bool m_hasSkin = false;
    int m_skinWidth = 0;
    int m_skinHeight = 0;
    C_KVPanelBorder m_border;
    bool m_drawOutline = false;
    QPen m_outlinePen;
    QPoint m_cornerPos[4];
    QRectF m_cornerSource[4];
    QRectF m_edgeTarget[4];
    QRectF m_edgeSource[4];
    QRectF m_centreTarget;
    QRectF m_centreSource;
};
